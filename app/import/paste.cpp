// Ctrl+V: files copied in a file manager are imported as if dropped; an
// image copied as data from another program is first kept as a file of its
// own in the preference folder, so that the session, undo and a later run
// can read it again like any other image.
#include <cstdlib>

#include "import.h"

namespace {

constexpr const char *kFileListTypes[] = {"text/uri-list", "x-special/gnome-copied-files"};
struct image_type {
    const char *mime;
    const char *extension;
};
// In the order of preference when a program offers several.
constexpr image_type kImageTypes[] = {
    {"image/png", "png"}, {"image/webp", "webp"}, {"image/jpeg", "jpg"},
    {"image/gif", "gif"}, {"image/bmp", "bmp"},
};
constexpr const char *kPastedFolder = "Pasted";
// Far beyond any screenshot a program would offer; more is refused rather than written.
constexpr size_t kLargestPastedImage = size_t{1} << 30;

// Clipboard bytes, freed with the record.
struct clipboard_data {
    void *bytes = nullptr;
    size_t size = 0;
    explicit clipboard_data(const char *mime) { bytes = SDL_GetClipboardData(mime, &size); }
    ~clipboard_data() { SDL_free(bytes); }
    clipboard_data(const clipboard_data &) = delete;
    clipboard_data &operator=(const clipboard_data &) = delete;
};

// The local files a copied list names, imported as one batch; false when it names none.
bool import_file_list(App *app, const char *text, size_t size, uint64_t insert_at) {
    char *paths = nullptr;
    size_t count = 0;
    if (kestro_uri_list_paths(text, size, APP_PATH_SIZE - 1, &paths, &count) != KESTRO_STATUS_OK ||
        count == 0)
        return false;
    path_batch batch{};
    bool complete = true;
    const char *path = paths;
    for (size_t i = 0; i < count && complete; ++i, path += SDL_strlen(path) + 1)
        complete = path_batch_append(&batch, path);
    std::free(paths);
    if (complete)
        app_import_batch_at(app, &batch, insert_at);
    else
        app_set_status_text(app, KESTRO_TEXT_DROP_REJECTED);
    path_batch_destroy(&batch);
    return true;
}

bool paste_file_list(App *app, uint64_t insert_at) {
    for (const char *mime : kFileListTypes) {
        if (!SDL_HasClipboardData(mime)) continue;
        const clipboard_data data(mime);
        if (data.bytes != nullptr &&
            import_file_list(app, static_cast<const char *>(data.bytes), data.size, insert_at))
            return true;
    }
    return false;
}

// Some programs copy file paths as plain text, one URI a line.
bool paste_text_file_list(App *app, uint64_t insert_at) {
    if (!SDL_HasClipboardText()) return false;
    char *text = SDL_GetClipboardText();
    const bool pasted = text != nullptr && import_file_list(app, text, SDL_strlen(text), insert_at);
    SDL_free(text);
    return pasted;
}

// "<preference folder>/Pasted/pasted-20261217-183012-1.png": the first name of the second not taken yet.
bool free_pasted_path(const char *extension, char (&path)[APP_PATH_SIZE]) {
    char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
    if (folder == nullptr) return false;
    char pasted[APP_PATH_SIZE];
    const int length = SDL_snprintf(pasted, sizeof pasted, "%s%s", folder, kPastedFolder);
    SDL_free(folder);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof pasted || !SDL_CreateDirectory(pasted))
        return false;
    SDL_Time now = 0;
    SDL_DateTime when{};
    if (!SDL_GetCurrentTime(&now) || !SDL_TimeToDateTime(now, &when, true)) return false;
    for (int n = 1; n < 1000; ++n) {
        const int written =
            SDL_snprintf(path, sizeof path, "%s/pasted-%04d%02d%02d-%02d%02d%02d-%d.%s", pasted, when.year,
                         when.month, when.day, when.hour, when.minute, when.second, n, extension);
        if (written <= 0 || static_cast<size_t>(written) >= sizeof path) return false;
        if (!SDL_GetPathInfo(path, nullptr)) return true;
    }
    return false;
}

// Writes under a temporary name and renames, so no half image is ever imported or restored.
bool write_whole_file(const char *path, const void *bytes, size_t size) {
    char partial[APP_PATH_SIZE + 8];
    SDL_snprintf(partial, sizeof partial, "%s.partial", path);
    SDL_IOStream *stream = SDL_IOFromFile(partial, "wb");
    if (stream == nullptr) return false;
    const bool written = SDL_WriteIO(stream, bytes, size) == size;
    const bool closed = SDL_CloseIO(stream);
    if (written && closed && SDL_RenamePath(partial, path)) return true;
    SDL_RemovePath(partial);
    return false;
}

void report_not_saved(App *app) {
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof text, kestro_text(app->view.locale, KESTRO_TEXT_PASTE_NOT_SAVED),
                 SDL_GetError());
    app_set_status(app, text);
}

// An image copied as data, kept as a file and imported; false when the clipboard offers it in no type we
// read.
bool paste_image_data(App *app, uint64_t insert_at) {
    for (const image_type &type : kImageTypes) {
        if (!SDL_HasClipboardData(type.mime)) continue;
        const clipboard_data data(type.mime);
        if (data.bytes == nullptr || data.size == 0) continue;
        char path[APP_PATH_SIZE];
        if (data.size > kLargestPastedImage) {
            SDL_SetError("%s", kestro_status_text(app->view.locale, KESTRO_STATUS_TOO_LARGE));
            report_not_saved(app);
        } else if (!free_pasted_path(type.extension, path) ||
                   !write_whole_file(path, data.bytes, data.size)) {
            report_not_saved(app);
        } else {
            path_batch batch{};
            if (path_batch_append(&batch, path)) app_import_batch_at(app, &batch, insert_at);
            path_batch_destroy(&batch);
        }
        return true;
    }
    return false;
}

}  // namespace

void app_import_paste(App *app, uint64_t insert_at) {
    if (!paste_file_list(app, insert_at) && !paste_image_data(app, insert_at) &&
        !paste_text_file_list(app, insert_at))
        app_set_status_text(app, KESTRO_TEXT_PASTE_NOTHING);
}

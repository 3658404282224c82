// The document kept between runs: after every committed edit the images
// shown, their files' identities, their manual page breaks, crops and
// blacked-out rectangles, and where the panes stand are written to the
// preference folder, under a temporary name first and then renamed over the
// last session, so that a crash or a full disk mid-write leaves the previous
// session whole.
#include <cstdlib>

#include "workspace.h"

namespace {

constexpr const char *kSessionName = "session.txt";
constexpr const char *kPartialSessionName = "session.txt.partial";
// Far beyond any real session (thousands of images with their breaks); a
// larger file is not read at all.
constexpr size_t kLargestSessionFile = size_t{64} << 20;

// False when the preference folder is unavailable or the path does not fit.
bool session_path(const char *name, char (&path)[APP_PATH_SIZE]) {
    char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
    if (folder == nullptr) return false;
    const int length = SDL_snprintf(path, sizeof(path), "%s%s", folder, name);
    SDL_free(folder);
    return length > 0 && static_cast<size_t>(length) < sizeof(path);
}

// The breaks the user placed in source `index`; the others are found again
// from the pixels when the image is read anew.
kestro_status add_manual_breaks(const App *app, size_t index, kestro_session *session) {
    const size_t count = kestro_document_split_hint_count(app->workspace.document, index);
    for (size_t h = 0; h < count; ++h) {
        kestro_split_hint hint{};
        if (kestro_document_split_hint_at(app->workspace.document, index, h, &hint) != KESTRO_STATUS_OK ||
            hint.kind != KESTRO_SPLIT_HINT_MANUAL)
            continue;
        if (const kestro_status status =
                kestro_session_add_break(session, session->image_count - 1, hint.row);
            status != KESTRO_STATUS_OK)
            return status;
    }
    return KESTRO_STATUS_OK;
}

// The crop and the blacked-out rectangles of source `index`, for the image last added to the session.
kestro_status add_shape(const App *app, size_t index, kestro_session *session) {
    const size_t image = session->image_count - 1;
    kestro_crop crop{};
    kestro_document_crop(app->workspace.document, index, &crop);
    kestro_status status = kestro_session_set_crop(session, image, crop);
    const size_t count = kestro_document_black_out_count(app->workspace.document, index);
    for (size_t k = 0; status == KESTRO_STATUS_OK && k < count; ++k) {
        kestro_black_out area{};
        if (kestro_document_black_out_at(app->workspace.document, index, k, &area) == KESTRO_STATUS_OK)
            status = kestro_session_add_black_out(session, image, area);
    }
    return status;
}

kestro_status session_of(const App *app, kestro_session *out_session) {
    *out_session = kestro_session{};
    out_session->preview_scroll = app->workspace.preview_scroll;
    out_session->editor_scroll = app->workspace.editor_scroll;
    const size_t count = kestro_document_source_count(app->workspace.document);
    for (size_t i = 0; i < count; ++i) {
        kestro_source_info info{};
        if (kestro_document_source_at(app->workspace.document, i, &info) != KESTRO_STATUS_OK) continue;
        // An image whose file was never identified is saved with an identity
        // no file has, so the next run leaves it out rather than trust it.
        kestro_source_identity identity{};
        kestro_document_source_identity(app->workspace.document, i, &identity);
        kestro_status status = kestro_session_add_image(out_session, info.path, &identity);
        if (status == KESTRO_STATUS_OK) status = add_manual_breaks(app, i, out_session);
        if (status == KESTRO_STATUS_OK) status = add_shape(app, i, out_session);
        if (status != KESTRO_STATUS_OK) {
            kestro_session_destroy(out_session);
            return status;
        }
    }
    return KESTRO_STATUS_OK;
}

// Writes the whole text under the temporary name, flushed, then renames it
// over the session; false, with the session as it was, on any failure.
bool replace_session_file(const char *text, size_t size) {
    char partial[APP_PATH_SIZE], final_path[APP_PATH_SIZE];
    if (!session_path(kPartialSessionName, partial) || !session_path(kSessionName, final_path)) return false;
    SDL_IOStream *stream = SDL_IOFromFile(partial, "wb");
    if (stream == nullptr) return false;
    const bool written = SDL_WriteIO(stream, text, size) == size && SDL_FlushIO(stream);
    const bool closed = SDL_CloseIO(stream);
    if (written && closed && SDL_RenamePath(partial, final_path)) return true;
    SDL_RemovePath(partial);
    return false;
}

}  // namespace

bool app_read_session(kestro_session *out_session) {
    *out_session = kestro_session{};
    char path[APP_PATH_SIZE];
    if (!session_path(kSessionName, path)) return false;
    SDL_PathInfo info{};
    if (!SDL_GetPathInfo(path, &info) || info.type != SDL_PATHTYPE_FILE || info.size > kLargestSessionFile)
        return false;
    size_t size = 0;
    void *data = SDL_LoadFile(path, &size);
    if (data == nullptr) return false;
    const bool read =
        size <= kLargestSessionFile &&
        kestro_session_decode(static_cast<const char *>(data), size, out_session) == KESTRO_STATUS_OK;
    SDL_free(data);
    return read;
}

void app_save_session(App *app) {
    // Before start-up has read the last session, writing would only lose it.
    if (!app->workspace.settings_ready) return;
    kestro_session session{};
    if (session_of(app, &session) != KESTRO_STATUS_OK) return;
    char *text = nullptr;
    size_t size = 0;
    if (kestro_session_encode(&session, &text, &size) == KESTRO_STATUS_OK) replace_session_file(text, size);
    std::free(text);
    kestro_session_destroy(&session);
}

void app_restore_session_breaks(App *app, size_t index, const kestro_session_image &image) {
    // A row the image no longer has is simply not placed.
    for (size_t b = 0; b < image.break_count; ++b)
        app_add_manual_break(app, index, image.breaks[b]);
    // Likewise a crop or a rectangle the image no longer has room for.
    kestro_document_set_crop(app->workspace.document, index, image.crop);
    for (size_t k = 0; k < image.black_out_count; ++k)
        kestro_document_add_black_out(app->workspace.document, index, image.black_outs[k]);
}

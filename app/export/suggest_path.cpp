// The path an export is offered under when the user has not named one: the
// window's save dialog starts there, and the command-line tool writes there.
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "export_pipeline.h"

namespace {

constexpr size_t kTimeStampSize = 32;
constexpr const char *kDefaultFileName = "Tolvane.pdf";

void format_time_stamp(char (&out)[kTimeStampSize]) {
    out[0] = '\0';
    const time_t now = time(nullptr);
    struct tm local;
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return;
    if (strftime(out, sizeof out, "%Y%m%d-%H%M", &local) == 0) out[0] = '\0';
}

// The window is handed whole paths and the tool what was typed; read from
// the same folder, both name the same folder.
std::vector<std::string> whole_paths(const char *const *paths, size_t count) {
    std::vector<std::string> whole;
    char *folder = SDL_GetCurrentDirectory();
    for (size_t i = 0; i < count; ++i) {
        const std::string path = paths[i] != nullptr ? paths[i] : "";
        whole.push_back(path.starts_with('/') || folder == nullptr ? path : folder + path);
    }
    SDL_free(folder);
    return whole;
}

}  // namespace

void app_export_title(const char *const *source_paths, size_t source_count, kestro_locale locale, char *title,
                      size_t title_size) {
    if (title == nullptr || title_size == 0) return;
    title[0] = '\0';
    if (source_paths == nullptr) return;
    char time_stamp[kTimeStampSize];
    format_time_stamp(time_stamp);
    try {
        const std::vector<std::string> whole = whole_paths(source_paths, source_count);
        std::vector<const char *> paths;
        for (const std::string &path : whole)
            paths.push_back(path.c_str());
        if (!kestro_export_title(paths.data(), paths.size(), locale, time_stamp, title, title_size))
            title[0] = '\0';
    } catch (const std::bad_alloc &) {
        // Without memory for the paths the file goes without a title.
        title[0] = '\0';
    }
}

void app_export_suggest_path(const char *folder, const char *const *source_paths, size_t source_count,
                             size_t columns, kestro_locale locale, char *destination,
                             size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return;
    char time_stamp[kTimeStampSize];
    format_time_stamp(time_stamp);
    if (kestro_export_suggested_path(folder, source_paths, source_count, columns, locale, time_stamp,
                                     destination, destination_size))
        return;
    const char *first = source_count > 0 && source_paths != nullptr ? source_paths[0] : nullptr;
    if (kestro_export_default_path(folder, first, destination, destination_size)) return;
    SDL_strlcpy(destination, kDefaultFileName, destination_size);
}

// The path an export is offered under when the user has not named one: the
// window's save dialog starts there, and the command-line tool writes there.
#include <ctime>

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

}  // namespace

void app_export_title(const char *const *source_paths, size_t source_count, kestro_locale locale, char *title,
                      size_t title_size) {
    if (title == nullptr || title_size == 0) return;
    char time_stamp[kTimeStampSize];
    format_time_stamp(time_stamp);
    if (!kestro_export_content_name(source_paths, source_count, locale, time_stamp, title, title_size))
        title[0] = '\0';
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

// The steps of export naming, reached by their own tests: each turns one
// view of a name into the next.
#pragma once

#include <string_view>

#include "export_naming.h"

// Room for a content name: 1024 bytes and the terminating NUL.
inline constexpr size_t EXPORT_NAME_SIZE = 1025;
// Room for a finished file name: 180 bytes and the terminating NUL.
inline constexpr size_t EXPORT_FILENAME_SIZE = 181;

// The view without a trailing copy marker or sequence number ("(2)", "copy",
// "副本", "第3页", "_001"); one rule at most is applied.
std::string_view export_strip_sequence_suffix(std::string_view view);
// Whether the view says something about the content, rather than being a
// camera or screenshot default name (or, in folder mode, a standard folder).
bool export_view_meaningful(std::string_view view, bool folder_mode);
// The view as a file name component: no separators, reserved characters,
// control characters or malformed UTF-8, trimmed. False when nothing is left.
bool export_sanitize_view(std::string_view view, char (&output)[EXPORT_NAME_SIZE]);
// The sources' common name, else their folder's name, else "Merged Images"
// with the time stamp; always made safe.
bool export_choose_content_name(const char *const *source_paths, size_t source_count, kestro_locale locale,
                                const char *time_stamp, char (&output)[EXPORT_NAME_SIZE]);
// Content name, column label and number (0 and 1 show none), shortened in
// the middle to at most 60 characters and 180 bytes in all.
bool export_build_filename(std::string_view content_name, size_t columns, kestro_locale locale,
                           unsigned number, char *output, size_t output_size);

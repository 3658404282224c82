// The file name the save dialog suggests for an export: what the document
// holds (the sources' common name, or their folder's), how it is laid out,
// and a number that keeps it from replacing an existing file. Names are UTF-8
// byte strings; the result never contains a path separator or a control
// character, so it always names a file directly inside the chosen folder.
#pragma once

#include "status.h"
#include "texts.h"

// Writes folder/name-<column label>[ (n)].pdf for the first number (none,
// then 2 up to 9999) whose path does not exist yet. The folder may be null or
// empty (the first source's folder is used, or "."); the time stamp may be
// null or empty. False, with an empty destination, when nothing fits or every
// number is taken.
bool kestro_export_suggested_path(const char *folder, const char *const *source_paths, size_t source_count,
                                  size_t columns, kestro_locale locale, const char *time_stamp,
                                  char *destination, size_t destination_size);
// Writes folder/Tolvane.pdf, the folder being the given one, else the first
// source's, else ".". False when it does not fit.
bool kestro_export_default_path(const char *folder, const char *first_source_path, char *destination,
                                size_t destination_size);
// The content name alone, as the suggestion starts with it ("Trip to Rome"),
// without column label or number: the title an exported file carries.
bool kestro_export_content_name(const char *const *source_paths, size_t source_count, kestro_locale locale,
                                const char *time_stamp, char *destination, size_t destination_size);
// The title an exported file carries, the same in the window and the tool:
// for one image its own name (its file name without the extension, however
// short or generic: it is the name the user knows the picture by), for
// several the content name. False, with an empty destination, when nothing fits.
bool kestro_export_title(const char *const *source_paths, size_t source_count, kestro_locale locale,
                         const char *time_stamp, char *destination, size_t destination_size);
// The bare file name of the first suggestion: content name and column label,
// no number, no folder and no existence test.
bool kestro_export_suggested_filename(const char *const *source_paths, size_t source_count, size_t columns,
                                      kestro_locale locale, const char *time_stamp, char *destination,
                                      size_t destination_size);

// What a file manager puts on the clipboard when files are copied: a
// text/uri-list (RFC 2483), one URI a line, lines ending in CRLF or LF,
// comments starting with '#'. Only local files are of use here.
#pragma once

#include "status.h"

// The local paths named by `size` bytes of `text` (no NUL needed): each
// "file:" URI whose host is empty or "localhost", percent-decoded, in order.
// Other schemes and hosts, and paths that decode to a NUL, a relative path
// or one longer than `max_path` bytes, are left out. Returns OK with the
// paths as one allocation of NUL-terminated strings, one after another, in
// *out_paths (free with std::free) and their number in *out_count; both are
// cleared first and stay empty when no path was found.
kestro_status kestro_uri_list_paths(const char *text, size_t size, size_t max_path, char **out_paths,
                                    size_t *out_count);

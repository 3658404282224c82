// The text of the saved session: the images the window showed, in order,
// each with what its file was when it was read, the page breaks the user
// placed in it, its crop and its blacked-out rectangles, and where the two panes stood. A small versioned,
// line-based format; the decoder takes a counted buffer and refuses anything it does not fully understand, so
// a damaged file restores nothing rather than half.
#pragma once

#include "document.h"
#include "source_identity.h"
#include "status.h"

inline constexpr uint32_t KESTRO_SESSION_VERSION = 2;
// The oldest version still read: it has no crops and no rectangles.
inline constexpr uint32_t KESTRO_SESSION_OLDEST_VERSION = 1;
// Limits a decoded file must keep: a session past them is no session of ours.
inline constexpr size_t KESTRO_SESSION_MAX_IMAGES = 4096;
inline constexpr size_t KESTRO_SESSION_MAX_BREAKS = 65536;      // per image
inline constexpr size_t KESTRO_SESSION_MAX_BLACK_OUTS = 65536;  // per image
inline constexpr size_t KESTRO_SESSION_MAX_PATH = 4095;         // bytes, unescaped

struct kestro_session_image {
    char *path;
    kestro_source_identity identity;
    uint32_t *breaks;  // rows of the manual page breaks, as placed
    size_t break_count;
    size_t break_capacity;
    kestro_crop crop;
    kestro_black_out *black_outs;
    size_t black_out_count;
    size_t black_out_capacity;
};

struct kestro_session {
    kestro_session_image *images;
    size_t image_count;
    size_t image_capacity;
    // Where the sheets pane and the page strip stood, in their own units.
    float preview_scroll;
    float editor_scroll;
};

// Frees what the session holds and leaves it empty; null is ignored.
void kestro_session_destroy(kestro_session *session);
// Appends an image (the path is copied). INVALID_ARGUMENT for a null or
// empty path, one longer than KESTRO_SESSION_MAX_PATH or past the image limit.
kestro_status kestro_session_add_image(kestro_session *session, const char *path,
                                       const kestro_source_identity *identity);
kestro_status kestro_session_add_break(kestro_session *session, size_t image, uint32_t row);
kestro_status kestro_session_set_crop(kestro_session *session, size_t image, kestro_crop crop);
// INVALID_ARGUMENT for an empty rectangle or past the per-image limit.
kestro_status kestro_session_add_black_out(kestro_session *session, size_t image, kestro_black_out area);
// The file's text, NUL-terminated, from malloc; *out_size excludes the NUL.
kestro_status kestro_session_encode(const kestro_session *session, char **out_text, size_t *out_size);
// Reads `size` bytes of `text` (no NUL needed) into *out_session, which is
// cleared first. INVALID_DATA, with the session left empty, for a text that
// is malformed, of another version, past a limit, or cut short.
kestro_status kestro_session_decode(const char *text, size_t size, kestro_session *out_session);

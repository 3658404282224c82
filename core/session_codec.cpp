// The session file, line by line:
//   tolvane-session 2
//   scroll <sheets pane> <page strip>          (thousandths, signed)
//   image <device> <inode> <size> <modified ns> <fingerprint, hex> <path>
//   break <row>                                (of the image above)
//   crop <left> <top> <right> <bottom>         (of the image above; once, when not zero)
//   black-out <x> <y> <width> <height>         (of the image above)
//   end
// Version 1 files, which have neither crops nor rectangles, are read too.
// The path runs to the end of its line with backslash, control bytes and
// DEL escaped, so any path a file system allows survives. The closing "end"
// tells a whole file from one cut short.
#include "session_codec.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array_growth.h"

namespace {

// Every session file starts with this word, one space and the version; decode_header compares it
// byte for byte.
constexpr const char *kMagic = "tolvane-session";
// Scroll positions are stored as whole thousandths: 12.3456 is written as 12346 and read back as
// 12.346.
constexpr float kScrollUnits = 1000.0f;
// Beyond any pane's extent; keeps the thousandths well inside 64 bits.
constexpr double kScrollLimit = 1e12;
// Lowercase digits for the \xHH path escapes. The reader takes either case.
constexpr const char kHexDigits[] = "0123456789abcdef";

// --- Writing -----------------------------------------------------------------

struct text_builder {
    // `text` stays NUL-terminated after every append that succeeds. `size` does not count that
    // NUL, and `capacity` is managed by grow_array.
    char *text;
    size_t size;
    size_t capacity;
    // Sticky: once set, every later append does nothing, so kestro_session_encode checks it once,
    // at the end.
    bool failed;
};

// Reserves count + 1 bytes so the terminating NUL always fits.
void append_bytes(text_builder *out, const char *bytes, size_t count) {
    if (out->failed) return;
    // Refuses a length that would make size + count + 1 wrap past SIZE_MAX.
    if (count > SIZE_MAX - 1 - out->size) {
        out->failed = true;
        return;
    }
    if (grow_array(&out->text, out->size + count + 1, &out->capacity) != KESTRO_STATUS_OK) {
        out->failed = true;
        return;
    }
    std::memcpy(out->text + out->size, bytes, count);
    out->size += count;
    out->text[out->size] = '\0';
}

void append_text(text_builder *out, const char *text) {
    append_bytes(out, text, std::strlen(text));
}

// Formats one line into a 160-byte buffer. Output that is cut short counts as a failure, so a
// partial line never reaches the text.
template <typename... Args>
void append_formatted(text_builder *out, const char *format, Args... args) {
    char line[160];
    const int length = std::snprintf(line, sizeof line, format, args...);
    if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
        out->failed = true;
        return;
    }
    append_bytes(out, line, static_cast<size_t>(length));
}

// A backslash becomes two backslashes, and bytes below 0x20 and DEL become \xHH (a tab is written
// as \x09). All other bytes, spaces and bytes of 0x80 and above included, are written as they are.
// The path is the last field of its line, so its spaces need no escape, and no raw line feed can
// end the line early.
void append_escaped_path(text_builder *out, const char *path) {
    for (const char *at = path; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == '\\') {
            append_text(out, "\\\\");
        } else if (byte < 0x20 || byte == 0x7F) {
            const char escaped[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
            append_bytes(out, escaped, sizeof escaped);
        } else {
            append_bytes(out, at, 1);
        }
    }
}

// Multiplies in double precision. NaN and infinities become 0, anything else is clamped to
// ±kScrollLimit and rounded to the nearest integer. For example, -0.0004 gives -0.4, which rounds
// to 0.
int64_t scroll_units(float scroll) {
    const double units = static_cast<double>(scroll) * kScrollUnits;
    if (!std::isfinite(units)) return 0;
    return static_cast<int64_t>(std::llround(std::fmax(-kScrollLimit, std::fmin(kScrollLimit, units))));
}

// --- Reading -----------------------------------------------------------------

// One line of the text, without its line feed (and a carriage return before it).
struct line_view {
    const char *text;
    size_t size;
};

// Takes the next line; false at the end of the text or for a last line that has no line feed.
bool next_line(const char *text, size_t size, size_t *at, line_view *out) {
    if (*at >= size) return false;
    const auto *end = static_cast<const char *>(std::memchr(text + *at, '\n', size - *at));
    if (end == nullptr) return false;
    out->text = text + *at;
    out->size = static_cast<size_t>(end - out->text);
    *at += out->size + 1;
    // Strips one carriage return, so files with CRLF line endings read the same.
    if (out->size > 0 && out->text[out->size - 1] == '\r') --out->size;
    return true;
}

// Splits off the field up to the next space; the rest follows it.
bool take_field(line_view *line, line_view *field) {
    // An empty rest fails, and so does a field that would be empty because of a leading or doubled
    // space. Fields are therefore separated by exactly one space.
    if (line->size == 0) return false;
    const auto *space = static_cast<const char *>(std::memchr(line->text, ' ', line->size));
    const size_t length = space == nullptr ? line->size : static_cast<size_t>(space - line->text);
    if (length == 0) return false;
    *field = {line->text, length};
    // The separating space is consumed with the field, so the rest starts at the next field.
    const size_t consumed = space == nullptr ? length : length + 1;
    line->text += consumed;
    line->size -= consumed;
    return true;
}

bool field_is(const line_view &field, const char *word) {
    const size_t length = std::strlen(word);
    return field.size == length && std::memcmp(field.text, word, length) == 0;
}

// Accepts 1 to 20 decimal digits, with no sign or space. The check compares against (limit −
// digit) / 10 before multiplying: with limit UINT32_MAX, "4294967295" passes (429496729 ≤
// 429496729), but "4294967296" fails (429496729 > 429496728).
bool parse_unsigned(const line_view &field, uint64_t limit, uint64_t *out) {
    if (field.size == 0 || field.size > 20) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < field.size; ++i) {
        const char c = field.text[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// One leading '-' is allowed, and the magnitude may be at most INT64_MAX, so INT64_MIN itself is
// refused. "-0" reads as 0, and '+' is refused because it is not a digit.
bool parse_signed(const line_view &field, int64_t *out) {
    const bool negative = field.size > 0 && field.text[0] == '-';
    const line_view digits{field.text + (negative ? 1 : 0), field.size - (negative ? 1 : 0)};
    uint64_t magnitude = 0;
    if (!parse_unsigned(digits, static_cast<uint64_t>(INT64_MAX), &magnitude)) return false;
    *out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts 1 to 16 hex digits in either case. Sixteen digits of four bits fill 64 bits exactly, so
// no shift loses a set bit.
bool parse_hex(const line_view &field, uint64_t *out) {
    if (field.size == 0 || field.size > 16) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < field.size; ++i) {
        const int digit = hex_value(field.text[i]);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    *out = value;
    return true;
}

// The path of an image line, its escapes undone, into `path` (room for
// KESTRO_SESSION_MAX_PATH bytes and a NUL). A NUL byte, an unknown escape or
// a path too long is refused.
bool unescape_path(const line_view &field, char (&path)[KESTRO_SESSION_MAX_PATH + 1]) {
    size_t length = 0;
    for (size_t i = 0; i < field.size; ++i) {
        char c = field.text[i];
        if (c == '\\') {
            // A backslash as the last byte has nothing to escape.
            if (i + 1 >= field.size) return false;
            const char kind = field.text[++i];
            if (kind == '\\') {
                c = '\\';
            } else if (kind == 'x') {
                // `i` is on the 'x' here, so two more bytes must follow it inside the field.
                if (i + 2 >= field.size) return false;
                const int high = hex_value(field.text[i + 1]);
                const int low = hex_value(field.text[i + 2]);
                if (high < 0 || low < 0) return false;
                c = static_cast<char>(high << 4 | low);
                i += 2;
            } else {
                return false;
            }
        }
        // A decoded NUL would end the C string early. The length test comes before the store,
        // which keeps room for the terminator.
        if (c == '\0' || length >= KESTRO_SESSION_MAX_PATH) return false;
        path[length++] = c;
    }
    path[length] = '\0';
    // An empty path is refused, which matches kestro_session_add_image.
    return length > 0;
}

// Succeeds only for exactly two fields: the magic word and a version from
// KESTRO_SESSION_OLDEST_VERSION to KESTRO_SESSION_VERSION. Extra text after the version fails.
bool decode_header(const line_view &line, uint64_t *out_version) {
    line_view rest = line, magic{}, version{};
    return take_field(&rest, &magic) && field_is(magic, kMagic) && take_field(&rest, &version) &&
           rest.size == 0 && parse_unsigned(version, UINT32_MAX, out_version) &&
           *out_version >= KESTRO_SESSION_OLDEST_VERSION && *out_version <= KESTRO_SESSION_VERSION;
}

// Exactly four unsigned 32-bit fields, nothing after them.
bool parse_four(line_view rest, uint32_t (&out)[4]) {
    for (uint32_t &value : out) {
        line_view field{};
        uint64_t number = 0;
        if (!take_field(&rest, &field) || !parse_unsigned(field, UINT32_MAX, &number)) return false;
        value = static_cast<uint32_t>(number);
    }
    return rest.size == 0;
}

// The encoder writes a crop line only when this is false. A file without one leaves the zero crop
// that kestro_session_add_image sets.
bool is_zero(const kestro_crop &crop) {
    return crop.left == 0 && crop.top == 0 && crop.right == 0 && crop.bottom == 0;
}

// One crop line per image: a second would leave the first's meaning in doubt.
kestro_status decode_crop(line_view rest, kestro_session *session, bool *seen) {
    uint32_t edges[4];
    // A crop before any image line has no image to belong to. decode_body resets `seen` at each
    // image line.
    if (session->image_count == 0 || *seen || !parse_four(rest, edges)) return KESTRO_STATUS_INVALID_DATA;
    *seen = true;
    const kestro_crop crop{edges[0], edges[1], edges[2], edges[3]};
    return kestro_session_set_crop(session, session->image_count - 1, crop) == KESTRO_STATUS_OK
               ? KESTRO_STATUS_OK
               : KESTRO_STATUS_INVALID_DATA;
}

kestro_status decode_black_out(line_view rest, kestro_session *session) {
    uint32_t fields[4];
    // Applies to the last image read.
    if (session->image_count == 0 || !parse_four(rest, fields)) return KESTRO_STATUS_INVALID_DATA;
    const kestro_status status = kestro_session_add_black_out(
        session, session->image_count - 1, kestro_black_out{fields[0], fields[1], fields[2], fields[3]});
    // Zero-sized areas and the per-image limit come back as invalid arguments and are reported as
    // invalid data. Running out of memory passes through unchanged, so a caller can tell a broken
    // file from a lack of memory.
    return status == KESTRO_STATUS_INVALID_ARGUMENT ? KESTRO_STATUS_INVALID_DATA : status;
}

bool decode_scroll(line_view rest, kestro_session *session) {
    line_view first{}, second{};
    int64_t preview = 0, editor = 0;
    if (!take_field(&rest, &first) || !take_field(&rest, &second) || rest.size != 0 ||
        !parse_signed(first, &preview) || !parse_signed(second, &editor))
        return false;
    // Magnitudes beyond the writer's clamp are refused. For example, "1500 -250" gives a preview
    // scroll of 1.5 and an editor scroll of -0.25.
    if (std::fabs(static_cast<double>(preview)) > kScrollLimit ||
        std::fabs(static_cast<double>(editor)) > kScrollLimit)
        return false;
    session->preview_scroll = static_cast<float>(static_cast<double>(preview) / kScrollUnits);
    session->editor_scroll = static_cast<float>(static_cast<double>(editor) / kScrollUnits);
    return true;
}

kestro_status decode_image(line_view rest, kestro_session *session) {
    line_view device{}, inode{}, size{}, modified{}, fingerprint{};
    kestro_source_identity identity{};
    // The five numeric fields come in writer order. The modification time is signed, and the
    // fingerprint is hex.
    if (!take_field(&rest, &device) || !take_field(&rest, &inode) || !take_field(&rest, &size) ||
        !take_field(&rest, &modified) || !take_field(&rest, &fingerprint) ||
        !parse_unsigned(device, UINT64_MAX, &identity.device) ||
        !parse_unsigned(inode, UINT64_MAX, &identity.inode) ||
        !parse_unsigned(size, UINT64_MAX, &identity.size) || !parse_signed(modified, &identity.modified_ns) ||
        !parse_hex(fingerprint, &identity.fingerprint))
        return KESTRO_STATUS_INVALID_DATA;
    char path[KESTRO_SESSION_MAX_PATH + 1];
    // Whatever follows the fifth field's space is the path, so spaces inside it are kept.
    if (!unescape_path(rest, path)) return KESTRO_STATUS_INVALID_DATA;
    const kestro_status status = kestro_session_add_image(session, path, &identity);
    return status == KESTRO_STATUS_INVALID_ARGUMENT ? KESTRO_STATUS_INVALID_DATA : status;
}

kestro_status decode_break(line_view rest, kestro_session *session) {
    line_view row_field{};
    uint64_t row = 0;
    // The row belongs to the last image read. It is not checked against the image or against
    // earlier breaks here.
    if (session->image_count == 0 || !take_field(&rest, &row_field) || rest.size != 0 ||
        !parse_unsigned(row_field, UINT32_MAX, &row))
        return KESTRO_STATUS_INVALID_DATA;
    const kestro_status status =
        kestro_session_add_break(session, session->image_count - 1, static_cast<uint32_t>(row));
    return status == KESTRO_STATUS_INVALID_ARGUMENT ? KESTRO_STATUS_INVALID_DATA : status;
}

// The lines after the header, up to and including "end".
kestro_status decode_body(const char *text, size_t size, size_t at, uint64_t version,
                          kestro_session *session) {
    line_view line{};
    bool scroll_seen = false;
    bool crop_seen = false;
    // Before version 2 the words crop and black-out are unknown, so a version 1 file that contains
    // them falls to the final else and is refused.
    const bool shapes = version >= 2;
    while (next_line(text, size, &at, &line)) {
        line_view rest = line, keyword{};
        if (!take_field(&rest, &keyword)) return KESTRO_STATUS_INVALID_DATA;
        kestro_status status = KESTRO_STATUS_OK;
        if (field_is(keyword, "end")) {
            // Nothing may follow the end: a file with more is not one we wrote.
            return rest.size == 0 && at == size ? KESTRO_STATUS_OK : KESTRO_STATUS_INVALID_DATA;
        } else if (field_is(keyword, "scroll")) {
            // At most one scroll line, at any position. Without one, the scroll stays at the zero
            // that kestro_session_decode set.
            if (scroll_seen || !decode_scroll(rest, session)) return KESTRO_STATUS_INVALID_DATA;
            scroll_seen = true;
        } else if (field_is(keyword, "image")) {
            status = decode_image(rest, session);
            // A new image may have its own crop line.
            crop_seen = false;
        } else if (shapes && field_is(keyword, "crop")) {
            status = decode_crop(rest, session, &crop_seen);
        } else if (shapes && field_is(keyword, "black-out")) {
            status = decode_black_out(rest, session);
        } else if (field_is(keyword, "break")) {
            status = decode_break(rest, session);
        } else {
            return KESTRO_STATUS_INVALID_DATA;
        }
        // A failed line stops decoding, and kestro_session_decode then destroys the partial
        // session.
        if (status != KESTRO_STATUS_OK) return status;
    }
    // No "end": the file was cut short.
    return KESTRO_STATUS_INVALID_DATA;
}

}  // namespace

// Frees each image's path, breaks and black-outs, then the array. It then resets the session to
// empty, so a null session is accepted and a second call frees nothing.
void kestro_session_destroy(kestro_session *session) {
    if (session == nullptr) return;
    for (size_t i = 0; i < session->image_count; ++i) {
        std::free(session->images[i].path);
        std::free(session->images[i].breaks);
        std::free(session->images[i].black_outs);
    }
    std::free(session->images);
    *session = kestro_session{};
}

kestro_status kestro_session_add_image(kestro_session *session, const char *path,
                                       const kestro_source_identity *identity) {
    if (session == nullptr || path == nullptr || identity == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    const size_t length = std::strlen(path);
    // The path must be 1 to KESTRO_SESSION_MAX_PATH bytes long, and the session may hold at most
    // KESTRO_SESSION_MAX_IMAGES images.
    if (length == 0 || length > KESTRO_SESSION_MAX_PATH || session->image_count >= KESTRO_SESSION_MAX_IMAGES)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (const kestro_status status =
            grow_array(&session->images, session->image_count + 1, &session->image_capacity);
        status != KESTRO_STATUS_OK)
        return status;
    // The session owns its own copy of the path, which kestro_session_destroy frees.
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    std::memcpy(copy, path, length + 1);
    // The new image starts with no breaks, a zero crop and no black-outs.
    session->images[session->image_count++] =
        kestro_session_image{copy, *identity, nullptr, 0, 0, {}, nullptr, 0, 0};
    return KESTRO_STATUS_OK;
}

kestro_status kestro_session_add_break(kestro_session *session, size_t image, uint32_t row) {
    if (session == nullptr || image >= session->image_count) return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_session_image &target = session->images[image];
    // Breaks are stored in call order. Neither duplicates nor their order are checked.
    if (target.break_count >= KESTRO_SESSION_MAX_BREAKS) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (const kestro_status status =
            grow_array(&target.breaks, target.break_count + 1, &target.break_capacity);
        status != KESTRO_STATUS_OK)
        return status;
    target.breaks[target.break_count++] = row;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_session_set_crop(kestro_session *session, size_t image, kestro_crop crop) {
    if (session == nullptr || image >= session->image_count) return KESTRO_STATUS_INVALID_ARGUMENT;
    // Replaces any earlier crop. An all-zero crop is left out when encoding.
    session->images[image].crop = crop;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_session_add_black_out(kestro_session *session, size_t image, kestro_black_out area) {
    // An area must have nonzero width and height, and an image may hold at most
    // KESTRO_SESSION_MAX_BLACK_OUTS of them.
    if (session == nullptr || image >= session->image_count || area.width == 0 || area.height == 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_session_image &target = session->images[image];
    if (target.black_out_count >= KESTRO_SESSION_MAX_BLACK_OUTS) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (const kestro_status status =
            grow_array(&target.black_outs, target.black_out_count + 1, &target.black_out_capacity);
        status != KESTRO_STATUS_OK)
        return status;
    target.black_outs[target.black_out_count++] = area;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_session_encode(const kestro_session *session, char **out_text, size_t *out_size) {
    // Clears the outputs first, so every failure leaves null and 0 behind.
    if (out_text != nullptr) *out_text = nullptr;
    if (out_size != nullptr) *out_size = 0;
    if (session == nullptr || out_text == nullptr || out_size == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    text_builder out{};
    // Always writes the current version, whatever version was read.
    append_formatted(&out, "%s %" PRIu32 "\n", kMagic, KESTRO_SESSION_VERSION);
    append_formatted(&out, "scroll %" PRId64 " %" PRId64 "\n", scroll_units(session->preview_scroll),
                     scroll_units(session->editor_scroll));
    for (size_t i = 0; i < session->image_count; ++i) {
        const kestro_session_image &image = session->images[i];
        const kestro_source_identity &id = image.identity;
        append_formatted(&out, "image %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %016" PRIx64 " ",
                         id.device, id.inode, id.size, id.modified_ns, id.fingerprint);
        append_escaped_path(&out, image.path != nullptr ? image.path : "");
        append_text(&out, "\n");
        // For each image, the writer puts its breaks first, then the crop, then the black-outs.
        // The reader accepts these lines in any order after their image line.
        for (size_t b = 0; b < image.break_count; ++b)
            append_formatted(&out, "break %" PRIu32 "\n", image.breaks[b]);
        const kestro_crop &crop = image.crop;
        if (!is_zero(crop))
            append_formatted(&out, "crop %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n", crop.left,
                             crop.top, crop.right, crop.bottom);
        for (size_t k = 0; k < image.black_out_count; ++k) {
            const kestro_black_out &area = image.black_outs[k];
            append_formatted(&out, "black-out %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n", area.x,
                             area.y, area.width, area.height);
        }
    }
    append_text(&out, "end\n");
    // Every failure in the builder, including a formatted line too long for its buffer, is
    // reported as running out of memory.
    if (out.failed) {
        std::free(out.text);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    *out_text = out.text;
    *out_size = out.size;
    return KESTRO_STATUS_OK;
}

kestro_status kestro_session_decode(const char *text, size_t size, kestro_session *out_session) {
    if (out_session == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out_session = kestro_session{};
    if (text == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    size_t at = 0;
    line_view header{};
    uint64_t version = 0;
    // The header must be a complete first line.
    if (!next_line(text, size, &at, &header) || !decode_header(header, &version))
        return KESTRO_STATUS_INVALID_DATA;
    const kestro_status status = decode_body(text, size, at, version, out_session);
    if (status != KESTRO_STATUS_OK) kestro_session_destroy(out_session);
    return status;
}

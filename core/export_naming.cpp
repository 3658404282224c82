// The suggested export file name: the sources' shared name or their folder's,
// the column label, and a number that avoids existing files. Names are
// handled as byte views into the caller's strings and copied only when the
// result is written; file names come from the user's disk, so whatever is
// produced is made safe to stand as one file name inside the chosen folder.
#include "export_naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "export_naming_internal.h"

namespace {

// Byte capacity of a content name, keeping one byte of EXPORT_NAME_SIZE for the terminator;
// export_sanitize_view stops filling at it, and export_build_filename indexes at most this many
// characters of a name.
constexpr size_t kMaxNameBytes = EXPORT_NAME_SIZE - 1;
// Cap on characters, not bytes, in a built file name with its suffix included; kMaxFileBytes caps
// the same name in bytes, and a name over either cap is shortened around an ellipsis.
constexpr size_t kMaxFileChars = 60;
constexpr size_t kMaxFileBytes = EXPORT_FILENAME_SIZE - 1;
// Room for "-<label> (n).pdf"; a suffix that snprintf would truncate is treated as failure, not
// cut.
constexpr size_t kSuffixSize = 64;
constexpr size_t kFallbackSize = 128;
// When a name is shortened, at most this many of its last characters are kept after the ellipsis.
constexpr size_t kTailChars = 12;
constexpr size_t kKeySize = 64;
// Highest "(n)" tried before kestro_export_suggested_path gives up.
constexpr unsigned kLastNumber = 9999;
constexpr const char *kDefaultFileName = "Tolvane.pdf";

// Trailing markers that export_strip_sequence_suffix removes, one per call; kPageMarker may follow
// digits and kOrdinalMarker.
constexpr std::string_view kChineseCopyMarker = "副本";
constexpr std::string_view kCopyMarker = "copy";
constexpr std::string_view kPageMarker = "页";
constexpr std::string_view kOrdinalMarker = "第";
constexpr std::string_view kEllipsis = "…";

// Default names that cameras, screenshot tools and chat programs give files.
constexpr std::string_view kPlaceholderNames[] = {"屏幕截图", "微信图片", "未命名", "图片", "照片",
                                                  "截图",     "扫描",     "样例",   "示例"};
// Compared only in folder mode, after the sequence suffix is stripped, as exact bytes.
constexpr std::string_view kPlaceholderFolders[] = {"文档", "桌面", "下载"};
// Compared with placeholder_key output, so only lower-case ASCII without digits or punctuation:
// "Screenshot 2" gives "screenshot" and matches.
constexpr std::string_view kPlaceholderKeys[] = {
    "img",  "image",  "photo",   "picture",  "screenshot",  "screenshotimage",
    "scan", "sample", "example", "untitled", "wechatimage", "wxcamera",
    "dsc",  "page"};
// Checked only in folder mode, for sources whose common folder is a generic system or home
// location.
constexpr std::string_view kPlaceholderFolderKeys[] = {
    "document", "documents", "mydocuments", "desktop", "download", "downloads", "pictures",
    "images",   "photos",    "tmp",         "temp",    "home",     "users"};

// Indexed by the normalized column count minus one.
constexpr const char *kColumnLabels[] = {"1 Column", "2 Columns", "3 Columns"};
// Same order as kColumnLabels, picked by column_label.
constexpr const char *kChineseColumnLabels[] = {"单栏", "双栏", "三栏"};

// Bytes trimmed from both ends of a name: every byte up to 0x20 (space and controls) plus
// brackets, comma, hyphen, dot and underscore. Bytes from 0x80 up are never trimmed, so trimming
// never cuts into a multi-byte character. "_IMG (3)." trims to "IMG (3".
bool is_trim_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || c == '(' || c == ')' || c == ',' || c == '-' || c == '.' || c == '[' || c == ']' ||
           c == '_';
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii(std::string_view view) {
    return std::none_of(view.begin(), view.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string_view trim_front(std::string_view view) {
    while (!view.empty() && is_trim_byte(view.front()))
        view.remove_prefix(1);
    return view;
}

std::string_view trim_back(std::string_view view) {
    while (!view.empty() && is_trim_byte(view.back()))
        view.remove_suffix(1);
    return view;
}

std::string_view trim(std::string_view view) {
    return trim_back(trim_front(view));
}

// Exact, case-sensitive byte comparison against every entry of the table.
template <size_t N>
bool is_one_of(std::string_view view, const std::string_view (&table)[N]) {
    return std::find(std::begin(table), std::end(table), view) != std::end(table);
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes in the UTF-8 sequence starting at `at`, or 1 when no well-formed
// sequence starts there. The lenient form takes any lead byte with the right
// number of continuation bytes; the strict form also refuses overlong forms,
// surrogates and code points above U+10FFFF.
size_t utf8_unit_length(std::string_view view, size_t at, bool strict) {
    // C0, C1 and F5 to FF are never lead bytes, so they, like a stray continuation byte, count as
    // one byte on their own.
    const auto lead = static_cast<unsigned char>(view[at]);
    size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut off by the end of the view counts as one byte, so no read goes past the view.
    if (length == 1 || view.size() - at < length) return 1;
    for (size_t i = 1; i < length; ++i)
        if (!is_continuation(static_cast<unsigned char>(view[at + i]))) return 1;
    // Only the second byte decides these cases: E0 80 80 is an overlong form that the lenient form
    // accepts as three bytes and the strict form splits into single bytes.
    if (strict) {
        const auto second = static_cast<unsigned char>(view[at + 1]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 1;
    }
    return length;
}

// Each malformed byte counts as one character.
size_t count_characters(std::string_view view) {
    size_t count = 0;
    for (size_t at = 0; at < view.size(); at += utf8_unit_length(view, at, false))
        ++count;
    return count;
}

// The last character boundary at or before `length`.
size_t character_boundary(std::string_view view, size_t length) {
    if (length >= view.size()) return view.size();
    // Lengths vary, so the scan starts at the front: for "a中" (1 + 3 bytes) and length 2, at moves
    // to 1, the next step would reach 4, so 1 is returned.
    size_t at = 0;
    for (size_t next = 0; (next = at + utf8_unit_length(view, at, false)) <= length;)
        at = next;
    return at;
}

size_t trailing_digits(std::string_view view) {
    size_t count = 0;
    while (count < view.size() && is_ascii_digit(view[view.size() - 1 - count]))
        ++count;
    return count;
}

// Only the name's letters are lowered, since kCopyMarker is already lower case: "Photo COPY"
// matches.
bool ends_with_copy(std::string_view view) {
    if (view.size() < kCopyMarker.size()) return false;
    const std::string_view tail = view.substr(view.size() - kCopyMarker.size());
    return std::equal(tail.begin(), tail.end(), kCopyMarker.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// Expects a view ending in kPageMarker. Removes it, then trailing digits and an kOrdinalMarker
// just before them: "Notes " + kOrdinalMarker + "3" + kPageMarker gives "Notes". Without digits
// only the marker goes.
std::string_view strip_page_marker(std::string_view view) {
    view = trim_back(view.substr(0, view.size() - kPageMarker.size()));
    const size_t digits = trailing_digits(view);
    if (digits == 0) return view;
    view.remove_suffix(digits);
    if (view.ends_with(kOrdinalMarker)) view.remove_suffix(kOrdinalMarker.size());
    return trim_back(view);
}

// Lower-case ASCII without the spaces, punctuation and digits that default
// names vary in: "IMG_1234" and "img 5" both give "img".
std::string_view placeholder_key(std::string_view core, char (&key)[kKeySize]) {
    // The key is capped at kKeySize - 1 bytes and not terminated; the returned view lives in the
    // caller's buffer.
    size_t length = 0;
    for (char c : core) {
        if (c == ' ' || c == '-' || c == '_' || c == '.' || c == '(' || c == ')' || is_ascii_digit(c))
            continue;
        if (length == kKeySize - 1) break;
        key[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return {key, length};
}

// A folder that is a bare drive letter, "C:" for a source path such as "C:\x.png".
bool is_drive_name(std::string_view core) {
    return core.size() == 2 && core[1] == ':' &&
           ((core[0] >= 'A' && core[0] <= 'Z') || (core[0] >= 'a' && core[0] <= 'z'));
}

std::string_view file_name_of(std::string_view path) {
    // Both separators count on every platform, so Windows and POSIX style paths split alike.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view stem_of(std::string_view path) {
    std::string_view name = file_name_of(path);
    const size_t dot = name.rfind('.');
    // A dot at position 0 is not an extension: ".png" keeps its dot here and trim then gives
    // "png"; "a.b.png" gives "a.b".
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    return trim(name);
}

// Everything before the last separator; a separator at the very start is
// the root and stays.
std::optional<std::string_view> directory_of(std::string_view path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos) return std::nullopt;
    // "/a.png" gives "/", "a/b.png" gives "a", "a.png" has no folder.
    return path.substr(0, separator == 0 ? 1 : separator);
}

std::string_view path_view(const char *path) {
    // Null entries become empty views; callers only check paths[0] for null.
    return path == nullptr ? std::string_view{} : path;
}

// The first stem without its sequence suffix, cut to what every other
// stripped stem shares with it at the start, in whole characters.
std::string_view shared_stem(const char *const *paths, size_t count) {
    // A single source keeps its stem whole, trailing number included; with several, each stem is
    // stripped of its sequence suffix first, so "Rome 1" and "Rome 2" share "Rome".
    if (count == 1) return stem_of(paths[0]);
    std::string_view candidate = export_strip_sequence_suffix(stem_of(paths[0]));
    for (size_t i = 1; i < count && !candidate.empty(); ++i) {
        const std::string_view other = export_strip_sequence_suffix(stem_of(path_view(paths[i])));
        const auto [mismatch, ignored] =
            std::mismatch(candidate.begin(), candidate.end(), other.begin(), other.end());
        const auto shared = static_cast<size_t>(mismatch - candidate.begin());
        // The byte mismatch may fall inside a multi-byte character, so it is pulled back to a
        // boundary and trim bytes are dropped: "Trip-A" and "Trip-B" share "Trip-", which gives
        // "Trip".
        candidate = trim_back(candidate.substr(0, character_boundary(candidate, shared)));
    }
    return candidate;
}

// The last component of the folder every source lies in, when they share one.
std::optional<std::string_view> shared_folder_name(const char *const *paths, size_t count) {
    // Directories must match byte for byte, so "a/x.png" and "./a/y.png" share no folder. For
    // sources under the root "/" the last component is empty, which the caller rejects.
    const std::optional<std::string_view> directory = directory_of(paths[0]);
    if (!directory) return std::nullopt;
    for (size_t i = 1; i < count; ++i)
        if (directory_of(path_view(paths[i])) != directory) return std::nullopt;
    return trim(file_name_of(*directory));
}

bool fallback_name(kestro_locale locale, const char *time_stamp, char (&output)[EXPORT_NAME_SIZE]) {
    const bool chinese = locale == KESTRO_LOCALE_CHINESE;
    char name[kFallbackSize];
    const int length =
        time_stamp != nullptr && time_stamp[0] != '\0'
            ? std::snprintf(name, sizeof name, chinese ? "合并图片-%s" : "Merged Images-%s", time_stamp)
            : std::snprintf(name, sizeof name, "%s", chinese ? "合并图片" : "Merged Images");
    // Results of 127 bytes or more fail instead of being truncated. Sanitizing turns reserved
    // characters in the time stamp, such as ':' in "12:30", into hyphens.
    if (length < 0 || static_cast<size_t>(length) >= kFallbackSize - 1) return false;
    return export_sanitize_view(name, output);
}

const char *column_label(size_t columns, kestro_locale locale) {
    // A count of 0 is labeled as one column and anything above 3 as three columns.
    const size_t index = std::clamp<size_t>(columns, 1, 3) - 1;
    return locale == KESTRO_LOCALE_CHINESE ? kChineseColumnLabels[index] : kColumnLabels[index];
}

// Control characters (C0, DEL and C1), the characters file systems and
// shells reserve, and bytes that are not well-formed UTF-8 never reach a
// file name: each becomes at most one hyphen.
bool is_replaced(std::string_view view, size_t at, size_t length) {
    const auto byte = static_cast<unsigned char>(view[at]);
    // C2 80 to C2 9F are the C1 controls; every other two-byte character is kept.
    if (length == 2) return byte == 0xC2 && static_cast<unsigned char>(view[at + 1]) < 0xA0;
    if (length > 1) return false;
    // Any single byte from 0x80 up is malformed UTF-8 here. Bytes below 0x20 are caught before
    // strchr, which would otherwise match a zero byte against the terminator.
    return byte < 0x20 || byte >= 0x7F || std::strchr("\"*/:<>?\\|", byte) != nullptr;
}

bool write_joined(char *destination, size_t destination_size, std::string_view folder, bool join,
                  char joining, std::string_view file) {
    // All or nothing: "out" joined to "a.pdf" needs 3 + 1 + 5 + 1 = 10 bytes, terminator included,
    // and nothing is written when the destination is smaller.
    const size_t needed = folder.size() + (join ? 1 : 0) + file.size() + 1;
    if (needed > destination_size) return false;
    char *end = std::copy(folder.begin(), folder.end(), destination);
    if (join) *end++ = joining;
    end = std::copy(file.begin(), file.end(), end);
    *end = '\0';
    return true;
}

// As much of `name` as fits in whole characters.
void copy_whole_characters(std::string_view name, char *destination, size_t destination_size) {
    // destination_size must be at least 1. "中文" into 3 bytes copies nothing, because the first
    // character's 3 bytes leave no room for the terminator.
    const size_t length = character_boundary(name, destination_size - 1);
    std::memcpy(destination, name.data(), length);
    destination[length] = '\0';
}

// A dangling link or anything else already standing at the name counts as taken.
bool path_exists(const char *path) {
    struct stat info;
    // lstat does not follow a link, so the link itself is what gets tested.
    return lstat(path, &info) == 0;
}

std::string_view suggestion_folder(const char *folder, const char *const *paths, size_t count) {
    // The given folder wins; otherwise the first source's directory, and "." when that source is
    // null or has no separator.
    if (folder != nullptr && folder[0] != '\0') return folder;
    if (paths == nullptr || count == 0 || paths[0] == nullptr) return ".";
    return directory_of(paths[0]).value_or(".");
}

}  // namespace

std::string_view export_strip_sequence_suffix(std::string_view view) {
    view = trim(view);
    if (view.empty()) return view;
    // Only one kind of suffix is removed per call, tested in this order: "Rome copy 2" loses only
    // its digits and gives "Rome copy". The result may be empty, as for "123".
    if (view.ends_with(kChineseCopyMarker))
        return trim_back(view.substr(0, view.size() - kChineseCopyMarker.size()));
    if (ends_with_copy(view)) return trim_back(view.substr(0, view.size() - kCopyMarker.size()));
    if (view.ends_with(kPageMarker)) return strip_page_marker(view);
    const size_t digits = trailing_digits(view);
    return digits == 0 ? view : trim_back(view.substr(0, view.size() - digits));
}

bool export_view_meaningful(std::string_view view, bool folder_mode) {
    const std::string_view trimmed = trim(view);
    if (trimmed.empty()) return false;
    // Placeholders are matched on the stripped core, but the length rule below applies to the
    // whole trimmed view: "IMG_2041" has core "IMG" and key "img" and is rejected, while "Rome 12"
    // passes.
    const std::string_view core = export_strip_sequence_suffix(trimmed);
    if (is_one_of(core, kPlaceholderNames) || (folder_mode && is_one_of(core, kPlaceholderFolders)))
        return false;
    // Non-ASCII cores are matched only by the exact tables above.
    if (is_ascii(core)) {
        char buffer[kKeySize];
        const std::string_view key = placeholder_key(core, buffer);
        if (is_one_of(key, kPlaceholderKeys)) return false;
        if (folder_mode && (is_drive_name(core) || is_one_of(key, kPlaceholderFolderKeys))) return false;
    }
    // ASCII names need at least four characters ("Rom" fails, "Rome" passes); names with any other
    // character need two.
    return count_characters(trimmed) >= (is_ascii(trimmed) ? 4u : 2u);
}

bool export_sanitize_view(std::string_view view, char (&output)[EXPORT_NAME_SIZE]) {
    size_t used = 0;
    for (size_t at = 0; at < view.size();) {
        // Strict decoding, so overlong forms and surrogates are replaced instead of copied.
        const size_t length = utf8_unit_length(view, at, true);
        if (is_replaced(view, at, length)) {
            // A run of replaced characters becomes one hyphen, and none is written at the start:
            // "a<>b" gives "a-b", "<a" gives "a".
            if (used > 0 && output[used - 1] != '-') {
                // The name is full, so the hyphen is dropped and the scan stops.
                if (used == kMaxNameBytes) break;
                output[used++] = '-';
            }
        } else {
            // Stops before a character that would not fit whole, so the output never ends inside
            // one.
            if (used + length > kMaxNameBytes) break;
            std::memcpy(output + used, view.data() + at, length);
            used += length;
        }
        at += length;
    }
    // Trimming also removes a hyphen left at the end; memmove is needed because kept overlaps
    // output. False leaves an empty string.
    const std::string_view kept = trim({output, used});
    std::memmove(output, kept.data(), kept.size());
    output[kept.size()] = '\0';
    return !kept.empty();
}

bool export_choose_content_name(const char *const *source_paths, size_t source_count, kestro_locale locale,
                                const char *time_stamp, char (&output)[EXPORT_NAME_SIZE]) {
    output[0] = '\0';
    if (source_paths != nullptr && source_count > 0 && source_paths[0] != nullptr) {
        // Tried in order: the shared stem, then the shared folder name, then the localized
        // fallback, each overwriting output.
        const std::string_view candidate = shared_stem(source_paths, source_count);
        if (!candidate.empty() && export_view_meaningful(candidate, false) &&
            export_sanitize_view(candidate, output))
            return true;
        const std::optional<std::string_view> folder = shared_folder_name(source_paths, source_count);
        if (folder && !folder->empty() && export_view_meaningful(*folder, true) &&
            export_sanitize_view(*folder, output))
            return true;
    }
    return fallback_name(locale, time_stamp, output);
}

bool export_build_filename(std::string_view content_name, size_t columns, kestro_locale locale,
                           unsigned number, char *output, size_t output_size) {
    if (output == nullptr || output_size == 0) return false;
    output[0] = '\0';
    char suffix[kSuffixSize];
    const char *label = column_label(columns, locale);
    // Numbers 0 and 1 give no "(n)".
    const int suffix_length = number <= 1
                                  ? std::snprintf(suffix, sizeof suffix, "-%s.pdf", label)
                                  : std::snprintf(suffix, sizeof suffix, "-%s (%u).pdf", label, number);
    if (suffix_length < 0 || static_cast<size_t>(suffix_length) >= kSuffixSize) return false;
    const std::string_view suffix_view(suffix, static_cast<size_t>(suffix_length));
    const size_t suffix_chars = count_characters(suffix_view);
    if (suffix_chars >= kMaxFileChars) return false;
    // kMaxFileBytes minus the suffix bytes; the suffix is always less than kSuffixSize bytes.
    const size_t byte_budget = kMaxFileBytes - suffix_view.size();

    // Character offsets of the name (its first kMaxNameBytes characters), one past the end included.
    size_t offsets[kMaxNameBytes + 1];
    // A name longer than kMaxNameBytes characters is cut there, which keeps offsets within its
    // kMaxNameBytes + 1 entries.
    size_t chars = 0;
    size_t at = 0;
    for (; at < content_name.size() && chars < kMaxNameBytes; at += utf8_unit_length(content_name, at, false))
        offsets[chars++] = at;
    offsets[chars] = at;
    content_name = content_name.substr(0, at);

    std::string_view head = content_name, tail;
    bool shortened = false;
    // Example: suffix "-2 Columns.pdf" has 14 characters, so an 80-character ASCII name keeps 60 -
    // 1 - 14 = 45: the first 33, the ellipsis, then the last 12.
    if (chars > kMaxFileChars - suffix_chars || content_name.size() > byte_budget) {
        // Shortening needs room for at least the ellipsis and one character.
        if (suffix_chars > kMaxFileChars - 2) return false;
        const size_t kept = std::min(chars, kMaxFileChars - 1 - suffix_chars);
        const size_t tail_chars = std::min(kept, kTailChars);
        size_t head_end = kept - tail_chars;
        size_t tail_start = chars - tail_chars;
        auto joined_bytes = [&] {
            return offsets[head_end] + kEllipsis.size() + (offsets[chars] - offsets[tail_start]);
        };
        // Over the byte budget, head characters are dropped first and tail characters only after
        // the head is empty.
        while (head_end > 0 && joined_bytes() > byte_budget)
            --head_end;
        while (tail_start < chars && joined_bytes() > byte_budget)
            ++tail_start;
        // Even the ellipsis alone does not fit the budget.
        if (joined_bytes() > byte_budget) return false;
        head = content_name.substr(0, offsets[head_end]);
        tail = content_name.substr(offsets[tail_start]);
        shortened = true;
    }

    const size_t total = head.size() + (shortened ? kEllipsis.size() : 0) + tail.size() + suffix_view.size();
    // Checked against both the fixed byte cap and the caller's buffer.
    if (total > kMaxFileBytes || total >= output_size) return false;
    char *end = std::copy(head.begin(), head.end(), output);
    if (shortened) end = std::copy(kEllipsis.begin(), kEllipsis.end(), end);
    end = std::copy(tail.begin(), tail.end(), end);
    end = std::copy(suffix_view.begin(), suffix_view.end(), end);
    *end = '\0';
    return true;
}

bool kestro_export_suggested_filename(const char *const *source_paths, size_t source_count, size_t columns,
                                      kestro_locale locale, const char *time_stamp, char *destination,
                                      size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return false;
    destination[0] = '\0';
    char name[EXPORT_NAME_SIZE];
    if (!export_choose_content_name(source_paths, source_count, locale, time_stamp, name)) return false;
    // Number 0 gives the bare first suggestion; no existence test is made.
    return export_build_filename(name, columns, locale, 0, destination, destination_size);
}

bool kestro_export_content_name(const char *const *source_paths, size_t source_count, kestro_locale locale,
                                const char *time_stamp, char *destination, size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return false;
    destination[0] = '\0';
    char name[EXPORT_NAME_SIZE];
    if (!export_choose_content_name(source_paths, source_count, locale, time_stamp, name)) return false;
    // The result is cut to whole characters when the destination is small, and true is still
    // returned.
    copy_whole_characters(name, destination, destination_size);
    return true;
}

bool kestro_export_title(const char *const *source_paths, size_t source_count, kestro_locale locale,
                         const char *time_stamp, char *destination, size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return false;
    destination[0] = '\0';
    char name[EXPORT_NAME_SIZE];
    // A single image's stem is used as it stands, with no meaningful-name test; a stem that
    // sanitizes to nothing falls back to the content name.
    const bool one_image = source_paths != nullptr && source_count == 1 && source_paths[0] != nullptr;
    if (one_image && export_sanitize_view(stem_of(source_paths[0]), name)) {
        copy_whole_characters(name, destination, destination_size);
        return true;
    }
    return kestro_export_content_name(source_paths, source_count, locale, time_stamp, destination,
                                      destination_size);
}

bool kestro_export_suggested_path(const char *folder, const char *const *source_paths, size_t source_count,
                                  size_t columns, kestro_locale locale, const char *time_stamp,
                                  char *destination, size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return false;
    destination[0] = '\0';
    char name[EXPORT_NAME_SIZE];
    if (!export_choose_content_name(source_paths, source_count, locale, time_stamp, name)) return false;

    const std::string_view directory = suggestion_folder(folder, source_paths, source_count);
    const size_t last_separator = directory.find_last_of("/\\");
    // The joining character copies the folder's last separator, "/" when it has none; no join is
    // added when the folder already ends with one, as "/" or "C:\" do.
    const char joining = last_separator == std::string_view::npos ? '/' : directory[last_separator];
    const bool join = directory.empty() || !is_separator(directory.back());
    // Numbers run 0, 2, 3, … kLastNumber: the first candidate carries no number, the second "(2)".
    for (unsigned number = 0; number <= kLastNumber; number = number == 0 ? 2 : number + 1) {
        char file[EXPORT_FILENAME_SIZE];
        // Larger numbers only make the name longer, so a build or join failure ends the search at
        // once.
        if (!export_build_filename(name, columns, locale, number, file, sizeof file) ||
            !write_joined(destination, destination_size, directory, join, joining, file)) {
            destination[0] = '\0';
            return false;
        }
        // Returns the first path that lstat does not find.
        if (!path_exists(destination)) return true;
    }
    destination[0] = '\0';
    return false;
}

bool kestro_export_default_path(const char *folder, const char *first_source_path, char *destination,
                                size_t destination_size) {
    if (destination == nullptr || destination_size == 0) return false;
    destination[0] = '\0';
    // No existence test is made here. A source with no separator keeps ".", and one directly under
    // the root gives an empty folder, so "/Tolvane.pdf".
    std::string_view directory = ".";
    if (folder != nullptr && folder[0] != '\0') {
        directory = folder;
    } else if (first_source_path != nullptr) {
        const std::string_view path = first_source_path;
        const size_t separator = path.find_last_of("/\\");
        if (separator != std::string_view::npos) directory = path.substr(0, separator);
    }
    // Backslashes are used only when the folder has some and no forward slash.
    const bool backslashes =
        directory.find('\\') != std::string_view::npos && directory.find('/') == std::string_view::npos;
    const bool join = directory.empty() || !is_separator(directory.back());
    return write_joined(destination, destination_size, directory, join, backslashes ? '\\' : '/',
                        kDefaultFileName);
}

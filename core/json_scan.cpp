// The strict JSON scanner. Recursion goes one level per nested array or
// object and stops at kJsonMaxDepth, so its depth is bounded whatever the
// input; every read is checked against the end of the range first.
#include "json_scan.h"

#include <cstring>
#include <string_view>

namespace {

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// JSON strings may not hold raw bytes below 0x20. The unsigned cast stops bytes of 0x80 and above,
// which are negative as a signed char, from counting as control.
constexpr bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

const char *skip_digits(const char *p, const char *end) {
    while (p < end && is_digit(*p))
        ++p;
    return p;
}

// At least one digit, or null.
const char *skip_some_digits(const char *p, const char *end) {
    return p < end && is_digit(*p) ? skip_digits(p + 1, end) : nullptr;
}

// The caller guarantees start < end. Accepts an optional minus, then a lone 0 or a digit run not
// starting with 0, then an optional fraction and an optional exponent, each needing at least one
// digit. So "-0.5e+3" passes, while "01", "1." and "1e" give null. Returns the byte after the
// number without checking what that byte is.
const char *skip_number(const char *p, const char *end) {
    if (*p == '-') ++p;
    if (p >= end) return nullptr;
    if (*p == '0') {
        ++p;
        if (p < end && is_digit(*p)) return nullptr;
    } else if (is_digit(*p)) {
        p = skip_digits(p + 1, end);
    } else {
        return nullptr;
    }
    if (p < end && *p == '.') {
        p = skip_some_digits(p + 1, end);
        if (p == nullptr) return nullptr;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        p = skip_some_digits(p, end);
    }
    return p;
}

// Takes the whole run up to a delimiter or space and compares it exactly, so "tru" and "trueX"
// both fail. An empty run, as at a stray ']' after a comma, fails too.
const char *skip_literal(const char *start, const char *end) {
    const char *p = start;
    while (p < end && *p != ',' && *p != ']' && *p != '}' && !is_space(*p))
        ++p;
    const std::string_view word(start, static_cast<size_t>(p - start));
    return word == "true" || word == "false" || word == "null" ? p : nullptr;
}

// The escape character behind a backslash, or 0 for \u and for anything that
// is no escape at all.
constexpr char simple_escape(char c) {
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        // No listed escape maps to 0, so 0 can mean "not a simple escape" without ambiguity.
        default:
            return 0;
    }
}

constexpr bool is_high_surrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool is_low_surrogate(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends bytes to a NUL-terminated text of fixed size while they fit with the NUL.
struct text_sink {
    char *buffer;
    // Capacity including the terminating NUL; it must be at least 1.
    size_t size;
    // Bytes written so far. This stays at most size - 1, so the NUL still fits.
    size_t length;

    bool put(const char *bytes, size_t count) {
        // Written as a subtraction so that length + count cannot wrap. With size 8 and length 5,
        // at most 2 more bytes fit.
        if (count > size - 1 - length) return false;
        std::memcpy(buffer + length, bytes, count);
        length += count;
        return true;
    }
};

// Emits the shortest UTF-8 form: U+00E9 becomes C3 A9 and U+1F600 becomes F0 9F 98 80. Code points
// from decode_unicode_escape are at most 0x10FFFF, so four bytes suffice.
size_t encode_utf8(uint32_t code_point, char out[4]) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code_point >> 12));
        out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
}

// Decodes the \u escape whose "u" is at `p` (a surrogate pair takes two);
// the end of the escape, or null.
const char *decode_unicode_escape(const char *p, const char *stop, uint32_t *out_code_point) {
    uint32_t code_point = 0;
    // Needs the u and four hex digits before stop.
    if (stop - p < 5 || !parse_hex4(p + 1, &code_point)) return nullptr;
    p += 5;
    // A low surrogate is valid only right after a high one, never alone.
    if (is_low_surrogate(code_point)) return nullptr;
    if (is_high_surrogate(code_point)) {
        uint32_t low = 0;
        if (stop - p < 6 || p[0] != '\\' || p[1] != 'u' || !parse_hex4(p + 2, &low) || !is_low_surrogate(low))
            return nullptr;
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
    }
    *out_code_point = code_point;
    return p;
}

// Decodes the bytes between the quotes into the sink. An unescaped quote or control byte, a
// malformed escape, or running out of room fails, leaving partial output for the caller to clear.
bool decode_string_body(const char *p, const char *stop, text_sink *sink) {
    while (p < stop) {
        const char c = *p;
        if (c == '"' || is_control(c)) return false;
        if (c != '\\') {
            if (!sink->put(p, 1)) return false;
            ++p;
            continue;
        }
        if (++p >= stop) return false;
        if (const char plain = simple_escape(*p); plain != 0) {
            if (!sink->put(&plain, 1)) return false;
            ++p;
            continue;
        }
        uint32_t code_point = 0;
        if (*p != 'u') return false;
        p = decode_unicode_escape(p, stop, &code_point);
        if (p == nullptr || code_point == 0) return false;
        char bytes[4];
        if (!sink->put(bytes, encode_utf8(code_point, bytes))) return false;
    }
    return true;
}

}  // namespace

const char *skip_json_space(const char *start, const char *end) {
    while (start < end && is_space(*start))
        ++start;
    return start;
}

bool parse_hex4(const char *digits, uint32_t *out_value) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(digits[i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *out_value = value;
    return true;
}

const char *skip_json_string(const char *start, const char *end) {
    if (start >= end || *start != '"') return nullptr;
    for (const char *p = start + 1; p < end; ++p) {
        const char c = *p;
        if (c == '"') return p + 1;
        if (is_control(c)) return nullptr;
        if (c != '\\') continue;
        if (++p >= end) return nullptr;
        if (simple_escape(*p) != 0) continue;
        uint32_t ignored = 0;
        if (*p != 'u' || end - p < 5 || !parse_hex4(p + 1, &ignored)) return nullptr;
        // Steps over the four digits; the loop's ++p then moves past the last one.
        p += 4;
    }
    return nullptr;
}

// Expects start at the opening bracket. An empty compound is handled first. Otherwise each member
// must be followed by a comma or the closing character, so a trailing comma fails when the missing
// next value is skipped. Children are skipped one level deeper.
const char *skip_json_compound(const char *start, const char *end, int depth, char closing, bool with_keys) {
    if (start >= end) return nullptr;
    const char *p = skip_json_space(start + 1, end);
    if (p < end && *p == closing) return p + 1;
    while (p != nullptr) {
        if (with_keys) {
            p = skip_json_string(p, end);
            if (p == nullptr) return nullptr;
            p = skip_json_space(p, end);
            if (p >= end || *p != ':') return nullptr;
            p = skip_json_space(p + 1, end);
        }
        p = skip_json_value(p, end, depth + 1);
        if (p == nullptr) return nullptr;
        p = skip_json_space(p, end);
        if (p >= end) return nullptr;
        if (*p == closing) return p + 1;
        if (*p != ',') return nullptr;
        p = skip_json_space(p + 1, end);
    }
    return nullptr;
}

const char *skip_json_value(const char *start, const char *end, int depth) {
    // depth counts nesting. A value nested deeper than kJsonMaxDepth fails here instead of
    // recursing further.
    if (start == nullptr || start >= end || depth > kJsonMaxDepth) return nullptr;
    const char c = *start;
    if (c == '"') return skip_json_string(start, end);
    if (c == '-' || is_digit(c)) return skip_number(start, end);
    if (c == '[') return skip_json_compound(start, end, depth, ']', false);
    if (c == '{') return skip_json_compound(start, end, depth, '}', true);
    // Anything else must be true, false or null.
    return skip_literal(start, end);
}

bool json_find_member(const char *object_start, const char *object_end, const char *key,
                      const char **out_value_start, const char **out_value_end) {
    *out_value_start = nullptr;
    *out_value_end = nullptr;
    if (object_start == nullptr || object_start >= object_end || *object_start != '{' || key == nullptr)
        return false;
    const std::string_view wanted(key);
    const char *p = skip_json_space(object_start + 1, object_end);
    while (p < object_end && *p != '}') {
        const char *key_end = skip_json_string(p, object_end);
        if (key_end == nullptr) return false;
        // The key's raw text without its two quotes.
        const std::string_view raw_key(p + 1, static_cast<size_t>(key_end - p - 2));
        p = skip_json_space(key_end, object_end);
        if (p >= object_end || *p != ':') return false;
        const char *value_start = skip_json_space(p + 1, object_end);
        const char *value_end = skip_json_value(value_start, object_end, 1);
        if (value_end == nullptr) return false;
        if (raw_key == wanted) {
            *out_value_start = value_start;
            *out_value_end = value_end;
            return true;
        }
        p = skip_json_space(value_end, object_end);
        if (p >= object_end || *p != ',') return false;
        p = skip_json_space(p + 1, object_end);
    }
    return false;
}

// The range must be exactly the word, as skip_json_value delimits it; any surrounding space makes
// it fail.
bool json_extract_bool(const char *value_start, const char *value_end, bool *out_value) {
    *out_value = false;
    if (value_start == nullptr || value_end == nullptr || value_end < value_start) return false;
    const std::string_view word(value_start, static_cast<size_t>(value_end - value_start));
    if (word != "true" && word != "false") return false;
    *out_value = word == "true";
    return true;
}

// The range must begin and end with a quote, as json_find_member returns it. On any failure the
// buffer is left empty. With size 4, "abc" fits and "abcd" fails.
bool json_extract_string(const char *value_start, const char *value_end, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    buffer[0] = '\0';
    if (value_start == nullptr || value_end == nullptr || value_end - value_start < 2 ||
        *value_start != '"' || value_end[-1] != '"')
        return false;
    text_sink sink{buffer, size, 0};
    if (!decode_string_body(value_start + 1, value_end - 1, &sink)) {
        buffer[0] = '\0';
        return false;
    }
    // The sink never passes size - 1, so the NUL lands inside the buffer.
    buffer[sink.length] = '\0';
    return true;
}

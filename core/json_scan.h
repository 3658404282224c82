// A strict JSON scanner for answers from the network: it validates and skips
// values without building a tree, finds an object's members by exact key and
// extracts strings and booleans. Every function works on a byte range
// [start, end), never reads outside it, and nests at most kJsonMaxDepth
// levels, so hostile input cannot run it off its range or its stack.
#pragma once

#include <cstddef>
#include <cstdint>

// The top-level value is at depth 0; values deeper than this fail.
inline constexpr int kJsonMaxDepth = 64;

// The first byte at or after `start` that is not JSON white space (space,
// tab, line feed, vertical tab, form feed, carriage return).
const char *skip_json_space(const char *start, const char *end);
// The end of the value that starts at `start`, or null when there is none of
// the required form before `end` or it lies deeper than kJsonMaxDepth.
const char *skip_json_value(const char *start, const char *end, int depth);
// The end of the string that starts at `start` (just behind its closing quote), or null.
const char *skip_json_string(const char *start, const char *end);
// The end of the array or object whose opening bracket is at `start`: members
// are `"key": value` pairs when `with_keys`, plain values otherwise.
const char *skip_json_compound(const char *start, const char *end, int depth, char closing, bool with_keys);

// The value range of the first member of the object at [object_start,
// object_end) whose key, taken between its quotes without decoding escapes,
// equals `key` byte for byte.
bool json_find_member(const char *object_start, const char *object_end, const char *key,
                      const char **out_value_start, const char **out_value_end);
// The range must be exactly `true` or `false`.
bool json_extract_bool(const char *value_start, const char *value_end, bool *out_value);
// Decodes the string at the range into `buffer` as UTF-8 with its NUL; fails
// when it does not fit, on a bad escape or surrogate, on a raw control byte,
// and on \u0000, which a NUL-terminated text could only hold cut short.
bool json_extract_string(const char *value_start, const char *value_end, char *buffer, size_t size);
// Four hexadecimal digits of either case.
bool parse_hex4(const char *digits, uint32_t *out_value);

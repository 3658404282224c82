// Cutting UTF-8 text to a byte budget without splitting a character.
#include "platform.h"

size_t utf8_prefix_length(const char *text, size_t limit) {
    size_t length = SDL_strnlen(text, limit + 1);
    if (length <= limit) return length;
    length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// Screenshot-like test images: blocks of one colour separated by white bands.
#pragma once

#include <cstdint>
#include <string>

struct Colour {
    uint8_t r, g, b;
};

// Writes a width × height PNG whose every 100 rows hold 80 rows of the colour and 20 white ones.
bool write_banded_png(const std::string &path, int width, int height, Colour colour);

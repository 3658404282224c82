// Reading the words a screenshot shows, for tests of what the real window
// tells its user: the same recogniser searchable exports use, on a part of
// the picture enlarged until small interface text is easy for it.
#pragma once

#include <string>

// The words recognised in the rectangle of the PNG at `png_path`, separated
// by spaces; empty when the file cannot be read or the engine cannot start.
std::string recognized_text(const std::string &png_path, int x, int y, int width, int height);

// Screenshot-like pictures for the benchmarks, drawn the same way every run.
#pragma once

#include <SDL3/SDL.h>

// A chat-like screenshot: message bubbles alternating left and right, each a
// few lines of glyph-sized marks on white. Null when it cannot be allocated.
SDL_Surface *make_screenshot(int width, int height);

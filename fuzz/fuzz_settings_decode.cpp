// Reads arbitrary bytes as settings.ini: the decoder must not crash or read
// out of bounds, every field must end in the range the application relies on,
// and the result must encode into the buffer the application saves with.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kestro.h"

namespace {

bool in_range(const kestro_settings &s) {
    return s.language >= -1 && s.language <= 2 && s.columns >= 1 && s.columns <= 3 && s.page_numbers >= 0 &&
           s.page_numbers <= 2 && s.margin >= 0.02f && s.margin <= 0.22f && s.zoom >= 0.5f &&
           s.zoom <= 1.3f && s.split >= 0.18f && s.split <= 0.82f && s.width >= 760 && s.width <= 16384 &&
           s.height >= 520 && s.height <= 16384 && s.x >= -1000000 && s.x <= 1000000 && s.y >= -1000000 &&
           s.y <= 1000000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exactly sized copy, so that reading past the NUL is caught.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    kestro_settings settings;
    kestro_settings_defaults(&settings);
    if (kestro_settings_decode(text.data(), &settings) != KESTRO_STATUS_OK) std::abort();
    if (!in_range(settings)) std::abort();
    char buffer[192];
    if (kestro_settings_encode(&settings, buffer, sizeof buffer) != KESTRO_STATUS_OK) std::abort();
    kestro_settings again;
    kestro_settings_defaults(&again);
    if (kestro_settings_decode(buffer, &again) != KESTRO_STATUS_OK || !in_range(again)) std::abort();
    return 0;
}

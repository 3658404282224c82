// The text of settings.ini: defaults, encoding and the forgiving decoder.
#pragma once

#include "status.h"

// The languages searchable text is read in: chosen by each piece's script,
// or one fixed list.
enum kestro_ocr_choice {
    KESTRO_OCR_AUTOMATIC,
    KESTRO_OCR_ENGLISH,
    KESTRO_OCR_CHINESE,
    KESTRO_OCR_JAPANESE,
    KESTRO_OCR_CHOICE_COUNT
};

struct kestro_settings {
    int32_t language;  // -1 follows the system
    size_t columns;
    int32_t page_numbers;
    float margin;
    float zoom;
    float split;
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
    bool has_position;
    bool searchable_text;  // exports carry a recognised text layer
    // A kestro_paper (size and orientation), or -1 before the user has chosen
    // one: the locale's paper then. Stored as "paper" (the size) and "landscape".
    int32_t paper;
    bool merge_overlaps;
    bool light_paper;    // dark images are printed with their lightness inverted
    int32_t ocr_choice;  // a kestro_ocr_choice
};

void kestro_settings_defaults(kestro_settings *settings);
kestro_status kestro_settings_encode(const kestro_settings *settings, char *buffer, size_t buffer_size);
kestro_status kestro_settings_decode(const char *text, kestro_settings *settings);

// The Tesseract languages of a choice, as the settings file names them:
// "auto", "eng", "chi_sim+eng" or "jpn+eng"; "auto" for a value out of range.
const char *kestro_ocr_choice_languages(int32_t choice);

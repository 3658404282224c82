// Which writing system a piece of a capture is in, told by Tesseract's
// orientation and script detection, so that automatic recognition can read
// each piece with the languages that fit it. Private to the recogniser.
#pragma once

#include <cstdint>

#include "kestro.h"

enum app_script {
    APP_SCRIPT_UNKNOWN,  // too few letters, or a script no installed language reads
    APP_SCRIPT_LATIN,
    APP_SCRIPT_HAN,            // Chinese characters alone
    APP_SCRIPT_HAN_WITH_KANA,  // Japanese: Chinese characters among hiragana and katakana
};

struct app_script_detector;

// Reads the detection data (osd.traineddata) from the folder `data_path`:
// KESTRO_STATUS_NOT_FOUND when it is not there, KESTRO_STATUS_IO_ERROR when
// the engine refuses it, KESTRO_STATUS_OUT_OF_MEMORY.
kestro_status app_script_detector_create(const char *data_path, app_script_detector **out);
// `grey` is `width` x `height` bytes, rows `stride` apart, at `dpi`.
app_script app_script_detect(app_script_detector *detector, const uint8_t *grey, int width, int height,
                             int stride, int dpi);
// Accepts null.
void app_script_detector_destroy(app_script_detector *detector);

// The script that Tesseract's name for it stands for ("Latin", "Han",
// "Japanese", ...).
app_script app_script_of_name(const char *name);

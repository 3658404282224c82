// Script detection with Tesseract's legacy classifier and its "osd" data: it
// classifies a sample of the piece's blobs (a few hundred at most, whatever
// the piece's size) in four orientations and counts them by script. Kana
// count towards Japanese, and so does a share of the Chinese characters, so
// Japanese text comes out as "Japanese" (or "Hiragana", "Katakana"), Chinese
// text as "Han".
#include "script_detect.h"

#include <tesseract/baseapi.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The engine classifies this many blobs at least and five times as many at
// most, each in four orientations, 2.5 ms a blob: its default of 50 took
// 600 ms a region, a fifth of the time reading a Latin region takes. With 10
// the script of a region of documentation came out the same on Latin,
// Chinese and Japanese pages in 180 ms; with 5 a Latin page came out Cyrillic.
constexpr const char *kBlobsToTry = "10";

}  // namespace

struct app_script_detector {
    tesseract::TessBaseAPI api;
};

kestro_status app_script_detector_create(const char *data_path, app_script_detector **out) {
    if (out == nullptr || data_path == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    *out = nullptr;
    const std::string file = std::string(data_path) + "/osd.traineddata";
    if (::access(file.c_str(), R_OK) != 0) return KESTRO_STATUS_NOT_FOUND;
    auto *detector = new (std::nothrow) app_script_detector;
    if (detector == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    // Its messages about each piece ("Too few characters") go nowhere.
    std::vector<std::string> names{"debug_file"}, values{"/dev/null"};
    if (detector->api.Init(data_path, "osd", tesseract::OEM_TESSERACT_ONLY, nullptr, 0, &names, &values,
                           false) != 0) {
        delete detector;
        return KESTRO_STATUS_IO_ERROR;
    }
    detector->api.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    detector->api.SetVariable("min_characters_to_try", kBlobsToTry);
    *out = detector;
    return KESTRO_STATUS_OK;
}

app_script app_script_detect(app_script_detector *detector, const uint8_t *grey, int width, int height,
                             int stride, int dpi) {
    if (detector == nullptr || grey == nullptr || width <= 0 || height <= 0) return APP_SCRIPT_UNKNOWN;
    detector->api.SetImage(grey, width, height, 1, stride);
    detector->api.SetSourceResolution(dpi);
    int orientation = 0;
    float orientation_confidence = 0, script_confidence = 0;
    const char *script = nullptr;
    // False for a piece with too few letters to tell.
    const bool told = detector->api.DetectOrientationScript(&orientation, &orientation_confidence, &script,
                                                            &script_confidence);
    detector->api.Clear();
    return told ? app_script_of_name(script) : APP_SCRIPT_UNKNOWN;
}

void app_script_detector_destroy(app_script_detector *detector) {
    if (detector == nullptr) return;
    detector->api.End();
    delete detector;
}

app_script app_script_of_name(const char *name) {
    if (name == nullptr) return APP_SCRIPT_UNKNOWN;
    if (std::strcmp(name, "Latin") == 0) return APP_SCRIPT_LATIN;
    if (std::strcmp(name, "Han") == 0) return APP_SCRIPT_HAN;
    for (const char *kana : {"Japanese", "Hiragana", "Katakana"})
        if (std::strcmp(name, kana) == 0) return APP_SCRIPT_HAN_WITH_KANA;
    return APP_SCRIPT_UNKNOWN;
}

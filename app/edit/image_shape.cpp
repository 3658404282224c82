// The shape of an image as undoable edits: the edges it is cropped to, that
// crop repeated on every image of its size, and its blacked-out rectangles.
// Each is one step of the history and says in the status what it did.
#include "edit.h"

namespace {

// Two crops are equal only when all four edges match, so a change to any one edge counts as a
// different crop.
bool crops_equal(const kestro_crop &a, const kestro_crop &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A value-initialised crop counts as no crop; show_crop and app_apply_crop_to_size choose their
// message by this test.
bool crop_is_none(const kestro_crop &crop) {
    return crops_equal(crop, kestro_crop{});
}

void show_failure(App *app, kestro_status status) {
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_SHAPE_FAILED),
                 kestro_status_text(app->view.locale, status));
    app_set_status(app, text);
}

// The status names the image by its one-based number and gives the total trimmed across and down;
// left 10 and right 30 report 40 columns.
void show_crop(App *app, size_t index, const kestro_crop &crop) {
    char text[APP_STATUS_TEXT_SIZE];
    if (crop_is_none(crop))
        SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_IMAGE_UNCROPPED),
                     index + 1);
    else
        SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_IMAGE_CROPPED), index + 1,
                     static_cast<unsigned>(crop.left + crop.right),
                     static_cast<unsigned>(crop.top + crop.bottom));
    app_set_status(app, text);
}

// The index must be valid for both the tile sets and the document's sources before the source is
// read.
const kestro_source *source_of(const App *app, size_t index) {
    if (index >= app->workspace.tile_set_count ||
        index >= kestro_document_source_count(app->workspace.document))
        return nullptr;
    return &app->workspace.document->sources[index];
}

}  // namespace

bool app_image_shape_editable(const App *app, size_t index) {
    return app_image_order_editable(app) && source_of(app, index) != nullptr;
}

// An unchanged crop returns false before an edit is opened. The commit runs even when setting the
// crop fails, so the pending before-state is always closed.
bool app_set_crop(App *app, size_t index, kestro_crop crop) {
    const kestro_source *source = source_of(app, index);
    if (!app_image_order_editable(app) || source == nullptr || crops_equal(source->crop, crop)) return false;
    app_edit_begin(app);
    const kestro_status status = app_source_set_crop(app, index, crop);
    if (status == KESTRO_STATUS_OK) app_rebuild_after_edit(app);
    app_edit_commit(app, KESTRO_EDIT_CROP);
    if (status != KESTRO_STATUS_OK) {
        show_failure(app, status);
        return false;
    }
    show_crop(app, index, crop);
    return true;
}

// Only other images of exactly the same width and height whose crop differs are counted, so the
// result is how many images the repeat would change. Take three 800 × 600 images besides this one,
// one of them already cropped alike: the result is 2.
size_t app_crop_size_matches(const App *app, size_t index) {
    const kestro_source *source = source_of(app, index);
    if (source == nullptr) return 0;
    size_t matches = 0;
    for (size_t i = 0; i < kestro_document_source_count(app->workspace.document); ++i) {
        const kestro_source &other = app->workspace.document->sources[i];
        if (i != index && other.width == source->width && other.height == source->height &&
            !crops_equal(other.crop, source->crop))
            ++matches;
    }
    return matches;
}

size_t app_apply_crop_to_size(App *app, size_t index) {
    const kestro_source *source = source_of(app, index);
    if (!app_image_order_editable(app) || source == nullptr) return 0;
    // An uncropped image has nothing to repeat, so the status asks for a crop first.
    if (crop_is_none(source->crop)) {
        app_set_status_text(app, KESTRO_TEXT_CROP_SIZE_NEEDS_CROP);
        return 0;
    }
    const size_t matches = app_crop_size_matches(app, index);
    char text[APP_STATUS_TEXT_SIZE];
    if (matches == 0) {
        SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_CROP_SIZE_NONE),
                     static_cast<unsigned>(source->width), static_cast<unsigned>(source->height));
        app_set_status(app, text);
        return 0;
    }
    // Copied: the rebuild may move the sources the pointer reads.
    const kestro_crop crop = source->crop;
    const uint32_t width = source->width, height = source->height;
    app_edit_begin(app);
    const kestro_status status = app_source_apply_crop_to_size(app, width, height, crop);
    if (status == KESTRO_STATUS_OK) app_rebuild_after_edit(app);
    app_edit_commit(app, KESTRO_EDIT_CROP);
    if (status != KESTRO_STATUS_OK) {
        show_failure(app, status);
        return 0;
    }
    // Holds the locale's phrasing of the count, such as the number of images changed, which is
    // then put into the status text.
    char images[64];
    kestro_count_text(app->view.locale, KESTRO_COUNT_IMAGES, matches, images, sizeof images);
    SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_CROP_APPLIED_TO_SIZE), images,
                 static_cast<unsigned>(width), static_cast<unsigned>(height));
    app_set_status(app, text);
    return matches;
}

// A black-out is recorded without a layout rebuild; only a redraw is asked for at the end.
bool app_add_black_out(App *app, size_t index, kestro_black_out area) {
    if (!app_image_shape_editable(app, index)) return false;
    app_edit_begin(app);
    const kestro_status status = app_source_add_black_out(app, index, area);
    app_edit_commit(app, KESTRO_EDIT_BLACK_OUT);
    if (status != KESTRO_STATUS_OK) {
        show_failure(app, status);
        return false;
    }
    // The document clipped it to the image; the status says what it kept.
    const size_t count = kestro_document_black_out_count(app->workspace.document, index);
    // Starts as the requested area, then the image's last rectangle is read over it, so the status
    // reports the size the document kept.
    kestro_black_out kept = area;
    kestro_document_black_out_at(app->workspace.document, index, count - 1, &kept);
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_BLACK_OUT_ADDED),
                 static_cast<unsigned>(kept.width), static_cast<unsigned>(kept.height), index + 1);
    app_set_status(app, text);
    app_request_frame(app);
    return true;
}

// The rectangle's index is checked against the image's current count before any edit is opened.
bool app_remove_black_out(App *app, size_t index, size_t area) {
    if (!app_image_shape_editable(app, index) ||
        area >= kestro_document_black_out_count(app->workspace.document, index))
        return false;
    app_edit_begin(app);
    const kestro_status status = app_source_remove_black_out(app, index, area);
    app_edit_commit(app, KESTRO_EDIT_BLACK_OUT);
    if (status != KESTRO_STATUS_OK) {
        show_failure(app, status);
        return false;
    }
    char text[APP_STATUS_TEXT_SIZE];
    SDL_snprintf(text, sizeof(text), kestro_text(app->view.locale, KESTRO_TEXT_BLACK_OUT_REMOVED), index + 1);
    app_set_status(app, text);
    app_request_frame(app);
    return true;
}

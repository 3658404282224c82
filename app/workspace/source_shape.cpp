// The shape of one image in the document: the edges cut away and the
// rectangles blacked out. Each only changes the document; the caller
// rebuilds the layout and records the edit.
#include "workspace.h"

kestro_status app_source_set_crop(App *app, size_t index, kestro_crop crop) {
    return kestro_document_set_crop(app->workspace.document, index, crop);
}

kestro_status app_source_apply_crop_to_size(App *app, uint32_t width, uint32_t height, kestro_crop crop) {
    return kestro_document_apply_crop_to_size(app->workspace.document, width, height, crop);
}

kestro_status app_source_add_black_out(App *app, size_t index, kestro_black_out area) {
    return kestro_document_add_black_out(app->workspace.document, index, area);
}

kestro_status app_source_remove_black_out(App *app, size_t index, size_t area) {
    return kestro_document_remove_black_out(app->workspace.document, index, area);
}

// A decoded image joining a document: its source, its row prints and its cut
// profile, whichever way the decode went (whole or in bands).
#include "decode.h"

kestro_status app_document_add_decoded(kestro_document *document, app_decoded_image *image,
                                       size_t *out_index) {
    if (out_index != nullptr) *out_index = 0;
    if (document == nullptr || image == nullptr || image->path == nullptr)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    const SDL_Surface *surface = image->surface;
    // The source's size and the profile's come from the image: a surface of another size would be read past.
    if (surface != nullptr && (surface->pixels == nullptr || surface->pitch <= 0 ||
                               image->width != static_cast<uint32_t>(surface->w) ||
                               image->height != static_cast<uint32_t>(surface->h)))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    if (surface == nullptr && image->profile == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    const kestro_source_info source{image->path, image->width, image->height};
    size_t index = 0;
    if (kestro_status status = kestro_document_add_source(document, &source, &index);
        status != KESTRO_STATUS_OK)
        return status;
    const auto *pixels = surface != nullptr ? static_cast<const uint8_t *>(surface->pixels) : nullptr;
    const size_t pitch = surface != nullptr ? static_cast<size_t>(surface->pitch) : 0;
    // The extras come first: attaching them replaces the source's profile too.
    // The prints already hold every row's look, so the background is judged on them, not the pixels again.
    if (image->prints != nullptr) {
        const bool dark = kestro_row_prints_dark(image->prints, image->height);
        kestro_source_extras extras{image->identity, true, image->prints, image->height, image->height,
                                    nullptr,         0,    dark};
        image->prints = nullptr;
        kestro_document_attach_extras(document, index, &extras);
    } else if (surface != nullptr) {
        // Without prints the image simply stays apart from its neighbours.
        kestro_row_prints_append(document, index, pixels, image->height, pitch);
        const kestro_source &added = document->sources[index];
        if (added.row_print_count == added.height)
            document->sources[index].dark_background =
                kestro_row_prints_dark(added.row_prints, added.row_print_count);
    }
    // Refused when a band was missed, or without memory: the image is then cut without it.
    if (image->profile != nullptr)
        kestro_cut_profile_scan_commit(image->profile, document, index);
    else
        kestro_cut_profile_attach(document, index, pixels, pitch);
    if (out_index != nullptr) *out_index = index;
    return KESTRO_STATUS_OK;
}

void app_scan_decoded_rows(const uint8_t *pixels, uint32_t width, uint32_t first_row, uint32_t rows,
                           size_t pitch, kestro_row_print *prints, kestro_cut_profile_scan *profile) {
    constexpr uint32_t kCachedRows = 32;
    for (uint32_t done = 0; done < rows; done += kCachedRows) {
        const uint32_t count = SDL_min(kCachedRows, rows - done);
        const uint8_t *step = pixels + size_t{done} * pitch;
        if (prints != nullptr)
            kestro_row_prints_compute(step, width, count, pitch, prints + first_row + done);
        if (profile->profile != nullptr)
            kestro_cut_profile_scan_feed(profile, step, first_row + done, count, pitch);
    }
}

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

kestro_status app_scan_inverted_profile(const uint8_t *pixels, uint32_t width, uint32_t height, size_t pitch,
                                        const SDL_AtomicInt *cancel, kestro_cut_profile_scan *profile) {
    if (pixels == nullptr || profile == nullptr || width == 0) return KESTRO_STATUS_INVALID_ARGUMENT;
    kestro_cut_profile_scan_end(profile);
    if (kestro_status status = kestro_cut_profile_scan_begin(profile, width, height);
        status != KESTRO_STATUS_OK)
        return status;
    constexpr uint32_t kBandRows = 32;
    const size_t row_bytes = size_t{width} * 4;
    auto *band = static_cast<uint8_t *>(SDL_malloc(row_bytes * kBandRows));
    if (band == nullptr) {
        kestro_cut_profile_scan_end(profile);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    kestro_status status = KESTRO_STATUS_OK;
    for (uint32_t done = 0; done < height && status == KESTRO_STATUS_OK; done += kBandRows) {
        if (cancel != nullptr && SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(cancel)) != 0) {
            status = KESTRO_STATUS_CANCELED;
            break;
        }
        const uint32_t count = SDL_min(kBandRows, height - done);
        for (uint32_t y = 0; y < count; ++y)
            SDL_memcpy(band + y * row_bytes, pixels + size_t{done + y} * pitch, row_bytes);
        kestro_lightness_invert_rgba(band, width, count, row_bytes);
        status = kestro_cut_profile_scan_feed(profile, band, done, count, row_bytes);
    }
    SDL_free(band);
    if (status != KESTRO_STATUS_OK) kestro_cut_profile_scan_end(profile);
    return status;
}

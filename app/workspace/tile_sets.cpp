// The images of the workspace on the renderer: each one's strips of tiles
// (its tile set), made from a decoded image and kept beside the document's
// source of the same index, and the one way a decoded image joins both.
#include "workspace.h"

namespace {

// Used when the renderer reports no maximum texture size, or one that is zero or negative.
constexpr uint32_t kDefaultMaxTextureSize = 4096;
// An empty tile set array first grows to this many entries, and doubles after that.
constexpr uint64_t kFirstTileSetCapacity = 8;
// Growth is refused once the doubled capacity reaches this, which bounds the byte count handed to
// SDL_realloc.
constexpr uint64_t kTileSetCapacityLimit = uint64_t{1} << 59;

// Destroys the first `count` textures but leaves the array itself alone; upload_tiles uses it to
// undo a partial upload, and app_destroy_texture_tiles uses it before freeing the array.
void destroy_textures(app_tile *tiles, size_t count) {
    for (size_t i = 0; i < count; ++i)
        SDL_DestroyTexture(tiles[i].texture);
}

// Uploads each span as a texture made from a view into the surface, so no pixels are copied on the CPU.
bool upload_tiles(SDL_Renderer *renderer, const SDL_Surface *surface, const kestro_tile_span *spans,
                  size_t count, app_tile *tiles) {
    // A span's first pixel lies `y` rows of `pitch` bytes down and `x` pixels in: at 4 bytes per
    // pixel and a pitch of 4680, a span at x 0, y 4096 starts 4096 * 4680 bytes in.
    auto *pixels = static_cast<uint8_t *>(surface->pixels);
    const size_t pixel_size = SDL_BYTESPERPIXEL(surface->format);
    for (size_t i = 0; i < count; ++i) {
        const kestro_tile_span &span = spans[i];
        uint8_t *first = pixels + size_t{span.y} * size_t(surface->pitch) + size_t{span.x} * pixel_size;
        // The view keeps the source's pitch, so each of its rows steps over the full-width source
        // row. It is destroyed as soon as its texture exists.
        SDL_Surface *view = SDL_CreateSurfaceFrom(static_cast<int>(span.width), static_cast<int>(span.height),
                                                  surface->format, first, surface->pitch);
        SDL_Texture *texture = nullptr;
        if (view != nullptr) {
            texture = SDL_CreateTextureFromSurface(renderer, view);
            SDL_DestroySurface(view);
        }
        // On failure, the textures for spans 0 to i-1 are destroyed and the tiles array is left
        // for make_tiles to free; make_tiles reports this as out of memory.
        if (texture == nullptr) {
            destroy_textures(tiles, i);
            return false;
        }
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
        // The tile keeps its place in image pixels (y, height, x, width) beside its texture.
        tiles[i] = {texture, span.y, span.height, span.x, span.width};
    }
    return true;
}

// Plans and uploads the tiles of one image; the status says why nothing was made.
kestro_status make_tiles(SDL_Renderer *renderer, const SDL_Surface *surface, app_tile **out_tiles,
                         size_t *out_count) {
    *out_tiles = nullptr;
    *out_count = 0;
    // The only caller, app_commit_decoded_image, has already rejected non-positive sizes, so these
    // casts keep the values.
    const uint32_t width = static_cast<uint32_t>(surface->w);
    const uint32_t height = static_cast<uint32_t>(surface->h);
    const uint32_t max_size = app_renderer_max_texture_size(renderer);
    size_t count = 0;
    // The first plan call gets no span array and only reports how many spans it needs. The second
    // call fills an array of that size.
    if (kestro_status status = kestro_texture_plan(width, height, max_size, nullptr, 0, &count);
        status != KESTRO_STATUS_OK)
        return status;
    // The limit keeps `count * sizeof(...)` in the two allocations below from wrapping.
    if (count >= APP_TILE_COUNT_LIMIT) return KESTRO_STATUS_TOO_LARGE;
    auto *spans = static_cast<kestro_tile_span *>(SDL_malloc(count * sizeof(kestro_tile_span)));
    auto *tiles = static_cast<app_tile *>(SDL_malloc(count * sizeof(app_tile)));
    if (spans == nullptr || tiles == nullptr) {
        SDL_free(spans);
        SDL_free(tiles);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    // The plan's own status wins over an upload failure, because the upload runs only when the
    // plan succeeded.
    kestro_status status = kestro_texture_plan(width, height, max_size, spans, count, &count);
    if (status == KESTRO_STATUS_OK && !upload_tiles(renderer, surface, spans, count, tiles))
        status = KESTRO_STATUS_OUT_OF_MEMORY;
    // The spans are only needed for the upload and are freed on every path. The tiles go to the
    // caller only on success.
    SDL_free(spans);
    if (status != KESTRO_STATUS_OK) {
        SDL_free(tiles);
        return status;
    }
    *out_tiles = tiles;
    *out_count = count;
    return KESTRO_STATUS_OK;
}

// Makes room for one more tile set. Capacity goes 0 → 8 → 16 → 32, and a doubling that wraps or
// reaches the limit is refused.
bool reserve_tile_set(App *app) {
    if (app->workspace.tile_set_count < app->workspace.tile_set_capacity) return true;
    const uint64_t capacity =
        app->workspace.tile_set_capacity == 0 ? kFirstTileSetCapacity : app->workspace.tile_set_capacity * 2;
    if (capacity <= app->workspace.tile_set_capacity || capacity >= kTileSetCapacityLimit) return false;
    void *grown = SDL_realloc(app->workspace.tile_sets, capacity * sizeof(app_tile_set));
    if (grown == nullptr) return false;
    app->workspace.tile_sets = static_cast<app_tile_set *>(grown);
    app->workspace.tile_set_capacity = capacity;
    return true;
}

}  // namespace

uint32_t app_renderer_max_texture_size(SDL_Renderer *renderer) {
    const Sint64 value =
        SDL_GetNumberProperty(SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER,
                              kDefaultMaxTextureSize);
    // A missing property yields the 4096 default passed in. Values above UINT32_MAX are clamped so
    // the cast below keeps them.
    if (value <= 0) return kDefaultMaxTextureSize;
    if (value > Sint64{UINT32_MAX}) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// The path copy and the free slot are obtained before the document is touched, so their failure
// leaves the document unchanged. The new source's index must equal tile_set_count, so tile set i
// and source i name the same image.
kestro_status app_add_decoded_image(App *app, app_decoded_image *image, app_tile *tiles, size_t tile_count) {
    if (app == nullptr || image == nullptr || image->path == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    char *path_copy = SDL_strdup(image->path);
    if (path_copy == nullptr || !reserve_tile_set(app)) {
        SDL_free(path_copy);
        return KESTRO_STATUS_OUT_OF_MEMORY;
    }
    size_t index = 0;
    kestro_status status = app_document_add_decoded(app->workspace.document, image, &index);
    if (status == KESTRO_STATUS_OK && index != app->workspace.tile_set_count)
        status = KESTRO_STATUS_INVALID_ARGUMENT;
    if (status != KESTRO_STATUS_OK) {
        SDL_free(path_copy);
        return status;
    }
    // The set takes ownership of `tiles` and the path copy. Its id is one above the last one
    // handed out, and its extras start empty.
    app->workspace.tile_sets[app->workspace.tile_set_count++] = {
        path_copy, tiles, tile_count, image->width, image->height, ++app->workspace.next_source_id, {}};
    return KESTRO_STATUS_OK;
}

kestro_status app_commit_decoded_image(App *app, const char *path, const kestro_image_info *info,
                                       const SDL_Surface *surface) {
    if (app == nullptr || path == nullptr || info == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    if (surface == nullptr || surface->pixels == nullptr || surface->w <= 0 || surface->h <= 0 ||
        surface->pitch <= 0)
        return KESTRO_STATUS_INVALID_ARGUMENT;
    // The source's size, the profile's and the tiles' come from info: a mismatch would read past the pixels.
    if (info->width != static_cast<uint32_t>(surface->w) || info->height != static_cast<uint32_t>(surface->h))
        return KESTRO_STATUS_INVALID_ARGUMENT;

    // The tiles are made before anything is added. If the add fails, they are destroyed here,
    // because app_add_decoded_image takes them over only on success.
    app_tile *tiles = nullptr;
    size_t tile_count = 0;
    if (kestro_status status = make_tiles(app->view.renderer, surface, &tiles, &tile_count);
        status != KESTRO_STATUS_OK)
        return status;
    app_decoded_image image{path, info->width, info->height, {}, nullptr, nullptr, surface};
    const kestro_status status = app_add_decoded_image(app, &image, tiles, tile_count);
    if (status != KESTRO_STATUS_OK) app_destroy_texture_tiles(tiles, tile_count);
    return status;
}

// A null `tiles` is a no-op, so a set without tiles can be passed in.
void app_destroy_texture_tiles(app_tile *tiles, size_t count) {
    if (tiles == nullptr) return;
    destroy_textures(tiles, count);
    SDL_free(tiles);
}

// Frees each set's textures and path, then the array, and resets the count and capacity, so a
// later add starts again at capacity 8.
void app_destroy_tile_sets(App *app) {
    if (app == nullptr) return;
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
        app_destroy_texture_tiles(app->workspace.tile_sets[i].tiles, app->workspace.tile_sets[i].tile_count);
        SDL_free(app->workspace.tile_sets[i].path);
    }
    SDL_free(app->workspace.tile_sets);
    app->workspace.tile_sets = nullptr;
    app->workspace.tile_set_count = 0;
    app->workspace.tile_set_capacity = 0;
}

void app_set_source_identity(App *app, size_t index, const kestro_source_identity &identity) {
    kestro_document_set_source_identity(app->workspace.document, index, &identity);
}

void app_detach_source_extras(App *app, size_t index, kestro_source_extras *out_extras) {
    kestro_document_detach_extras(app->workspace.document, index, out_extras);
}

// `index` must be below tile_set_count; the extras then travel with the tile set once it leaves
// the workspace.
void app_keep_extras_in_tile_set(App *app, size_t index) {
    kestro_document_detach_extras(app->workspace.document, index, &app->workspace.tile_sets[index].extras);
}

// Afterwards the workspace holds no tile sets while the document still holds every source, until
// app_install_document or app_workspace_reset pairs them again.
void app_take_tile_sets(App *app, app_tile_set *into) {
    for (uint64_t i = 0; i < app->workspace.tile_set_count; ++i) {
        kestro_document_detach_extras(app->workspace.document, i, &app->workspace.tile_sets[i].extras);
        into[i] = app->workspace.tile_sets[i];
    }
    SDL_free(app->workspace.tile_sets);
    app->workspace.tile_sets = nullptr;
    app->workspace.tile_set_count = 0;
    app->workspace.tile_set_capacity = 0;
}

// Removing index 1 of 5 shifts sets 2, 3 and 4 down one place and leaves 4. The document then
// drops the same index, so the two lists stay aligned.
void app_take_image(App *app, size_t index, app_tile_set *into) {
    app_workspace_state &workspace = app->workspace;
    kestro_document_detach_extras(workspace.document, index, &workspace.tile_sets[index].extras);
    *into = workspace.tile_sets[index];
    SDL_memmove(&workspace.tile_sets[index], &workspace.tile_sets[index + 1],
                (workspace.tile_set_count - index - 1) * sizeof(app_tile_set));
    --workspace.tile_set_count;
    kestro_document_remove_source(workspace.document, index);
}

void app_swap_images(App *app, size_t first, size_t second) {
    kestro_document_move_source(app->workspace.document, first, second);
    // The tile sets are exchanged too, so index i still names one image in both the document and
    // the tile set array.
    const app_tile_set moved = app->workspace.tile_sets[first];
    app->workspace.tile_sets[first] = app->workspace.tile_sets[second];
    app->workspace.tile_sets[second] = moved;
}

// Only the old array is freed; the tile sets it held belong to the caller. A capacity of 1 for an
// empty array keeps reserve_tile_set doubling from a non-zero value.
void app_install_document(App *app, kestro_document *document, app_tile_set *sets, uint64_t count) {
    SDL_free(app->workspace.tile_sets);
    app->workspace.tile_sets = sets;
    app->workspace.tile_set_count = count;
    app->workspace.tile_set_capacity = count == 0 ? 1 : count;
    kestro_document_destroy(app->workspace.document);
    app->workspace.document = document;
}

kestro_status app_add_manual_break(App *app, size_t source, uint32_t row) {
    return kestro_document_add_split_hint(app->workspace.document, source, row, KESTRO_SPLIT_HINT_MANUAL,
                                          KESTRO_MANUAL_HINT_STRENGTH);
}

// `hint` indexes the source's split hints, as held by the document.
void app_remove_split_hint(App *app, size_t source, size_t hint) {
    kestro_document_remove_split_hint(app->workspace.document, source, hint);
}

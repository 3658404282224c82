// Texts drawn through a small cache of rasterised textures keyed by text,
// colour and size, so that a steady frame rasterises nothing; and the
// measuring convention every centred or right-aligned text relies on.
#include <cstring>

#include "window.h"

namespace {

// Texts are measured in a colour of their own, so a measured text has its own entry.
constexpr uint8_t kMeasureGrey = 32;
constexpr float kDebugGlyphSize = 8.0f;

bool entry_matches(const text_cache_entry &entry, const char *text, uint8_t r, uint8_t g, uint8_t b,
                   float size) {
    return entry.text != nullptr && entry.r == r && entry.g == g && entry.b == b && entry.a == 255 &&
           entry.size == size && std::strcmp(entry.text, text) == 0;
}

void clear_entry(text_cache_entry *entry) {
    SDL_free(entry->text);
    if (entry->texture != nullptr) SDL_DestroyTexture(entry->texture);
    *entry = text_cache_entry{};
}

// The slot a miss fills: the first empty one, else the next in turn.
text_cache_entry *replacement_slot(App *app, text_cache_entry *first_empty) {
    if (first_empty != nullptr) return first_empty;
    text_cache_entry *slot = &app->view.text_cache[app->view.text_cache_cursor % APP_TEXT_CACHE_SLOTS];
    ++app->view.text_cache_cursor;
    clear_entry(slot);
    return slot;
}

// The interface font at `size`: the font itself at its own size, else a copy
// kept at that size; null when no copy can be made.
TTF_Font *font_at(App *app, float size) {
    if (TTF_GetFontSize(app->view.ui_font) == size) return app->view.ui_font;
    text_font *empty = nullptr;
    for (text_font &slot : app->view.text_fonts) {
        if (slot.font != nullptr && slot.size == size) return slot.font;
        if (slot.font == nullptr && empty == nullptr) empty = &slot;
    }
    text_font *slot = empty;
    if (slot == nullptr) {
        slot = &app->view.text_fonts[app->view.text_font_cursor++ % APP_TEXT_FONT_SLOTS];
        TTF_CloseFont(slot->font);
        *slot = text_font{};
    }
    TTF_Font *copy = TTF_CopyFont(app->view.ui_font);
    if (copy == nullptr || !TTF_SetFontSize(copy, size)) {
        TTF_CloseFont(copy);
        return nullptr;
    }
    *slot = text_font{copy, size};
    return copy;
}

// Rasterises at `size` with the font kept at that size. Without one, the
// interface font is resized for the text and put back to its own size.
SDL_Surface *rasterise(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b, float size) {
    const SDL_Color colour{r, g, b, 255};
    if (TTF_Font *font = font_at(app, size); font != nullptr)
        return TTF_RenderText_Blended(font, text, 0, colour);
    TTF_Font *font = app->view.ui_font;
    const float default_size = TTF_GetFontSize(font);
    if (!TTF_SetFontSize(font, size)) return nullptr;
    SDL_Surface *surface = TTF_RenderText_Blended(font, text, 0, colour);
    if (!TTF_SetFontSize(font, default_size)) {
        SDL_DestroySurface(surface);
        return nullptr;
    }
    return surface;
}

// Texts are rasterised at the device size, so they stay sharp at any display
// scale, and measured in logical units like everything they are placed among.
bool fill_entry(App *app, text_cache_entry *slot, const char *text, uint8_t r, uint8_t g, uint8_t b,
                float size) {
    const float scale = app->view.display_scale > 0.0f ? app->view.display_scale : 1.0f;
    SDL_Surface *surface = rasterise(app, text, r, g, b, size * scale);
    if (surface == nullptr) return false;
    slot->texture = SDL_CreateTextureFromSurface(app->view.renderer, surface);
    // Drawn pixel for pixel; a rounding error in the size must not blur the glyphs.
    if (slot->texture != nullptr) SDL_SetTextureScaleMode(slot->texture, SDL_SCALEMODE_NEAREST);
    slot->text = slot->texture != nullptr ? SDL_strdup(text) : nullptr;
    if (slot->text == nullptr) {
        SDL_DestroySurface(surface);
        clear_entry(slot);
        return false;
    }
    slot->r = r;
    slot->g = g;
    slot->b = b;
    slot->a = 255;
    slot->size = size;
    slot->width = static_cast<float>(surface->w) / scale;
    slot->height = static_cast<float>(surface->h) / scale;
    SDL_DestroySurface(surface);
    return true;
}

}  // namespace

text_cache_entry *app_text_cache_get(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b,
                                     float size) {
    if (app == nullptr || text == nullptr || app->view.ui_font == nullptr || app->view.renderer == nullptr)
        return nullptr;
    text_cache_entry *first_empty = nullptr;
    for (text_cache_entry &entry : app->view.text_cache) {
        if (entry_matches(entry, text, r, g, b, size)) return &entry;
        if (entry.text == nullptr && first_empty == nullptr) first_empty = &entry;
    }
    text_cache_entry *slot = replacement_slot(app, first_empty);
    return fill_entry(app, slot, text, r, g, b, size) ? slot : nullptr;
}

void app_draw_text_sized(App *app, const char *text, uint8_t r, uint8_t g, uint8_t b, float x, float y,
                         float size) {
    if (app == nullptr || app->view.renderer == nullptr || text == nullptr || text[0] == '\0') return;
    if (app->view.ui_font == nullptr) {
        SDL_SetRenderDrawColor(app->view.renderer, r, g, b, 255);
        SDL_RenderDebugText(app->view.renderer, x, y, text);
        return;
    }
    const text_cache_entry *entry = app_text_cache_get(app, text, r, g, b, size);
    if (entry == nullptr) return;
    const SDL_FRect destination{app_snap_to_device_pixel(app, x), app_snap_to_device_pixel(app, y),
                                entry->width, entry->height};
    SDL_RenderTexture(app->view.renderer, entry->texture, nullptr, &destination);
}

void app_text_cache_flush(App *app) {
    if (app == nullptr) return;
    for (text_cache_entry &entry : app->view.text_cache)
        clear_entry(&entry);
    app->view.text_cache_cursor = 0;
    // The sized copies share the interface font's file, so they go with it.
    for (text_font &slot : app->view.text_fonts) {
        TTF_CloseFont(slot.font);
        slot = text_font{};
    }
    app->view.text_font_cursor = 0;
}

float app_text_width(App *app, const char *text, float size) {
    if (app == nullptr || text == nullptr) return 0.0f;
    if (app->view.ui_font == nullptr) return kDebugGlyphSize * static_cast<float>(std::strlen(text));
    const text_cache_entry *entry =
        app_text_cache_get(app, text, kMeasureGrey, kMeasureGrey, kMeasureGrey, size);
    return entry != nullptr ? entry->width : 0.0f;
}

size_t app_text_fit_length(App *app, const char *text, float size, float max_width) {
    if (app == nullptr || text == nullptr || !(max_width > 0.0f)) return 0;
    if (app->view.ui_font == nullptr)
        return kestro_utf8_prefix_length(text, static_cast<size_t>(max_width / kDebugGlyphSize));
    // Measured by the font without rasterising anything, at the device size the text is drawn at.
    const float scale = app->view.display_scale > 0.0f ? app->view.display_scale : 1.0f;
    TTF_Font *font = font_at(app, size * scale);
    int width = 0;
    size_t length = 0;
    if (font == nullptr ||
        !TTF_MeasureString(font, text, 0, static_cast<int>(max_width * scale), &width, &length))
        return 0;
    return kestro_utf8_prefix_length(text, length);
}

float app_text_height(App *app, const char *text, float size) {
    if (app == nullptr || text == nullptr) return 0.0f;
    if (app->view.ui_font == nullptr) return kDebugGlyphSize;
    const text_cache_entry *entry =
        app_text_cache_get(app, text, kMeasureGrey, kMeasureGrey, kMeasureGrey, size);
    return entry != nullptr ? entry->height : 0.0f;
}

/*
 * Tests the text cache behind drawing and measuring: app_text_cache_get finds an entry by text,
 * colour and size or rasterises one into a fixed array of APP_TEXT_CACHE_SLOTS. An empty cache
 * fills slots in order; once full, misses replace slots in turn from text_cache_cursor whatever
 * was used last, and a locale switch empties the array and resets the cursor. Drawing and
 * measuring reuse the same entries, measuring through the dark grey one. Without a font nothing is
 * cached: text is measured at 8 pixels per byte and drawn in 8 x 8 debug characters.
 */
#include <string>

#include "app_fixture.h"

namespace {

// Texts are drawn at (10, 10); everything they may touch lies in this corner.
constexpr int kProbedWidth = 200;
// Only this area from the origin is checked, so the probes see the text and its 10-pixel margin
// but not ink beyond it.
constexpr int kProbedHeight = 40;

class TextCache : public AppFixture {
  protected:
    // A slot counts as filled when its text pointer is set; the whole array is counted, not just
    // the slots before the cursor.
    int filled_slots() const {
        int count = 0;
        for (const text_cache_entry &entry : app->view.text_cache)
            count += entry.text != nullptr;
        return count;
    }

    // Pointer difference from the array start gives the slot index; the result is only meaningful
    // for entries returned from the array.
    int slot_of(const text_cache_entry *entry) const { return int(entry - app->view.text_cache); }

    void fill_every_slot() {
        for (int i = 0; i < APP_TEXT_CACHE_SLOTS; ++i) {
            // Distinct texts make every lookup a miss, so each one takes a new slot.
            const std::string text = "text " + std::to_string(i);
            const text_cache_entry *entry = app_text_cache_get(app, text.c_str(), 10, 20, 30, 14);
            ASSERT_NE(entry, nullptr) << text;
            ASSERT_EQ(slot_of(entry), i) << "an empty cache fills its slots in order";
        }
    }

    // Draws the text at (10, 10) on white and returns what was drawn.
    SDL_Surface *draw_on_white(const char *text, uint8_t r, uint8_t g, uint8_t b) {
        // The white fill is the background the probes compare against; size 14 matches the lookups
        // other tests make for the same text.
        return capture([&] { app_draw_text_sized(app, text, r, g, b, 10, 10, 14); }, {255, 255, 255, 255});
    }
};

class TextCacheWithoutFont : public TextCache {
  protected:
    // Starting without the font sends drawing and measuring down their fallback paths.
    void SetUp() override { start(1440, 900, /*with_font=*/false); }
};

TEST_F(TextCache, SameTextColourAndSizeIsRasterisedOnce) {
    const text_cache_entry *first = app_text_cache_get(app, "v3.0.19", 102, 102, 102, 14);
    ASSERT_NE(first, nullptr);
    // The texture pointer is kept to prove a second lookup did not rasterise again.
    SDL_Texture *texture = first->texture;
    const text_cache_entry *again = app_text_cache_get(app, "v3.0.19", 102, 102, 102, 14);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->texture, texture) << "a hit must not render again";
    EXPECT_EQ(filled_slots(), 1);
    EXPECT_GT(first->width, 0.0f);
    EXPECT_GT(first->height, 0.0f);
    EXPECT_EQ(first->a, 255);
}

TEST_F(TextCache, AnotherColourOrSizeIsAnotherEntry) {
    struct Case {
        uint8_t r, g, b;
        float size;
        int entries_after;
    };
    // Traced: five lookups leave three entries, since the last two repeat the first and second and
    // are hits.
    const Case cases[] = {
        {102, 102, 102, 14, 1}, {102, 102, 103, 14, 2},  // one channel differs
        {102, 102, 102, 13, 3},                          // the size differs
        {102, 102, 102, 14, 3},                          // the first again: a hit
        {102, 102, 103, 14, 3},
    };
    for (const Case &c : cases) {
        ASSERT_NE(app_text_cache_get(app, "v3.0.19", c.r, c.g, c.b, c.size), nullptr);
        EXPECT_EQ(filled_slots(), c.entries_after) << "after colour " << int(c.b) << ", size " << c.size;
    }
}

TEST_F(TextCache, LargerSizeMakesALargerTextureAndTheFontKeepsItsSize) {
    const text_cache_entry *small = app_text_cache_get(app, "Drop images here", 32, 32, 32, 14);
    ASSERT_NE(small, nullptr);
    const float small_height = small->height;
    const text_cache_entry *large = app_text_cache_get(app, "Drop images here", 32, 32, 32, 26);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->height, small_height);
    EXPECT_EQ(large->size, 26.0f);
    // Rasterising at 26 must not leave the shared interface font at that size.
    EXPECT_EQ(TTF_GetFontSize(app->view.ui_font), 14.0f) << "the font is set back to its default size";
}

// Each size has a font of its own, kept from text to text; more sizes than it
// keeps fonts for replace them. Whichever font draws it, a text must look as
// the interface font draws it at that size.
TEST_F(TextCache, TextsAtManySizesLookAsTheFontDrawsThemAtEachSize) {
    // Thirteen draws over nine distinct sizes, with sizes coming back after others, so fonts kept
    // or replaced are both exercised; the numbered texts make every draw a cache miss.
    const float sizes[] = {26, 14, 9, 26, 30, 11, 12, 16, 18, 20, 9, 26, 14};
    int drawn_sizes = 0;
    for (const float size : sizes) {
        const std::string text = "Processing " + std::to_string(++drawn_sizes) + " of 13";
        SDL_Surface *drawn = capture([&] { app_draw_text_sized(app, text.c_str(), 0, 0, 0, 10, 10, size); },
                                     {255, 255, 255, 255});
        // The reference is a freshly opened font at that size, rendered and drawn at the same
        // place, so any difference comes from the cache's font handling.
        TTF_Font *reference_font = TTF_OpenFont(TOLVANE_TEST_FONT, size);
        ASSERT_NE(reference_font, nullptr) << SDL_GetError();
        SDL_Surface *reference = TTF_RenderText_Blended(reference_font, text.c_str(), 0, {0, 0, 0, 255});
        TTF_CloseFont(reference_font);
        ASSERT_NE(reference, nullptr) << SDL_GetError();
        SDL_Surface *expected = capture(
            [&] {
                SDL_Texture *texture = SDL_CreateTextureFromSurface(app->view.renderer, reference);
                const SDL_FRect at{10, 10, float(reference->w), float(reference->h)};
                SDL_RenderTexture(app->view.renderer, texture, nullptr, &at);
                SDL_DestroyTexture(texture);
            },
            {255, 255, 255, 255});
        ASSERT_NE(drawn, nullptr) << SDL_GetError();
        ASSERT_NE(expected, nullptr) << SDL_GetError();
        int differing = 0;
        // The loop starts at the origin, so the white margin above and left of the text must match
        // too.
        for (int y = 0; y < 10 + reference->h; ++y)
            for (int x = 0; x < 10 + reference->w; ++x)
                differing += pixel_of(drawn, x, y) == pixel_of(expected, x, y) ? 0 : 1;
        EXPECT_EQ(differing, 0) << text << " at size " << size;
        EXPECT_EQ(TTF_GetFontSize(app->view.ui_font), 14.0f) << "the interface font keeps its own size";
        SDL_DestroySurface(reference);
        SDL_DestroySurface(drawn);
        SDL_DestroySurface(expected);
    }
}

TEST_F(TextCache, FullCacheReplacesSlotsInTurnWhateverWasUsedLast) {
    fill_every_slot();
    // Using slot 2 and slot 0 again does not protect them.
    ASSERT_EQ(slot_of(app_text_cache_get(app, "text 2", 10, 20, 30, 14)), 2);
    ASSERT_EQ(slot_of(app_text_cache_get(app, "text 0", 10, 20, 30, 14)), 0);
    // Filling from empty leaves the cursor at 0; four misses then take slots 0 to 3 and leave it
    // at 4.
    for (int expected = 0; expected < 4; ++expected) {
        const std::string text = "new " + std::to_string(expected);
        const text_cache_entry *entry = app_text_cache_get(app, text.c_str(), 10, 20, 30, 14);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(slot_of(entry), expected) << text;
    }
    EXPECT_EQ(app->view.text_cache_cursor, 4u);
    EXPECT_EQ(filled_slots(), APP_TEXT_CACHE_SLOTS);
    // The replaced text is gone: asking again replaces the next slot in turn.
    EXPECT_EQ(slot_of(app_text_cache_get(app, "text 0", 10, 20, 30, 14)), 4);
}

TEST_F(TextCache, SwitchingLanguageEmptiesTheCacheAndRestartsReplacement) {
    fill_every_slot();
    ASSERT_NE(app_text_cache_get(app, "one more", 10, 20, 30, 14), nullptr);
    // The first miss after filling replaces slot 0 and moves the cursor to 1.
    ASSERT_EQ(app->view.text_cache_cursor, 1u);

    // Switching locale must drop every entry and put the cursor back to 0.
    app_apply_locale(app, KESTRO_LOCALE_JAPANESE);
    EXPECT_EQ(filled_slots(), 0);
    EXPECT_EQ(app->view.text_cache_cursor, 0u);

    fill_every_slot();
    // After refilling, the next miss again replaces slot 0.
    EXPECT_EQ(slot_of(app_text_cache_get(app, "after the switch", 10, 20, 30, 14)), 0);
}

TEST_F(TextCache, EmptyOrNullTextDrawsNothingAndMakesNoEntry) {
    // Both a null and an empty text must leave the probed corner white.
    for (const char *text : {static_cast<const char *>(nullptr), ""}) {
        SDL_Surface *drawn = draw_on_white(text, 0, 0, 0);
        ASSERT_NE(drawn, nullptr) << SDL_GetError();
        for (int y = 0; y < kProbedHeight; ++y)
            for (int x = 0; x < kProbedWidth; ++x)
                ASSERT_EQ(pixel_of(drawn, x, y), (Rgba{255, 255, 255, 255})) << "at " << x << ", " << y;
        SDL_DestroySurface(drawn);
    }
    EXPECT_EQ(filled_slots(), 0);
}

TEST_F(TextCache, DrawnTextUsesItsEntryInTheRequestedColour) {
    SDL_Surface *drawn = draw_on_white("Ready", 200, 0, 0);
    ASSERT_NE(drawn, nullptr) << SDL_GetError();
    // The same text, colour and size as the drawing above, so this lookup is a hit.
    const text_cache_entry *entry = app_text_cache_get(app, "Ready", 200, 0, 0, 14);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(filled_slots(), 1) << "drawing made the entry the lookup now finds";
    int inked = 0, outside = 0;
    for (int y = 0; y < kProbedHeight; ++y) {
        for (int x = 0; x < kProbedWidth; ++x) {
            const Rgba c = pixel_of(drawn, x, y);
            if (c == Rgba{255, 255, 255, 255}) continue;
            // The inside test uses the entry's size at (10, 10), the place the text was drawn.
            const bool inside = x >= 10 && y >= 10 && x < 10 + entry->width && y < 10 + entry->height;
            (inside ? inked : outside) += 1;
            // Antialiased edges blend red with white, so only red at least as strong as green is
            // checked, not an exact colour.
            EXPECT_GE(c.r, c.g) << "the ink is red at " << x << ", " << y;
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(outside, 0) << "the text stays inside its texture's rectangle";
    SDL_DestroySurface(drawn);
}

TEST_F(TextCache, MeasuringUsesTheDarkGreyEntry) {
    // Measuring creates the entry in dark grey, 32, 32, 32, which the lookup below then finds
    // without adding a second slot.
    const float width = app_text_width(app, "Ready", 14);
    const float height = app_text_height(app, "Ready", 14);
    const text_cache_entry *entry = app_text_cache_get(app, "Ready", 32, 32, 32, 14);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(width, entry->width);
    EXPECT_EQ(height, entry->height);
    EXPECT_EQ(filled_slots(), 1);
    EXPECT_EQ(app_text_width(app, "", 14), 0.0f) << "a text that cannot be rendered counts as 0 wide";
}

TEST_F(TextCacheWithoutFont, TextsMeasureEightPixelsPerByte) {
    // Ten bytes at 8 pixels are 80; the character is three bytes in UTF-8, so 24, whatever the
    // size; height is 8.
    EXPECT_EQ(app_text_width(app, "0123456789", 14), 80.0f);
    EXPECT_EQ(app_text_width(app, "中", 26), 24.0f) << "bytes, not characters";
    EXPECT_EQ(app_text_height(app, "0123456789", 14), 8.0f);
    EXPECT_EQ(app_text_cache_get(app, "0123456789", 32, 32, 32, 14), nullptr);
}

TEST_F(TextCacheWithoutFont, TextIsDrawnInDebugCharactersOfTheSameColour) {
    // Ten characters fill 8 x 8 cells from x 10 to 90 and y 10 to 18; every inked pixel must be
    // exactly the requested colour.
    SDL_Surface *drawn = draw_on_white("##########", 200, 0, 0);
    ASSERT_NE(drawn, nullptr) << SDL_GetError();
    int inked = 0;
    for (int y = 0; y < kProbedHeight; ++y) {
        for (int x = 0; x < kProbedWidth; ++x) {
            const Rgba c = pixel_of(drawn, x, y);
            if (c == Rgba{255, 255, 255, 255}) continue;
            EXPECT_EQ(c, (Rgba{200, 0, 0, 255})) << "at " << x << ", " << y;
            EXPECT_TRUE(x >= 10 && x < 90 && y >= 10 && y < 18)
                << "outside the 8 x 8 cells at " << x << ", " << y;
            ++inked;
        }
    }
    EXPECT_GT(inked, 10 * 8) << "every character is inked";
    EXPECT_EQ(filled_slots(), 0);
    SDL_DestroySurface(drawn);
}

}  // namespace

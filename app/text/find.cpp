// Finding a phrase in the images' words. The matches are looked for again
// only when the query, the words or the layout change, so that drawing a
// frame never folds the document's text.
#include <cstring>
#include <memory>
#include <new>

#include "text.h"

namespace {

// Keeps the find's matches in the app's text state and looks for them again only when needed.
// Setting a query drops the matches and clears the valid flag. Every reader goes through
// app_find_matches, which searches again only when that flag is off or when the words or layout
// generation has moved. find_again records those generations before it searches, so a failed or
// empty search is not repeated on every frame.
bool matches_stale(const App *app) {
    return !app->text.matches_valid || app->text.matches_words_generation != app->text.words_generation ||
           app->text.matches_layout_generation != app->workspace.layout_generation;
}

// The match the user was on stays current when it is still there.
size_t match_like(const kestro_text_matches &matches, const kestro_text_match &wanted) {
    for (size_t k = 0; k < matches.count; ++k)
        if (matches.matches[k].source == wanted.source && matches.matches[k].first_word == wanted.first_word)
            return k;
    // If the old match is gone, the first match becomes current, and SIZE_MAX means there is no
    // current match at all. For example, if no new match starts at source 2, word 40, index 0
    // takes its place.
    return matches.count > 0 ? 0 : SIZE_MAX;
}

void find_again(App *app) {
    // The current match is copied out before the matches are destroyed, so match_like can look for
    // it in the new results.
    const bool had_current = app->text.current_match < app->text.matches.count;
    const kestro_text_match current = had_current ? app->text.matches.matches[app->text.current_match]
                                                  : kestro_text_match{SIZE_MAX, SIZE_MAX, SIZE_MAX};
    kestro_text_matches_destroy(&app->text.matches);
    app->text.current_match = SIZE_MAX;
    app->text.matches_valid = true;
    app->text.matches_words_generation = app->text.words_generation;
    app->text.matches_layout_generation = app->workspace.layout_generation;
    const size_t count = kestro_document_source_count(app->workspace.document);
    if (app->text.find_query[0] == '\0' || count == 0) return;
    const std::unique_ptr<const kestro_source_words *[]> words(new (std::nothrow)
                                                                   const kestro_source_words *[count]());
    if (words == nullptr) return;
    // Indexes past tile_set_count keep the null that the value-initialised array gave them.
    for (size_t i = 0; i < count && i < app->workspace.tile_set_count; ++i)
        words[i] = app_text_words_of(app, i);
    if (kestro_words_find(app->workspace.document, words.get(), app->text.find_query,
                          std::strlen(app->text.find_query), &app->text.matches) != KESTRO_STATUS_OK)
        return;
    app->text.current_match = match_like(app->text.matches, current);
}

}  // namespace

void app_find_set_query(App *app, const char *query) {
    SDL_strlcpy(app->text.find_query, query != nullptr ? query : "", sizeof app->text.find_query);
    app->text.matches_valid = false;
    // A new query starts again from the first match.
    kestro_text_matches_destroy(&app->text.matches);
    app->text.current_match = SIZE_MAX;
}

const kestro_text_matches *app_find_matches(App *app) {
    if (matches_stale(app)) find_again(app);
    return &app->text.matches;
}

bool app_find_step(App *app, bool backward) {
    const kestro_text_matches *matches = app_find_matches(app);
    if (matches->count == 0) return false;
    size_t &current = app->text.current_match;
    if (current >= matches->count)
        current = backward ? matches->count - 1 : 0;
    else
        current = backward ? (current + matches->count - 1) % matches->count : (current + 1) % matches->count;
    return true;
}

const kestro_text_match *app_find_current(App *app) {
    const kestro_text_matches *matches = app_find_matches(app);
    return app->text.current_match < matches->count ? &matches->matches[app->text.current_match] : nullptr;
}

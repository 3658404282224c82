// Building the layout of a large document: 500 long screenshots, each with
// 4096 hints of every kind.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kestro.h"

namespace {

// 500 sources times 4096 hints gives 2 048 000 hints, the figure the benchmark reports as its
// "hints" counter.
constexpr size_t kSources = 500;
constexpr size_t kHintsPerSource = 4096;

// Builds one document from a fixed seed, so every run lays out the same sources and hints. It
// returns null only when creation fails. If a source is refused, it stops adding sources and
// returns the document built so far.
kestro_document *make_document() {
    kestro_document *document = nullptr;
    if (kestro_document_create(&document) != KESTRO_STATUS_OK) return nullptr;
    std::mt19937_64 rng(42);
    // At least as wide as the page: a unit never holds less than one row, so
    // no manual break can leave a sliver too thin for a row.
    std::uniform_int_distribution<uint32_t> width(1000, 1600);
    // Each source is 20000 to 60000 rows tall, so every one spans many pages.
    std::uniform_int_distribution<uint32_t> height(20000, 60000);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_real_distribution<float> seam_strength(0.52f, 1.0f);
    for (size_t j = 0; j < kSources; ++j) {
        const std::string path = "/shots/" + std::to_string(j) + ".png";
        const kestro_source_info info{path.c_str(), width(rng), height(rng)};
        size_t index = 0;
        if (kestro_document_add_source(document, &info, &index) != KESTRO_STATUS_OK) break;
        // Hint rows are drawn from 1 to height - 1 inclusive, so row 0 never gets a hint; a
        // 20000-row source takes hints on rows 1 to 19999.
        std::uniform_int_distribution<uint32_t> row(1, info.height - 1);
        for (size_t k = 0; k < kHintsPerSource; ++k) {
            const int roll = percent(rng);
            // With roll in 0..99, rolls 0-89 give a seam (90 %), 90-94 a suggested hint (5 %) and
            // 95-99 a manual one (5 %).
            const uint32_t kind = roll < 90   ? KESTRO_SPLIT_HINT_SEAM
                                  : roll < 95 ? KESTRO_SPLIT_HINT_SUGGESTED
                                              : KESTRO_SPLIT_HINT_MANUAL;
            // Manual hints always carry strength 1; seam and suggested hints draw theirs from 0.52
            // to 1.
            const float strength = kind == KESTRO_SPLIT_HINT_MANUAL ? 1.0f : seam_strength(rng);
            kestro_document_add_split_hint(document, index, row(rng), kind, strength);
        }
    }
    return document;
}

// The document is built once before the timed loop, so only kestro_layout_build and
// kestro_layout_destroy are timed.
void BM_LayoutBuildLargeDocument(benchmark::State &state) {
    kestro_document *document = make_document();
    kestro_layout_options options;
    // 1000 is also the lower bound of the source widths drawn in make_document, which the comment
    // there ties to the page width.
    kestro_layout_options_a4(&options, 1000);
    size_t pages = 0;
    for (auto _ : state) {
        // Zero-initialised in each iteration so that every build starts from an empty layout.
        kestro_layout layout{};
        if (kestro_layout_build(document, &options, &layout) != KESTRO_STATUS_OK)
            state.SkipWithError("build failed");
        // Only the last iteration's page count survives to the "pages" counter.
        pages = layout.page_count;
        kestro_layout_destroy(&layout);
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["hints"] = static_cast<double>(kSources * kHintsPerSource);
    kestro_document_destroy(document);
}

BENCHMARK(BM_LayoutBuildLargeDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

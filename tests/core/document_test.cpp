/*
 * Tests the document of image sources: creating and destroying it, appending sources with their
 * own copies of paths, per-source split hints, crops and black-out rectangles, and
 * kestro_grow_array, whose growth rule the source and hint arrays are checked to follow.
 * DocumentFixture creates a fresh document before each test and destroys it afterwards, and its
 * helpers wrap the add and hint-read calls. Refused calls are checked to leave the document
 * unchanged, and refused reads to clear their out record. The GrowArray tests pin the capacities
 * chosen, and they tell apart a byte size too large for size_t, reported before anything is
 * allocated, from an allocation that fails, which leaves array and capacity as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

struct DocumentFixture : ::testing::Test {
    kestro_document *document = nullptr;

    // ASSERT in SetUp stops the test before its body if create fails, so no body runs on a null
    // document.
    void SetUp() override { ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK); }
    void TearDown() override { kestro_document_destroy(document); }

    // index starts at SIZE_MAX, so a refused add returns a value no test expects.
    size_t add(const char *path, uint32_t width, uint32_t height) {
        const kestro_source_info info{path, width, height};
        size_t index = SIZE_MAX;
        EXPECT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
        return index;
    }

    // Reads rows through the count and at calls, in stored order, rather than from the raw array.
    std::vector<uint32_t> hint_rows(size_t source) {
        std::vector<uint32_t> rows;
        for (size_t i = 0; i < kestro_document_split_hint_count(document, source); ++i) {
            kestro_split_hint hint{};
            EXPECT_EQ(kestro_document_split_hint_at(document, source, i, &hint), KESTRO_STATUS_OK);
            rows.push_back(hint.row);
        }
        return rows;
    }
};

using DocumentSources = DocumentFixture;
using DocumentHints = DocumentFixture;

TEST(DocumentCreate, StartsEmptyAndRefusesANullOut) {
    EXPECT_EQ(kestro_document_create(nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    // The out pointer is preset to a non-null junk value, so the null check below shows that
    // create overwrote it.
    kestro_document *document = reinterpret_cast<kestro_document *>(uintptr_t{1});
    ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(kestro_document_source_count(document), 0u);
    // An empty document holds no array and zero capacity; storage appears with the first add.
    EXPECT_EQ(document->sources, nullptr);
    EXPECT_EQ(document->source_capacity, 0u);
    kestro_document_destroy(document);
    // Destroying null and counting null are accepted; the count is 0.
    kestro_document_destroy(nullptr);
    EXPECT_EQ(kestro_document_source_count(nullptr), 0u);
}

TEST_F(DocumentSources, AppendsInOrderWithOwnedPathCopies) {
    std::string path = "/tmp/first.png";
    EXPECT_EQ(add(path.c_str(), 1170, 40000), 0u);
    // Turns the caller's string into "/tmp/Xirst.png" after the add; the stored path must still
    // read the original.
    path[5] = 'X';  // the document must hold its own copy
    EXPECT_EQ(add("/tmp/second.webp", 800, 600), 1u);
    ASSERT_EQ(kestro_document_source_count(document), 2u);

    kestro_source_info info{};
    ASSERT_EQ(kestro_document_source_at(document, 0, &info), KESTRO_STATUS_OK);
    EXPECT_STREQ(info.path, "/tmp/first.png");
    EXPECT_EQ(info.width, 1170u);
    EXPECT_EQ(info.height, 40000u);
    ASSERT_EQ(kestro_document_source_at(document, 1, &info), KESTRO_STATUS_OK);
    EXPECT_STREQ(info.path, "/tmp/second.webp");
    EXPECT_EQ(document->sources[1].split_hints, nullptr) << "the hint array is made on the first hint";
    EXPECT_EQ(document->sources[1].split_hint_capacity, 0u);

    // Preset with stale values, so the refused read is seen to clear path.
    info = kestro_source_info{"stale", 1, 1};
    EXPECT_EQ(kestro_document_source_at(document, 2, &info), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(info.path, nullptr) << "a refused read clears its out record";
    EXPECT_EQ(kestro_document_source_at(document, 0, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_source_at(nullptr, 0, &info), KESTRO_STATUS_INVALID_ARGUMENT);
}

TEST_F(DocumentSources, AddingWithoutAnOutIndexStillAppends) {
    const kestro_source_info info{"/a.png", 10, 10};
    ASSERT_EQ(kestro_document_add_source(document, &info, nullptr), KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_document_source_count(document), 1u);
}

TEST_F(DocumentSources, RefusesBadDescriptorsAndAddsNothing) {
    const struct {
        const char *what;
        kestro_source_info info;
    } cases[] = {
        {"null path", {nullptr, 10, 10}},
        {"empty path", {"", 10, 10}},
        {"zero width", {"/a.png", 0, 10}},
        {"zero height", {"/a.png", 10, 0}},
    };
    for (const auto &c : cases) {
        // A refused add must leave the 77 in the out index unwritten.
        size_t index = 77;
        EXPECT_EQ(kestro_document_add_source(document, &c.info, &index), KESTRO_STATUS_INVALID_ARGUMENT)
            << c.what;
        EXPECT_EQ(index, 77u) << c.what;
    }
    const kestro_source_info good{"/a.png", 10, 10};
    EXPECT_EQ(kestro_document_add_source(nullptr, &good, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_add_source(document, nullptr, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_source_count(document), 0u);
    // No refused add allocated the source array.
    EXPECT_EQ(document->sources, nullptr);
}

TEST_F(DocumentSources, CapacityGrowsFourEightSixteen) {
    std::vector<size_t> capacities;
    // Capacity after each add: 4 for counts 1 to 4, 8 at 5, 16 at 9, 32 at 17.
    for (int i = 0; i < 17; ++i) {
        const std::string path = "/img" + std::to_string(i) + ".png";
        ASSERT_EQ(add(path.c_str(), 100, 100), static_cast<size_t>(i));
        capacities.push_back(document->source_capacity);
    }
    EXPECT_EQ(capacities[0], 4u);
    EXPECT_EQ(capacities[3], 4u);
    EXPECT_EQ(capacities[4], 8u);
    EXPECT_EQ(capacities[8], 16u);
    EXPECT_EQ(capacities[16], 32u);
    kestro_source_info info{};
    ASSERT_EQ(kestro_document_source_at(document, 16, &info), KESTRO_STATUS_OK);
    EXPECT_STREQ(info.path, "/img16.png") << "growing must keep earlier sources intact";
}

TEST_F(DocumentHints, AcceptsTheEdgesOfRowAndStrength) {
    add("/a.png", 100, 50);
    const struct {
        uint32_t row;
        uint32_t kind;
        float strength;
    } accepted[] = {
        {1, KESTRO_SPLIT_HINT_SEAM, 0.5f},
        {49, KESTRO_SPLIT_HINT_MANUAL, 1.0f},
        {25, KESTRO_SPLIT_HINT_SUGGESTED, 0.0f},
        {25, KESTRO_SPLIT_HINT_SEAM, 1.0f},
    };
    // Accepted bounds: row 1 to height - 1 (49 for 50 rows), strength 0 to 1 inclusive, and each
    // of the three named kinds.
    for (const auto &c : accepted)
        EXPECT_EQ(kestro_document_add_split_hint(document, 0, c.row, c.kind, c.strength), KESTRO_STATUS_OK)
            << "row " << c.row << " kind " << c.kind << " strength " << c.strength;
    EXPECT_EQ(hint_rows(0), (std::vector<uint32_t>{1, 49, 25, 25})) << "kept unsorted, duplicates included";
    kestro_split_hint hint{};
    ASSERT_EQ(kestro_document_split_hint_at(document, 0, 1, &hint), KESTRO_STATUS_OK);
    EXPECT_EQ(hint.kind, uint32_t{KESTRO_SPLIT_HINT_MANUAL});
    EXPECT_EQ(hint.strength, 1.0f);
}

TEST_F(DocumentHints, RefusesOutOfRangeHintsAndKeepsNone) {
    add("/a.png", 100, 50);
    const struct {
        const char *what;
        size_t source;
        uint32_t row;
        uint32_t kind;
        float strength;
    } refused[] = {
        {"row 0", 0, 0, KESTRO_SPLIT_HINT_SEAM, 0.5f},
        {"row = height", 0, 50, KESTRO_SPLIT_HINT_SEAM, 0.5f},
        {"strength above 1", 0, 10, KESTRO_SPLIT_HINT_MANUAL, 1.0001f},
        {"strength below 0", 0, 10, KESTRO_SPLIT_HINT_MANUAL, -0.0001f},
        {"strength NaN", 0, 10, KESTRO_SPLIT_HINT_MANUAL, std::nanf("")},
        {"kind 3", 0, 10, 3, 0.5f},
        {"source index = count", 1, 10, KESTRO_SPLIT_HINT_SEAM, 0.5f},
    };
    // Each case is refused and none is stored: row 0, row equal to height, strength outside [0, 1]
    // or NaN, kind 3, and a source index equal to the count.
    for (const auto &c : refused)
        EXPECT_EQ(kestro_document_add_split_hint(document, c.source, c.row, c.kind, c.strength),
                  KESTRO_STATUS_INVALID_ARGUMENT)
            << c.what;
    EXPECT_EQ(kestro_document_add_split_hint(nullptr, 0, 10, 0, 0.5f), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_split_hint_count(document, 0), 0u);
    // Refused hints never created the hint array.
    EXPECT_EQ(document->sources[0].split_hints, nullptr);
}

TEST_F(DocumentHints, CountAndReadRefuseBadIndices) {
    add("/a.png", 100, 50);
    ASSERT_EQ(kestro_document_add_split_hint(document, 0, 10, KESTRO_SPLIT_HINT_SEAM, 0.6f),
              KESTRO_STATUS_OK);
    // A source index past the count gives a count of 0 rather than an error.
    EXPECT_EQ(kestro_document_split_hint_count(document, 1), 0u);
    EXPECT_EQ(kestro_document_split_hint_count(nullptr, 0), 0u);
    // Every field is preset non-zero, so the clearing of row on a refused read is visible.
    kestro_split_hint hint{99, 0.9f, 2};
    EXPECT_EQ(kestro_document_split_hint_at(document, 0, 1, &hint), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(hint.row, 0u) << "a refused read clears its out record";
    EXPECT_EQ(kestro_document_split_hint_at(document, 1, 0, &hint), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_split_hint_at(document, 0, 0, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_split_hint_at(nullptr, 0, 0, &hint), KESTRO_STATUS_INVALID_ARGUMENT);
}

TEST_F(DocumentHints, HintArrayGrowsByTheSameRule) {
    add("/a.png", 100, 5000);
    std::vector<size_t> capacities;
    for (uint32_t row = 1; row <= 9; ++row) {
        ASSERT_EQ(kestro_document_add_split_hint(document, 0, row, KESTRO_SPLIT_HINT_SEAM, 0.6f),
                  KESTRO_STATUS_OK);
        capacities.push_back(document->sources[0].split_hint_capacity);
    }
    // Same rule as for sources: 4 for the first four hints, 8 from the fifth, 16 at the ninth.
    EXPECT_EQ(capacities, (std::vector<size_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
}

TEST_F(DocumentHints, RemovingKeepsTheOthersInOrder) {
    add("/a.png", 100, 50);
    for (uint32_t row : {10u, 20u, 30u})
        ASSERT_EQ(kestro_document_add_split_hint(document, 0, row, KESTRO_SPLIT_HINT_MANUAL, 1.0f),
                  KESTRO_STATUS_OK);
    // Index 3 is one past the three hints, and source 1 does not exist.
    EXPECT_EQ(kestro_document_remove_split_hint(document, 0, 3), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_remove_split_hint(document, 1, 0), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_remove_split_hint(nullptr, 0, 0), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(hint_rows(0), (std::vector<uint32_t>{10, 20, 30}));

    // Removing index 0 shifts 20 and 30 down one place rather than swapping the last one in.
    ASSERT_EQ(kestro_document_remove_split_hint(document, 0, 0), KESTRO_STATUS_OK);
    EXPECT_EQ(hint_rows(0), (std::vector<uint32_t>{20, 30}));
    EXPECT_EQ(document->sources[0].split_hint_capacity, 4u) << "removing never shrinks the array";
    ASSERT_EQ(kestro_document_remove_split_hint(document, 0, 1), KESTRO_STATUS_OK);
    EXPECT_EQ(hint_rows(0), (std::vector<uint32_t>{20}));
}

TEST(GrowArray, FollowsTheGrowthPolicy) {
    const struct {
        size_t capacity;
        size_t needed;
        size_t expected;
    } cases[] = {
        {0, 1, 4}, {0, 4, 4},  {0, 5, 8},   {4, 5, 8},     {8, 9, 16},
        {3, 4, 6}, {3, 7, 12}, {0, 17, 32}, {5, 100, 160},
    };
    // From capacity 0 the array starts at 4 elements, otherwise capacity doubles until it covers
    // needed: 3 to 6 to 12 for 7, and 5 to 10, 20, 40, 80, 160 for 100.
    for (const auto &c : cases) {
        void *array = nullptr;
        size_t capacity = c.capacity;
        ASSERT_EQ(kestro_grow_array(&array, 1, c.needed, &capacity), KESTRO_STATUS_OK);
        EXPECT_EQ(capacity, c.expected) << "from " << c.capacity << " for " << c.needed;
        EXPECT_NE(array, nullptr);
        std::free(array);
    }
}

TEST(GrowArray, KeepsTheArrayWhenNothingIsNeeded) {
    void *array = std::malloc(8);
    void *const before = array;
    size_t capacity = 8;
    // needed of 8 and then of 0 both fit in capacity 8, so neither call reallocates: same pointer,
    // same capacity.
    EXPECT_EQ(kestro_grow_array(&array, 1, 8, &capacity), KESTRO_STATUS_OK);
    EXPECT_EQ(kestro_grow_array(&array, 1, 0, &capacity), KESTRO_STATUS_OK);
    EXPECT_EQ(array, before);
    EXPECT_EQ(capacity, 8u);
    std::free(array);
}

TEST(GrowArray, RefusesMissingArguments) {
    void *array = nullptr;
    size_t capacity = 0;
    // Zero element size, a null array pointer and a null capacity pointer are each refused,
    // touching neither array nor capacity.
    EXPECT_EQ(kestro_grow_array(&array, 0, 4, &capacity), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_grow_array(nullptr, 1, 4, &capacity), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_grow_array(&array, 1, 4, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(capacity, 0u);
}

// Only the highest bit of size_t, 2^63 when size_t has 64 bits.
constexpr size_t kTopBit = ~(SIZE_MAX >> 1);

TEST(GrowArray, ByteSizeOverflowIsTooLargeBeforeAnyAllocation) {
    const struct {
        size_t element_size;
        size_t capacity;
        size_t needed;
    } cases[] = {
        {SIZE_MAX / 2, 0, 3},                     // four elements of half the address space
        {16, 0, SIZE_MAX / 16 + 1},               // one element more than fits
        {2, kTopBit | (kTopBit >> 1), SIZE_MAX},  // past the last doubling: the exact count, still too big
    };
    // Elements times element_size must fit in size_t before any allocation; in the first case
    // capacity would go from 0 to 4, and 4 x (SIZE_MAX / 2) exceeds SIZE_MAX.
    for (const auto &c : cases) {
        void *array = nullptr;
        size_t capacity = c.capacity;
        EXPECT_EQ(kestro_grow_array(&array, c.element_size, c.needed, &capacity), KESTRO_STATUS_TOO_LARGE)
            << "element size " << c.element_size << ", needed " << c.needed;
        // TOO_LARGE leaves array null and capacity as given.
        EXPECT_EQ(array, nullptr) << "nothing may be allocated";
        EXPECT_EQ(capacity, c.capacity);
    }
}

// True when the build defines __SANITIZE_ADDRESS__, as GCC does under AddressSanitizer, whose
// allocator aborts on huge requests instead of returning null.
bool allocator_aborts_on_huge_requests() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST(GrowArray, FailedReallocationLeavesArrayAndCapacity) {
    if (allocator_aborts_on_huge_requests())
        GTEST_SKIP() << "the sanitizer allocator aborts instead of failing";
    // Element size is 1, so bytes equal elements; the shifts by 62 assume a 64-bit size_t, where
    // each request is too big for the allocator and the call reports OUT_OF_MEMORY.
    const struct {
        size_t capacity;
        size_t needed;
    } cases[] = {
        {16, (size_t{1} << 62) + 1},           // doubles up to 2^63 bytes
        {kTopBit >> 1, kTopBit + 1},           // doubles once, then takes the exact count
        {kTopBit | (kTopBit >> 1), SIZE_MAX},  // cannot double at all: the exact count
    };
    for (const auto &c : cases) {
        // A real 16-byte block, so the test can see the failed reallocation leave the pointer
        // unchanged and still free it.
        void *array = std::malloc(16);
        void *const before = array;
        size_t capacity = c.capacity;
        EXPECT_EQ(kestro_grow_array(&array, 1, c.needed, &capacity), KESTRO_STATUS_OUT_OF_MEMORY)
            << "from " << c.capacity << " for " << c.needed;
        EXPECT_EQ(array, before);
        EXPECT_EQ(capacity, c.capacity);
        std::free(array);
    }
}

}  // namespace

namespace {

using DocumentCrop = DocumentFixture;
using DocumentBlackOut = DocumentFixture;

// Crop fields as a vector in left, top, right, bottom order, so EXPECT_EQ compares and prints all
// four at once.
std::vector<uint32_t> edges(const kestro_crop &crop) {
    return {crop.left, crop.top, crop.right, crop.bottom};
}

// Rectangle fields as a vector in x, y, width, height order.
std::vector<uint32_t> sides(const kestro_black_out &area) {
    return {area.x, area.y, area.width, area.height};
}

}  // namespace

TEST_F(DocumentCrop, KeepsAtLeastOneRowAndOneColumn) {
    const size_t index = add("/a.png", 300, 200);
    // A crop is accepted only if left + right is below the width and top + bottom below the
    // height, summed without 32-bit wrap: 2 + UINT32_MAX would wrap to 1 and still be refused.
    const struct {
        const char *what;
        kestro_crop crop;
        kestro_status expected;
    } cases[] = {
        {"none", {0, 0, 0, 0}, KESTRO_STATUS_OK},
        {"every edge", {10, 20, 30, 40}, KESTRO_STATUS_OK},
        {"all but the last column", {150, 0, 149, 0}, KESTRO_STATUS_OK},
        {"all but the last row", {0, 199, 0, 0}, KESTRO_STATUS_OK},
        {"every column", {150, 0, 150, 0}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"every row from the bottom", {0, 0, 0, 200}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"more than the width from the left", {301, 0, 0, 0}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"edges whose sum wraps", {2, 0, UINT32_MAX, 0}, KESTRO_STATUS_INVALID_ARGUMENT},
        {"rows whose sum wraps", {0, UINT32_MAX, 0, 2}, KESTRO_STATUS_INVALID_ARGUMENT},
    };
    for (const auto &c : cases) {
        // Each case starts from crop {1, 2, 3, 4}, so a refused call is seen to keep it.
        ASSERT_EQ(kestro_document_set_crop(document, index, kestro_crop{1, 2, 3, 4}), KESTRO_STATUS_OK);
        EXPECT_EQ(kestro_document_set_crop(document, index, c.crop), c.expected) << c.what;
        kestro_crop now{};
        ASSERT_EQ(kestro_document_crop(document, index, &now), KESTRO_STATUS_OK);
        const kestro_crop wanted = c.expected == KESTRO_STATUS_OK ? c.crop : kestro_crop{1, 2, 3, 4};
        EXPECT_EQ(edges(now), edges(wanted)) << c.what << ": a refused crop changes nothing";
        const kestro_source &source = document->sources[index];
        // The cropped size is the image size minus both opposite edges, e.g. 300 - 10 - 30 = 260
        // columns for "every edge".
        EXPECT_EQ(kestro_source_crop_width(&source), 300 - wanted.left - wanted.right) << c.what;
        EXPECT_EQ(kestro_source_crop_height(&source), 200 - wanted.top - wanted.bottom) << c.what;
    }
    EXPECT_EQ(kestro_document_set_crop(document, 1, kestro_crop{}), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_set_crop(nullptr, 0, kestro_crop{}), KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_crop out{9, 9, 9, 9};
    // Index 1 is past the only source.
    EXPECT_EQ(kestro_document_crop(document, 1, &out), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(edges(out), edges(kestro_crop{})) << "the out-parameter is cleared first";
}

TEST_F(DocumentCrop, ApplyingToASizeCropsEveryImageOfThatSizeOnly) {
    add("/phone-1.png", 1170, 2532);
    add("/desktop.png", 1920, 1080);
    add("/phone-2.png", 1170, 2532);
    add("/phone-wide.png", 2532, 1170);
    const kestro_crop bar{0, 141, 0, 0};
    // Only sources of exactly 1170 x 2532 are cropped; the 2532 x 1170 source, the same size
    // turned, is not.
    ASSERT_EQ(kestro_document_apply_crop_to_size(document, 1170, 2532, bar), KESTRO_STATUS_OK);
    const std::vector<std::vector<uint32_t>> expected{edges(bar), edges({}), edges(bar), edges({})};
    for (size_t i = 0; i < expected.size(); ++i) {
        kestro_crop crop{};
        ASSERT_EQ(kestro_document_crop(document, i, &crop), KESTRO_STATUS_OK);
        EXPECT_EQ(edges(crop), expected[i]) << "image " << i;
    }
    // A top edge of 2532 leaves no rows, so the call is refused and none of the matching images
    // changes.
    EXPECT_EQ(kestro_document_apply_crop_to_size(document, 1170, 2532, kestro_crop{0, 2532, 0, 0}),
              KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_crop kept{};
    ASSERT_EQ(kestro_document_crop(document, 2, &kept), KESTRO_STATUS_OK);
    EXPECT_EQ(edges(kept), edges(bar)) << "a crop that leaves nothing changes no image";
    // No source is 800 x 600, so the result is NOT_FOUND rather than OK.
    EXPECT_EQ(kestro_document_apply_crop_to_size(document, 800, 600, bar), KESTRO_STATUS_NOT_FOUND);
}

TEST_F(DocumentBlackOut, RectanglesAreClippedToTheImageAndKeptInOrder) {
    const size_t index = add("/chat.png", 400, 300);
    // A rectangle whose origin lies inside the image is kept with width and height cut at the
    // right and bottom edges: x 390 with width 50 on a 400-wide image keeps 10, and height
    // UINT32_MAX from y 250 keeps 50 without wrapping; an origin on or past an edge, or a zero
    // size, is refused.
    const struct {
        const char *what;
        kestro_black_out area;
        kestro_status expected;
        kestro_black_out stored;
    } cases[] = {
        {"inside", {10, 20, 30, 40}, KESTRO_STATUS_OK, {10, 20, 30, 40}},
        {"over the right edge", {390, 0, 50, 10}, KESTRO_STATUS_OK, {390, 0, 10, 10}},
        {"over the bottom edge", {0, 250, 5, UINT32_MAX}, KESTRO_STATUS_OK, {0, 250, 5, 50}},
        {"the last pixel", {399, 299, 1, 1}, KESTRO_STATUS_OK, {399, 299, 1, 1}},
        {"right of the image", {400, 0, 5, 5}, KESTRO_STATUS_INVALID_ARGUMENT, {}},
        {"below the image", {0, 300, 5, 5}, KESTRO_STATUS_INVALID_ARGUMENT, {}},
        {"no width", {5, 5, 0, 5}, KESTRO_STATUS_INVALID_ARGUMENT, {}},
        {"no height", {5, 5, 5, 0}, KESTRO_STATUS_INVALID_ARGUMENT, {}},
    };
    std::vector<std::vector<uint32_t>> expected;
    for (const auto &c : cases) {
        EXPECT_EQ(kestro_document_add_black_out(document, index, c.area), c.expected) << c.what;
        // Only accepted rectangles, in the order added, as clipped.
        if (c.expected == KESTRO_STATUS_OK) expected.push_back(sides(c.stored));
    }
    // Reads every stored rectangle back through the count and at calls.
    const auto stored = [&] {
        std::vector<std::vector<uint32_t>> out;
        for (size_t k = 0; k < kestro_document_black_out_count(document, index); ++k) {
            kestro_black_out area{};
            EXPECT_EQ(kestro_document_black_out_at(document, index, k, &area), KESTRO_STATUS_OK);
            out.push_back(sides(area));
        }
        return out;
    };
    EXPECT_EQ(stored(), expected);
    // Removes the second stored rectangle, the one clipped at the right edge.
    ASSERT_EQ(kestro_document_remove_black_out(document, index, 1), KESTRO_STATUS_OK);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(stored(), expected) << "removing one keeps the others in order";
    // Three rectangles remain, so index 3 is out of range.
    EXPECT_EQ(kestro_document_remove_black_out(document, index, 3), KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_black_out out{1, 1, 1, 1};
    EXPECT_EQ(kestro_document_black_out_at(document, index, 3, &out), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(sides(out), sides({})) << "the out-parameter is cleared first";
    // Source 1 does not exist, and its count is 0 rather than an error.
    EXPECT_EQ(kestro_document_black_out_count(document, 1), 0u);
}

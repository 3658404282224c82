/*
 * Tests the C helpers in kestro.h that drive image import: a queue that gathers dropped file paths
 * between begin and complete, the planner that cuts an image into tiles no larger than the biggest
 * texture, the generation counter and commit check for import jobs, and the progress percentage.
 * The queue tests follow its life from init through add, begin and complete to destroy, watching
 * count, capacity and the collecting flag. Each tiling test calls kestro_texture_plan twice: first
 * with no array to learn the tile count, then with an array of that size to receive the tiles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// An add on an idle queue opens a collection by itself. After complete, the next add starts a
// fresh one, so count is 1 rather than 2.
TEST(ImportQueue, AddOutsideADropStartsANewCollection) {
    kestro_import_queue queue;
    kestro_import_queue_init(&queue);
    ASSERT_EQ(kestro_import_queue_add(&queue, "/a.png"), KESTRO_STATUS_OK);
    EXPECT_TRUE(queue.collecting);
    ASSERT_EQ(kestro_import_queue_complete(&queue), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_import_queue_add(&queue, "/b.png"), KESTRO_STATUS_OK);
    ASSERT_EQ(queue.count, 1u) << "a completed drop's paths must not leak into the next one";
    EXPECT_STREQ(kestro_import_queue_path(&queue, 0), "/b.png");
    // An index at or past count yields null rather than a stale entry.
    EXPECT_EQ(kestro_import_queue_path(&queue, 1), nullptr);
    // Destroy frees the array and resets items and capacity, so a second destroy or a new init
    // finds nothing to free.
    kestro_import_queue_destroy(&queue);
    EXPECT_EQ(queue.items, nullptr);
    EXPECT_EQ(queue.capacity, 0u);
}

// Capacity trace: the first add allocates 8 slots, the ninth add (index 8) finds them full and
// doubles to 16, and the seventeenth (index 16) doubles to 32.
TEST(ImportQueue, GrowsFromEightByDoublingAndKeepsOrder) {
    kestro_import_queue queue;
    kestro_import_queue_init(&queue);
    ASSERT_EQ(kestro_import_queue_begin(&queue), KESTRO_STATUS_OK);
    std::vector<size_t> capacities;
    for (int i = 0; i < 17; ++i) {
        const std::string path = "/img" + std::to_string(i) + ".png";
        ASSERT_EQ(kestro_import_queue_add(&queue, path.c_str()), KESTRO_STATUS_OK);
        capacities.push_back(queue.capacity);
    }
    EXPECT_EQ(capacities.front(), 8u);
    EXPECT_EQ(capacities[8], 16u);
    EXPECT_EQ(capacities.back(), 32u);
    EXPECT_STREQ(kestro_import_queue_path(&queue, 16), "/img16.png");
    // A begin on a queue that is already collecting drops the gathered paths but reuses the
    // allocation.
    ASSERT_EQ(kestro_import_queue_begin(&queue), KESTRO_STATUS_OK);
    EXPECT_EQ(queue.count, 0u);
    EXPECT_EQ(queue.capacity, 32u) << "begin keeps the array";
    kestro_import_queue_destroy(&queue);
}

// The empty path counts as missing, just like null. Destroy and init on a null queue must simply
// return.
TEST(ImportQueue, RefusesMissingArguments) {
    kestro_import_queue queue;
    kestro_import_queue_init(&queue);
    EXPECT_EQ(kestro_import_queue_add(&queue, ""), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_import_queue_add(&queue, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_import_queue_add(nullptr, "/a.png"), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_import_queue_begin(nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_import_queue_complete(nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_import_queue_path(nullptr, 0), nullptr);
    kestro_import_queue_destroy(nullptr);
    kestro_import_queue_init(nullptr);
    // The refused adds left the queue untouched.
    EXPECT_EQ(queue.count, 0u);
}

// Worked numbers: 10000 rows in strips of at most 4096 give 4096 + 4096 = 8192 and a remainder of
// 1808, so three strips. Each strip is the full 1000 wide, since 1000 fits in 4096.
TEST(TexturePlan, CutsFullWidthStripsOfTheMaximumHeight) {
    size_t count = 0;
    // A null array with capacity 0 asks only for the count.
    ASSERT_EQ(kestro_texture_plan(1000, 10000, 4096, nullptr, 0, &count), KESTRO_STATUS_OK);
    ASSERT_EQ(count, 3u);
    kestro_tile_span spans[3] = {};
    ASSERT_EQ(kestro_texture_plan(1000, 10000, 4096, spans, 3, &count), KESTRO_STATUS_OK);
    // Initializers follow the field order {y, height, x, width}.
    const kestro_tile_span expected[3] = {{0, 4096, 0, 1000}, {4096, 4096, 0, 1000}, {8192, 1808, 0, 1000}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spans[i].y, expected[i].y) << "strip " << i;
        EXPECT_EQ(spans[i].height, expected[i].height) << "strip " << i;
        EXPECT_EQ(spans[i].x, expected[i].x) << "strip " << i;
        EXPECT_EQ(spans[i].width, expected[i].width) << "strip " << i;
    }
}

// An image wider than the largest texture is shown too: each strip is cut
// into columns, listed strip by strip and from the left.
TEST(TexturePlan, CutsStripsWiderThanATextureIntoColumns) {
    struct Case {
        uint32_t width, height, max;
        std::vector<kestro_tile_span> expected;  // {y, height, x, width}
    };
    // Trace of the 9000 x 5000 case: the columns are 4096, 4096 and 808 wide and the strips 4096
    // and 904 tall, giving 2 x 3 = 6 tiles in row order. In the last case the second column starts
    // at 2^31 and ends exactly at UINT32_MAX.
    const Case cases[] = {
        {4097, 500, 4096, {{0, 500, 0, 4096}, {0, 500, 4096, 1}}},
        {5000, 2000, 4096, {{0, 2000, 0, 4096}, {0, 2000, 4096, 904}}},
        {9000,
         5000,
         4096,
         {{0, 4096, 0, 4096},
          {0, 4096, 4096, 4096},
          {0, 4096, 8192, 808},
          {4096, 904, 0, 4096},
          {4096, 904, 4096, 4096},
          {4096, 904, 8192, 808}}},
        {8192, 10, 4096, {{0, 10, 0, 4096}, {0, 10, 4096, 4096}}},
        {UINT32_MAX, 1, 1u << 31, {{0, 1, 0, 1u << 31}, {0, 1, 1u << 31, (1u << 31) - 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " max " +
                     std::to_string(c.max));
        size_t count = 0;
        // The counting pass sizes the vector; the second pass must report the same count.
        ASSERT_EQ(kestro_texture_plan(c.width, c.height, c.max, nullptr, 0, &count), KESTRO_STATUS_OK);
        ASSERT_EQ(count, c.expected.size());
        std::vector<kestro_tile_span> spans(count);
        ASSERT_EQ(kestro_texture_plan(c.width, c.height, c.max, spans.data(), count, &count),
                  KESTRO_STATUS_OK);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(spans[i].y, c.expected[i].y) << "tile " << i;
            EXPECT_EQ(spans[i].height, c.expected[i].height) << "tile " << i;
            EXPECT_EQ(spans[i].x, c.expected[i].x) << "tile " << i;
            EXPECT_EQ(spans[i].width, c.expected[i].width) << "tile " << i;
        }
    }
}

// A zero width, height or maximum is invalid, as is a nonzero capacity with no array. An array too
// small for the tiles gives TOO_LARGE instead. A 4096 square with a maximum of 4096 fits in
// exactly one tile.
TEST(TexturePlan, RefusesWhatCannotBeShown) {
    struct Case {
        uint32_t width, height, max;
        kestro_tile_span *spans;
        size_t capacity;
        kestro_status expected;
    };
    kestro_tile_span one[1];
    const Case cases[] = {
        {0, 100, 4096, nullptr, 0, KESTRO_STATUS_INVALID_ARGUMENT},
        {100, 0, 4096, nullptr, 0, KESTRO_STATUS_INVALID_ARGUMENT},
        {100, 100, 0, nullptr, 0, KESTRO_STATUS_INVALID_ARGUMENT},
        {100, 100, 4096, nullptr, 5, KESTRO_STATUS_INVALID_ARGUMENT},  // capacity without an array
        {100, 9000, 4096, one, 1, KESTRO_STATUS_TOO_LARGE},            // array too small
        {5000, 100, 4096, one, 1, KESTRO_STATUS_TOO_LARGE},            // two columns, room for one
        {4096, 4096, 4096, one, 1, KESTRO_STATUS_OK},
    };
    for (const Case &c : cases) {
        size_t count = 99;
        EXPECT_EQ(kestro_texture_plan(c.width, c.height, c.max, c.spans, c.capacity, &count), c.expected)
            << c.width << "x" << c.height << " max " << c.max;
    }
    // A null count pointer is refused even when every other argument is valid.
    EXPECT_EQ(kestro_texture_plan(10, 10, 10, nullptr, 0, nullptr), KESTRO_STATUS_INVALID_ARGUMENT);
}

// Next adds one and wraps UINT64_MAX to 1, so 0 is never produced. A result commits only when both
// generations match and the job was not canceled; generation 0 never commits, even when the two
// match.
TEST(ImportGeneration, SkipsZeroAndCommitsOnlyCurrentUncanceledJobs) {
    EXPECT_EQ(kestro_import_generation_next(1), 2u);
    EXPECT_EQ(kestro_import_generation_next(UINT64_MAX), 1u);
    EXPECT_TRUE(kestro_import_result_should_commit(3, 3, false));
    EXPECT_FALSE(kestro_import_result_should_commit(3, 3, true));
    EXPECT_FALSE(kestro_import_result_should_commit(4, 3, false));
    EXPECT_FALSE(kestro_import_result_should_commit(0, 0, false));
}

// The percentage rounds down: 1/3 gives 33 and 2/5 gives 40. A total of 0 gives 0, and done above
// total caps at 100. The near-SIZE_MAX pair expects 99, so done * 100 must not wrap in size_t.
TEST(ImportProgress, CountsImagesFinishedBeforeTheCurrentOne) {
    const struct {
        size_t done, total;
        uint32_t percent;
    } cases[] = {
        {0, 0, 0}, {0, 5, 0}, {2, 5, 40}, {1, 3, 33}, {5, 5, 100}, {9, 5, 100}, {SIZE_MAX - 1, SIZE_MAX, 99}};
    for (const auto &c : cases)
        EXPECT_EQ(kestro_progress_percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

}  // namespace

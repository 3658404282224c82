// The band queue between a decode thread and the main thread: how many bands
// it holds before its decoder waits, the order it hands them over in, a
// cancel that frees a decoder waiting for room, and a helper waiting for bands.
#include <gtest/gtest.h>

#include <vector>

#include "import_bands.h"

namespace {

app_import_band band_at(uint32_t first_row) {
    return app_import_band{SDL_CreateSurface(1, 1, SDL_PIXELFORMAT_ABGR8888), first_row, 1};
}

struct BlockedPush {
    app_band_queue *queue;
    bool taken;
};

int SDLCALL push_one_more(void *data) {
    auto *push = static_cast<BlockedPush *>(data);
    push->taken = app_band_queue_push(push->queue, band_at(999));
    return 0;
}

TEST(ImportBands, AQueueHoldsItsLimitInOrderAndACancelFreesTheDecoderWaitingBeyondIt) {
    const struct {
        size_t requested;
        size_t held;  // bands pushed without waiting
    } cases[] = {
        {0, APP_IMPORT_BANDS_WAITING},  // never fewer than a long image's bands in flight
        {5, 5},                         // a phone screenshot's bands, all at once
        {APP_IMPORT_BAND_SLOTS, APP_IMPORT_BAND_SLOTS},
        {1000, APP_IMPORT_BAND_SLOTS},  // never more than there are slots
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("hold " + std::to_string(c.requested));
        app_band_queue *queue = app_band_queue_create();
        ASSERT_NE(queue, nullptr);
        app_band_queue_hold(queue, c.requested);
        // Each push would wait for good if the queue held fewer.
        for (uint32_t i = 0; i < c.held; ++i)
            ASSERT_TRUE(app_band_queue_push(queue, band_at(i * 512)));

        // One more waits for room until the queue is canceled, then is refused.
        BlockedPush push{queue, true};
        SDL_Thread *thread = SDL_CreateThread(push_one_more, "blocked-push", &push);
        ASSERT_NE(thread, nullptr);
        app_band_queue_cancel(queue);
        SDL_WaitThread(thread, nullptr);
        EXPECT_FALSE(push.taken) << "a band beyond the limit was taken";

        std::vector<uint32_t> rows;
        app_import_band band{};
        while (app_band_queue_pop(queue, &band)) {
            rows.push_back(band.first_row);
            SDL_DestroySurface(band.pixels);
        }
        ASSERT_EQ(rows.size(), c.held);
        for (uint32_t i = 0; i < c.held; ++i)
            EXPECT_EQ(rows[i], i * 512) << "bands came out of order";
        app_band_queue_destroy(queue);
    }
}

struct Consumer {
    app_band_queue *queue;
    std::vector<uint32_t> rows;
};

int SDLCALL take_until_done(void *data) {
    auto *consumer = static_cast<Consumer *>(data);
    app_import_band band{};
    while (app_band_queue_wait_pop(consumer->queue, &band)) {
        consumer->rows.push_back(band.first_row);
        SDL_DestroySurface(band.pixels);
    }
    return 0;
}

}  // namespace

// The helper's side: it waits for each band, takes them all in order, and
// returns once the decoder says no more will come; a cancel wakes it at once.
TEST(ImportBands, AWaitingConsumerTakesEveryBandInOrderUntilTheProducerFinishesOrACancel) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "canceled" : "finished");
        app_band_queue *queue = app_band_queue_create();
        ASSERT_NE(queue, nullptr);
        Consumer consumer{queue, {}};
        SDL_Thread *thread = SDL_CreateThread(take_until_done, "waiting-consumer", &consumer);
        ASSERT_NE(thread, nullptr);
        constexpr uint32_t kBands = 3 * APP_IMPORT_BANDS_WAITING;  // more than the queue holds at once
        for (uint32_t i = 0; i < (cancel ? 0 : kBands); ++i)
            ASSERT_TRUE(app_band_queue_push(queue, band_at(i * 512)));
        if (cancel) {
            app_band_queue_cancel(queue);
        } else {
            app_band_queue_finish(queue);
        }
        SDL_WaitThread(thread, nullptr);  // hangs if neither wakes the consumer
        ASSERT_EQ(consumer.rows.size(), cancel ? 0u : size_t{kBands});
        for (uint32_t i = 0; i < consumer.rows.size(); ++i)
            EXPECT_EQ(consumer.rows[i], i * 512) << "bands came out of order";
        app_band_queue_destroy(queue);
    }
}

// Every band handed over wakes the main loop, which otherwise would take the
// bands only at its next turn; so does a decoder about to wait for room.
TEST(ImportBands, EveryBandAndADecoderAboutToWaitForRoomWakeTheMainLoop) {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
    const Uint32 wake = SDL_RegisterEvents(1);
    ASSERT_NE(wake, 0u);
    SDL_FlushEvent(wake);
    app_band_queue *queue = app_band_queue_create();
    ASSERT_NE(queue, nullptr);
    queue->wake_event = wake;
    for (uint32_t i = 0; i < APP_IMPORT_BANDS_WAITING; ++i) {
        ASSERT_TRUE(app_band_queue_push(queue, band_at(i * 512)));
        SDL_PumpEvents();
        EXPECT_TRUE(SDL_HasEvent(wake)) << "band " << i << " woke nothing";
        SDL_FlushEvent(wake);
    }

    BlockedPush push{queue, false};
    SDL_Thread *thread = SDL_CreateThread(push_one_more, "waiting-push", &push);
    ASSERT_NE(thread, nullptr);
    SDL_Event event{};
    EXPECT_TRUE(SDL_WaitEventTimeout(&event, 5000) && event.type == wake)
        << "the waiting decoder woke nothing";
    // The main loop takes a band, and the decoder goes on.
    app_import_band band{};
    ASSERT_TRUE(app_band_queue_pop(queue, &band));
    SDL_DestroySurface(band.pixels);
    SDL_WaitThread(thread, nullptr);
    EXPECT_TRUE(push.taken);
    app_band_queue_destroy(queue);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The strip the main thread offers holds rows 100 to 149; a band is written
// into it only when every one of its rows is there.
TEST(ImportBands, TheOfferedStripServesExactlyTheBandsWhoseRowsItHolds) {
    app_band_queue *queue = app_band_queue_create();
    ASSERT_NE(queue, nullptr);
    app_strip_destination found{};
    EXPECT_FALSE(app_band_queue_destination(queue, 0, 1, &found)) << "nothing is offered yet";
    uint8_t pixels[4 * 150]{};
    app_band_queue_offer(queue, app_strip_destination{pixels, 4, 100, 50});
    const struct {
        uint32_t first_row, rows;
        bool served;
    } cases[] = {
        {100, 50, true}, {100, 1, true},  {149, 1, true},           {120, 30, true},
        {99, 1, false},  {99, 2, false},  {120, 31, false},         {150, 1, false},
        {149, 2, false}, {200, 1, false}, {100, UINT32_MAX, false}, {149, UINT32_MAX, false},
    };
    for (const auto &c : cases) {
        const bool served = app_band_queue_destination(queue, c.first_row, c.rows, &found);
        EXPECT_EQ(served, c.served) << "rows " << c.first_row << " + " << c.rows;
        EXPECT_EQ(found.pixels, c.served ? pixels : nullptr) << "rows " << c.first_row << " + " << c.rows;
    }
    // A new offer replaces the one before.
    app_band_queue_offer(queue, app_strip_destination{pixels + 4 * 50, 4, 150, 100});
    EXPECT_FALSE(app_band_queue_destination(queue, 100, 1, &found));
    ASSERT_TRUE(app_band_queue_destination(queue, 150, 100, &found));
    EXPECT_EQ(found.first_row, 150u);
    app_band_queue_destroy(queue);
}

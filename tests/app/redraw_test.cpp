// When the loop draws. A turn draws only when the picture can have changed,
// and the window then always shows exactly what the record describes; a
// result whose event was lost is still handled while the loop waits.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output_document.h"

namespace {

// No frame contains this colour: a capture still filled with it means the turn drew nothing.
constexpr Rgba kUndrawn{255, 0, 255, 255};
constexpr Rgba kTooltipFill{255, 248, 240, 255};
constexpr Rgba kImportProgressLine{0, 122, 255, 255};
constexpr Rgba kInk{30, 30, 30, 255};
constexpr Rgba kPaper{255, 255, 255, 255};
constexpr int kWidth = 1440;
constexpr int kHeight = 900;

// Drops events of one type, as a full or failing event queue would.
bool SDLCALL drop_event_type(void *userdata, SDL_Event *event) {
    return event->type != *static_cast<Uint32 *>(userdata);
}

// Loses every event of one type while it lives.
class LostEvents {
  public:
    explicit LostEvents(Uint32 type) : type_(type) { SDL_SetEventFilter(drop_event_type, &type_); }
    ~LostEvents() { SDL_SetEventFilter(nullptr, nullptr); }
    LostEvents(const LostEvents &) = delete;
    LostEvents &operator=(const LostEvents &) = delete;

  private:
    Uint32 type_;
};

// Wakes a waiting loop after a few seconds, with an event of its own type, and
// remembers that it had to. A loop that handles its lost results by itself
// never needs it.
class Watchdog {
  public:
    Watchdog() : type_(SDL_RegisterEvents(1)), timer_(SDL_AddTimer(kDelayMs, wake, this)) {}
    ~Watchdog() {
        SDL_RemoveTimer(timer_);
        SDL_FlushEvent(type_);
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
    bool had_to_wake() { return SDL_GetAtomicInt(&woke_) != 0; }

  private:
    static constexpr Uint32 kDelayMs = 5000;
    static Uint32 SDLCALL wake(void *userdata, SDL_TimerID, Uint32) {
        auto *self = static_cast<Watchdog *>(userdata);
        SDL_SetAtomicInt(&self->woke_, 1);
        SDL_Event event{};
        event.type = self->type_;
        SDL_PushEvent(&event);
        return 0;
    }
    Uint32 type_;
    SDL_TimerID timer_;
    SDL_AtomicInt woke_{};
};

// An update check that answers after a moment with a failure, so that the
// main thread is already waiting when the result comes.
kestro_status slow_failing_transport(void *, const char *, const char *, char *, size_t, uint32_t *) {
    SDL_Delay(50);
    return KESTRO_STATUS_IO_ERROR;
}

int SDLCALL run_slow_failing_check(void *job) {
    return app_update_run(static_cast<app_update_job *>(job), slow_failing_transport, nullptr);
}

// A file dialog closed without a choice a moment after it opened, on a thread
// of its own as real dialogs answer.
int SDLCALL choose_nothing_after_a_moment(void *record) {
    SDL_Delay(50);
    const char *const nothing_chosen[] = {nullptr};
    app_dialog_callback(record, nothing_chosen, -1);
    return 0;
}

// A text-like capture: dark lines on white.
Rgba text_rows(uint32_t x, uint32_t y) {
    return y % 24 >= 5 && y % 24 < 19 && x >= 40 && x % 9 < 5 ? kInk : kPaper;
}

SDL_Event event_of(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

class Redraw : public AppFixture {
  protected:
    void TearDown() override {
        SDL_DestroySurface(screen_);
        AppFixture::TearDown();
    }

    // One loop turn. True when it drew a frame, which is then what the window shows.
    bool turn_draws() {
        SDL_Surface *drawn = capture([this] { turn(); }, kUndrawn);
        if (drawn == nullptr) {
            ADD_FAILURE() << "the turn could not be captured: " << SDL_GetError();
            return false;
        }
        if (pixel_of(drawn, 0, 0) == kUndrawn) {
            SDL_DestroySurface(drawn);
            return false;
        }
        SDL_DestroySurface(screen_);
        screen_ = drawn;
        return true;
    }

    // Turns until one draws nothing, so that a case starts from a window at rest.
    void settle() {
        for (int turns = 0; turn_draws(); ++turns)
            ASSERT_LT(turns, 5) << "the window never comes to rest";
    }

    // Whether the window shows the picture the record describes now.
    ::testing::AssertionResult shows_current_picture() {
        if (screen_ == nullptr) return ::testing::AssertionFailure() << "no frame was ever drawn";
        SDL_Surface *current = render_frame();
        if (current == nullptr) return ::testing::AssertionFailure() << "no frame: " << SDL_GetError();
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        if (current->w != screen_->w || current->h != screen_->h) {
            result = ::testing::AssertionFailure()
                     << "the window shows a " << screen_->w << " x " << screen_->h
                     << " frame, the picture is " << current->w << " x " << current->h;
        }
        for (int y = 0; result && y < current->h; ++y) {
            for (int x = 0; x < current->w; ++x) {
                if (pixel_of(screen_, x, y) == pixel_of(current, x, y)) continue;
                result = ::testing::AssertionFailure()
                         << "stale at (" << x << ", " << y << "): the window shows "
                         << pixel_of(screen_, x, y) << ", the picture has " << pixel_of(current, x, y);
                break;
            }
        }
        SDL_DestroySurface(current);
        return result;
    }

    Rgba on_screen(int x, int y) { return screen_ != nullptr ? pixel_of(screen_, x, y) : Rgba{}; }

    // The share of the width the import progress line along the bottom of the window covers, in percent.
    int progress_line_percent() {
        int length = 0;
        while (length < kWidth && on_screen(length, kHeight - 2) == kImportProgressLine)
            ++length;
        return (length * 100 + kWidth / 2) / kWidth;
    }

    // One 1000 x 5000 capture in the preview: four pages, so the page strip has handles.
    void show_long_capture() {
        const std::string path = temp_dir() + "/long.png";
        write_png(path, 1000, 5000, text_rows);
        import_file(app, path);
        build_layout(app);
        ASSERT_GE(app->workspace.layout.page_count, 3u);
    }

    // The first page-break handle as the last frame drew it.
    SDL_FRect first_handle() const {
        const float pane_x = float(kWidth) * app->view.divider_ratio + 3;
        const kestro_page_strip strip = kestro_page_strip_geometry(
            pane_x, float(kWidth) - pane_x, float(kHeight) - 80, app->workspace.layout.pages,
            app->workspace.layout.page_count, app->workspace.editor_scroll);
        const float top =
            strip.first_top + kestro_page_strip_page_height(strip, app->workspace.layout.pages[0].height);
        return SDL_FRect{strip.page_x, top, strip.page_width, KESTRO_SPLIT_HANDLE_HEIGHT};
    }

    app_file_dialog_result *open_fake_dialog(Uint32 event_type) {
        app_file_dialog_result *record = app_begin_file_dialog(app, event_type);
        EXPECT_NE(record, nullptr);
        return record;
    }

    SDL_Surface *screen_ = nullptr;
};

TEST_F(Redraw, EveryRoutedEventIsDrawnButAMoveThatLightsUpNothing) {
    struct Case {
        const char *what;
        SDL_Event event;
        bool draws;
    };
    SDL_Event wheel = event_of(SDL_EVENT_MOUSE_WHEEL);
    wheel.wheel.mouse_x = 700;
    wheel.wheel.mouse_y = 400;
    wheel.wheel.y = -1;
    const auto motion_to = [](float x, float y) {
        SDL_Event motion = event_of(SDL_EVENT_MOUSE_MOTION);
        motion.motion.x = x;
        motion.motion.y = y;
        return motion;
    };
    SDL_Event key = event_of(SDL_EVENT_KEY_DOWN);
    key.key.key = SDLK_F5;
    const Case cases[] = {
        {"the window exposed", event_of(SDL_EVENT_WINDOW_EXPOSED), true},
        {"the window resized", event_of(SDL_EVENT_WINDOW_RESIZED), true},
        {"the pixel size changed", event_of(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED), true},
        {"the focus gained", event_of(SDL_EVENT_WINDOW_FOCUS_GAINED), true},
        {"a key without a command", key, true},
        {"a wheel notch", wheel, true},
        {"a move across the empty workspace", motion_to(700, 420), false},
        {"a move within it", motion_to(720, 440), false},
        {"a move onto the Open button", motion_to(80, 20), true},
        {"a move within the Open button", motion_to(90, 30), false},
        {"a move off it", motion_to(200, 300), true},
    };
    ASSERT_TRUE(turn_draws()) << "the first turn draws the first frame";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        SDL_Event event = c.event;
        send(event);
        EXPECT_EQ(turn_draws(), c.draws);
        EXPECT_FALSE(turn_draws()) << "the window does not come to rest again";
        EXPECT_TRUE(shows_current_picture());
    }
}

TEST_F(Redraw, ChangesThatComeWithoutAnEventOfTheirOwnAreDrawn) {
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a status line", [&] { app_set_status(app, "Exporting 2/5"); }},
        {"a status text", [&] { app_set_status_text(app, KESTRO_TEXT_CLEARED); }},
        // The frames a long command draws itself go round the loop; its last status must not.
        {"a frame drawn by a command, then its final status",
         [&] {
             app_render(app);
             app_set_status(app, "PDF exported");
         }},
        {"the result of a dialog whose event was lost",
         [&] {
             app_file_dialog_result *record = open_fake_dialog(app->view.dialog_event);
             settle();
             const LostEvents lost(app->view.dialog_event);
             const char *const nothing_chosen[] = {nullptr};
             app_dialog_callback(record, nothing_chosen, -1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        c.change();
        EXPECT_TRUE(turn_draws());
        EXPECT_TRUE(shows_current_picture());
    }
    EXPECT_FALSE(app->view.dialog_open) << "the lost dialog result was never handled";
}

TEST_F(Redraw, PointerHoverIsDrawnWhenItChangesAndOnlyThen) {
    show_long_capture();
    wheel(1100, 400, -6);  // brings the first page break of the page strip into view
    settle();
    const SDL_FRect handle = first_handle();
    ASSERT_GT(handle.y, APP_TOOLBAR_HEIGHT);
    ASSERT_LT(handle.y + handle.h, float(kHeight) - APP_STATUS_BAR_HEIGHT);
    const float handle_x = handle.x + 40;
    const float divider = float(kWidth) * app->view.divider_ratio;

    struct Step {
        const char *what;
        float x, y;
        bool draws;
    };
    const Step steps[] = {
        // The wheel left the pointer on an image of the page strip, whose control goes when it leaves.
        {"off the strip's image into the sheets pane", 300, 400, true},
        {"across the sheets", 350, 500, false},
        {"onto the Zoom in button's corner", 478, 9, true},
        {"within the button", 500, 40, false},
        {"onto its far corner", 512, 49, false},
        {"just off it", 512.5f, 49, true},
        {"onto the divider's left edge", divider - 3, 400, true},
        {"along the divider to its right edge", divider + 3, 600, false},
        {"just right of the divider", divider + 3.5f, 600, true},
        {"onto the page break's top edge", handle_x, handle.y, true},
        {"along it to its bottom edge", handle_x + 100, handle.y + handle.h, false},
        {"just below it", handle_x + 100, handle.y + handle.h + 0.5f, true},
        {"down the page below", handle_x, handle.y + 60, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        move(step.x, step.y);
        EXPECT_EQ(turn_draws(), step.draws);
        EXPECT_TRUE(shows_current_picture());
    }
}

TEST_F(Redraw, ATooltipAppearsAfterHoveringWithoutFurtherInput) {
    settle();
    // Zoom in spans x 478 to 512; its tooltip hangs below it, centred on 495.
    ASSERT_NE(on_screen(495, 55), kTooltipFill);
    move(495, 29);
    EXPECT_TRUE(turn_draws());
    EXPECT_EQ(on_screen(495, 55), kTooltipFill);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(turn_draws()) << "a tooltip that stays needs no new frames";
    EXPECT_TRUE(shows_current_picture());
}

TEST_F(Redraw, DragsAreDrawnUntilTheyEnd) {
    show_long_capture();
    wheel(1100, 400, -6);
    settle();
    const SDL_FRect handle = first_handle();
    struct Case {
        const char *what;
        float x, y;    // where the drag starts
        float dx, dy;  // and how far it goes
    };
    // The page break first: moving the divider would move the handle.
    const Case cases[] = {
        {"a page break", handle.x + 40, handle.y + handle.h / 2, 0, -60},
        {"the divider", float(kWidth) * app->view.divider_ratio, 400, -80, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        press(c.x, c.y);
        ASSERT_TRUE(app->view.divider_dragging || app->view.split_drag_index != -1)
            << "the press starts no drag";
        EXPECT_TRUE(turn_draws()) << "pressed";
        move(c.x + c.dx / 2, c.y + c.dy / 2);
        EXPECT_TRUE(turn_draws()) << "half way";
        EXPECT_TRUE(shows_current_picture());
        move(c.x + c.dx, c.y + c.dy);
        EXPECT_TRUE(turn_draws()) << "all the way";
        EXPECT_TRUE(turn_draws()) << "held still while dragging";
        EXPECT_TRUE(shows_current_picture());
        release(c.x + c.dx, c.y + c.dy);
        EXPECT_TRUE(turn_draws()) << "dropped";
        EXPECT_TRUE(shows_current_picture());
        EXPECT_FALSE(turn_draws()) << "at rest after the drop";
    }
}

TEST_F(Redraw, AResizedWindowIsDrawnAtItsNewSize) {
    settle();
    ASSERT_TRUE(SDL_SetWindowSize(app->view.window, 1000, 700)) << SDL_GetError();
    SDL_SyncWindow(app->view.window);
    EXPECT_TRUE(turn_draws());
    EXPECT_EQ(on_screen(999, 699), on_screen(5, 699)) << "the status bar spans the new width";
    EXPECT_TRUE(shows_current_picture());
}

// Frames wait for the display's refresh at rest, but not while an import
// runs: each wait would hold the main thread, which takes the decoded bands.
TEST_F(Redraw, FramesDoNotWaitForTheDisplayWhileAnImportRuns) {
    if (!SDL_SetRenderVSync(app->view.renderer, 1))
        GTEST_SKIP() << "this renderer has no vsync: " << SDL_GetError();
    app->view.vsync_at_rest = app->view.vsync_now = true;
    for (const bool importing : {true, false}) {
        SCOPED_TRACE(importing ? "importing" : "at rest");
        app->import.busy = importing;
        app_request_frame(app);
        EXPECT_TRUE(turn_draws());
        int vsync = -1;
        ASSERT_TRUE(SDL_GetRenderVSync(app->view.renderer, &vsync)) << SDL_GetError();
        EXPECT_EQ(vsync, importing ? 0 : 1);
    }
}

TEST_F(Redraw, AnImportsProgressAdvancesOnScreen) {
    const std::string dir = temp_dir();
    path_batch batch{};
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        const std::string path = dir + "/" + name;
        write_png(path, 300, 200, text_rows);
        ASSERT_TRUE(path_batch_append(&batch, path.c_str()));
    }
    // One file at a time: with two decode threads, a file decoded ahead is committed in the same turn as
    // the one before it, and the progress may step over a value.
    app->import.decoders = 1;
    app_import_batch(app, &batch);
    path_batch_destroy(&batch);

    // File k of 3 shows (k - 1) x 100 / 3 percent, truncated, as a line across that share of the width.
    std::vector<int> percents;
    const Uint64 deadline = SDL_GetTicks() + 20000;
    while (app->import.busy && SDL_GetTicks() < deadline) {
        turn_draws();
        ASSERT_TRUE(shows_current_picture()) << app->workspace.status_text;
        if (!app->import.busy) break;
        const int percent = progress_line_percent();
        if (percents.empty() || percents.back() != percent) percents.push_back(percent);
        app_wait_for_next_turn(app);
    }
    ASSERT_FALSE(app->import.busy) << "the import never finished: " << app->workspace.status_text;
    EXPECT_TRUE(shows_current_picture()) << "the summary is on screen";
    ASSERT_GE(percents.size(), 2u);
    EXPECT_EQ(percents[percents.size() - 2], 33);
    EXPECT_EQ(percents.back(), 66);
}

TEST_F(Redraw, AnExportsResultIsDrawnWhetherItsEventArrivedOrWasLost) {
    const std::string dir = temp_dir();
    const std::string source = dir + "/capture.png";
    write_png(source, 500, 700, text_rows);
    import_file(app, source);
    build_layout(app);
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "event lost" : "event posted");
        settle();
        app_file_dialog_result *record = open_fake_dialog(app->view.export_event);
        app->view.export_margin = app->workspace.margin;
        const std::string destination = dir + (lost ? "/lost.pdf" : "/posted.pdf");
        const char *const chosen[] = {destination.c_str(), nullptr};
        {
            std::optional<LostEvents> dropped;
            if (lost) dropped.emplace(app->view.export_event);
            app_export_dialog_callback(record, chosen, 0);
        }
        EXPECT_TRUE(turn_draws());
        EXPECT_TRUE(std::filesystem::exists(destination));
        EXPECT_TRUE(shows_current_picture());
    }
}

TEST_F(Redraw, ALostDialogResultEndsTheWaitingLoopWhenAQuitWaitsForIt) {
    app_file_dialog_result *record = open_fake_dialog(app->view.dialog_event);
    SDL_Event quit = event_of(SDL_EVENT_QUIT);
    send(quit);
    ASSERT_TRUE(app->view.quit_pending);

    const LostEvents lost(app->view.dialog_event);
    Watchdog watchdog;
    SDL_Thread *dialog = SDL_CreateThread(choose_nothing_after_a_moment, "dialog", record);
    ASSERT_NE(dialog, nullptr) << SDL_GetError();
    app_run_loop(app);
    SDL_WaitThread(dialog, nullptr);
    EXPECT_FALSE(app->view.running);
    EXPECT_EQ(app->view.dialog, nullptr);
    EXPECT_FALSE(watchdog.had_to_wake()) << "the loop waited for an event that never came";
}

TEST_F(Redraw, WorkerResultsWhoseEventWasLostAreHandledWhileTheLoopWaits) {
    struct Case {
        const char *what;
        Uint32 event_type;
        std::function<void()> start;
        std::function<bool()> handled;
    };
    const std::string dir = temp_dir();
    const Case cases[] = {
        {"the update check", app->view.update_event,
         [&] {
             app->view.update_check = app_update_job_create(app->view.update_event);
             ASSERT_NE(app->view.update_check, nullptr);
             app->view.update_thread =
                 SDL_CreateThread(run_slow_failing_check, "check", app->view.update_check);
             ASSERT_NE(app->view.update_thread, nullptr) << SDL_GetError();
         },
         [&] { return app->view.update_check == nullptr; }},
        {"an import", app->view.import_event,
         [&] {
             const std::string path = dir + "/one.png";
             write_png(path, 300, 200, text_rows);
             path_batch batch{};
             ASSERT_TRUE(path_batch_append(&batch, path.c_str()));
             app_import_batch(app, &batch);
             path_batch_destroy(&batch);
         },
         [&] { return !app->import.busy && app->workspace.tile_set_count == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        const LostEvents lost(c.event_type);
        Watchdog watchdog;
        c.start();
        // What app_run_loop does, until the result is in.
        while (!c.handled() && !watchdog.had_to_wake()) {
            turn();
            app_wait_for_next_turn(app);
        }
        EXPECT_TRUE(c.handled());
        EXPECT_FALSE(watchdog.had_to_wake()) << "the loop waited for an event that never came";
    }
}

}  // namespace

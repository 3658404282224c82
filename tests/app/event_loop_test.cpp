/*
 * Tests the event loop's handling of everything apart from document edits: file dialog results
 * that arrive by event or whose event was lost, quitting with and without an open dialog, the
 * language picker and its saved setting, panels that swallow input, toolbar availability and hit
 * areas, clearing during an import, drag and drop, the status line and the ways to open the file
 * dialog. The EventLoop fixture builds just enough state by hand, a texture-less tile set or a
 * fake dialog record, for commands that never draw. ScaledEventLoop reruns its tests at display
 * scales 1, 1.5 and 2. Checks on saved settings read the settings file in SDL's preference folder,
 * deleting it first where a test must see what gets written.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "scoped_variable.h"

namespace {

// A missing file reads as an empty string, so a find on it gives npos and the check fails.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The path lies in SDL's per-user preference folder; if SDL cannot give one, the result is the
// relative name alone.
std::string settings_file() {
    char *folder = SDL_GetPrefPath("Tolvane", "Tolvane");
    std::string path = std::string(folder ? folder : "") + "settings.ini";
    SDL_free(folder);
    return path;
}

// Drops events of one type, as a full or failing event queue would.
bool SDLCALL drop_event_type(void *userdata, SDL_Event *event) {
    // SDL keeps an event only when the filter returns true, so every event of the chosen type is
    // dropped.
    return event->type != *static_cast<Uint32 *>(userdata);
}

class EventLoop : public AppFixture {
  protected:
    // A preview needs a tile set and a ready layout; a bare tile set without textures is enough
    // for the commands, which never draw.
    void pretend_preview() {
        // One zeroed tile set with a path and size, plus layout_ready, lets the preview-only
        // commands run with no import behind them.
        app->workspace.tile_sets = static_cast<app_tile_set *>(SDL_calloc(1, sizeof(app_tile_set)));
        app->workspace.tile_set_capacity = 1;
        app->workspace.tile_set_count = 1;
        app->workspace.tile_sets[0].path = SDL_strdup("/tmp/a.png");
        app->workspace.tile_sets[0].width = 1000;
        app->workspace.tile_sets[0].height = 1000;
        app->workspace.layout_ready = true;
    }

    app_file_dialog_result *open_fake_dialog() {
        // The record carries the app's dialog event type and is installed as the current dialog,
        // so the callback posts to it and the handler accepts it.
        auto *record = static_cast<app_file_dialog_result *>(SDL_calloc(1, sizeof(app_file_dialog_result)));
        record->event_type = app->view.dialog_event;
        app->view.dialog = record;
        app->view.dialog_open = true;
        return record;
    }

    void toolbar_click(int32_t action) {
        // Clicks a point offset from the left edge of each toolbar item with that action, the same
        // way at every display scale.
        for (const toolbar_item &item : toolbar_items)
            if (item.action == action) click(item.x + 17, 29);
    }
};

class ScaledEventLoop : public AtDisplayScales<EventLoop> {};
INSTANTIATE_TEST_SUITE_P(AtDisplayScale, ScaledEventLoop, ::testing::Values(1.0f, 1.5f, 2.0f),
                         display_scale_name);

// The filter drops the dialog's event while the callback runs, so the post fails and the state
// stays unposted; the next turn must still find the record and report a cancel.
TEST_F(EventLoop, DialogResultWhoseEventWasLostIsStillHandled) {
    app_file_dialog_result *record = open_fake_dialog();
    Uint32 type = app->view.dialog_event;
    SDL_SetEventFilter(drop_event_type, &type);
    const char *const nothing_chosen[] = {nullptr};
    // A list holding only the terminating null means nothing was chosen.
    app_dialog_callback(record, nothing_chosen, -1);
    SDL_SetEventFilter(nullptr, nullptr);

    ASSERT_EQ(SDL_GetAtomicInt(&record->state), APP_JOB_UNPOSTED);
    turn();
    EXPECT_EQ(app->view.dialog, nullptr);
    EXPECT_FALSE(app->view.dialog_open);
    EXPECT_STREQ(app->workspace.status_text, "Import canceled");
}

TEST_F(EventLoop, DialogResultsMapToTheirStatus) {
    struct Case {
        const char *const *files;
        const char *error;  // what SDL last reported on the dialog's thread
        const char *status;
    };
    const char *const failed_entry[] = {"", nullptr};
    const char *const none[] = {nullptr};
    // A null list is an error and the SDL message picks the status: only the unsupported-driver
    // message yields the install hint; a list whose first entry is empty counts as an error, and
    // an empty list as a cancel.
    const Case cases[] = {
        {nullptr, "zenity exited with 5", "File dialog error"},
        {nullptr, "File dialog driver unsupported (supported values are 'zenity' and 'portal')",
         "No file chooser is available — install zenity or a desktop portal"},
        {failed_entry, "", "File dialog error"},
        {none, "", "Import canceled"}};
    for (const Case &c : cases) {
        app_file_dialog_result *record = open_fake_dialog();
        // The error is set on this thread, standing in for what the dialog's thread would report
        // before calling back.
        SDL_SetError("%s", c.error);
        app_dialog_callback(record, c.files, -1);
        EXPECT_EQ(SDL_GetAtomicInt(&record->state), APP_JOB_POSTED);
        turn();
        EXPECT_STREQ(app->workspace.status_text, c.status);
        EXPECT_EQ(app->view.dialog, nullptr);
    }
}

TEST_F(EventLoop, OpenWithoutAFileChooserSaysSo) {
    // What a system without a desktop portal or zenity gives.
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    app_open_dialog(app);
    const bool answered = turn_until([&] { return !app->view.dialog_open; });
    // The hint is reset before the assert, so a failed wait cannot leave it set for later tests.
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
    ASSERT_TRUE(answered);
    EXPECT_STREQ(app->workspace.status_text,
                 "No file chooser is available — install zenity or a desktop portal");
}

TEST_F(EventLoop, ResultOfAReplacedDialogIsIgnored) {
    app_file_dialog_result *current = open_fake_dialog();
    auto *stale = static_cast<app_file_dialog_result *>(SDL_calloc(1, sizeof(app_file_dialog_result)));
    app_set_status(app, "unchanged");
    // A record that is not the app's current dialog is ignored, leaving the dialog, open flag and
    // status as they were; the test then destroys it itself.
    app_handle_dialog_event(app, stale);
    EXPECT_EQ(app->view.dialog, current);
    EXPECT_TRUE(app->view.dialog_open);
    EXPECT_STREQ(app->workspace.status_text, "unchanged");
    app_file_dialog_result_destroy(stale);
}

TEST_F(EventLoop, QuitWhileADialogShowsWaitsForItsResultAndImportsNothing) {
    app_file_dialog_result *record = open_fake_dialog();
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    // With a dialog showing, quitting only hides the window and marks the quit pending, so the
    // dialog's answer can still arrive.
    send(quit);
    EXPECT_TRUE(app->view.running);
    EXPECT_TRUE(app->view.quit_pending);
    EXPECT_TRUE(SDL_GetWindowFlags(app->view.window) & SDL_WINDOW_HIDDEN);

    key(SDLK_ESCAPE);
    EXPECT_TRUE(app->view.running) << "Escape must not quit while a dialog shows";

    const char *const chosen[] = {"/nonexistent/a.png", nullptr};
    // The answer comes in after the quit request, so the loop ends and the chosen file is never
    // imported.
    app_dialog_callback(record, chosen, -1);
    turn();
    EXPECT_FALSE(app->view.running);
    EXPECT_FALSE(app->import.busy) << "files chosen after a quit request are not imported";
}

TEST_F(EventLoop, QuitWithoutDialogEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    send(quit);
    EXPECT_FALSE(app->view.running);
}

TEST_F(EventLoop, EscapeQuitsAtOnce) {
    key(SDLK_ESCAPE, SDL_KMOD_SHIFT);
    EXPECT_FALSE(app->view.running);
}

TEST_F(EventLoop, OnlyCtrlQClosingOrEscapeInAnEmptyWindowQuit) {
    const struct {
        const char *what;
        bool images;
        bool about_open;
        SDL_Keycode key;
        SDL_Keymod mod;
        bool still_running;
    } cases[] = {
        {"Escape, no images", false, false, SDLK_ESCAPE, SDL_KMOD_NONE, false},
        {"Escape with an image", true, false, SDLK_ESCAPE, SDL_KMOD_NONE, true},
        {"Ctrl+Q with an image", true, false, SDLK_Q, SDL_KMOD_CTRL, false},
        {"Ctrl+Q over the About panel", true, true, SDLK_Q, SDL_KMOD_CTRL, false},
        {"Q alone", true, false, SDLK_Q, SDL_KMOD_NONE, true},
    };
    for (const auto &c : cases) {
        // Each case starts a fresh app, so a case that quit cannot affect the next.
        stop();
        start(1440, 900);
        if (c.images) pretend_preview();
        app->view.about_open = c.about_open;
        key(c.key, c.mod);
        EXPECT_EQ(app->view.running, c.still_running) << c.what;
    }
}

TEST_F(EventLoop, LanguagePickerOpensOnlyWithShiftAndCommand) {
    app->view.locale = KESTRO_LOCALE_CHINESE;
    // Ctrl+L alone must not open the picker; it needs Shift with the command key.
    key(SDLK_L, SDL_KMOD_CTRL);
    EXPECT_FALSE(app->view.language_picker_open);
    key(SDLK_L, SDL_Keymod(SDL_KMOD_CTRL | SDL_KMOD_SHIFT));
    ASSERT_TRUE(app->view.language_picker_open);
    // The picker opens with the current language highlighted.
    EXPECT_EQ(app->view.language_picker_highlight, 2) << "Chinese is the third row";
    key(SDLK_DOWN);
    EXPECT_EQ(app->view.language_picker_highlight, 0) << "Down wraps from the last row to the first";
    // Escape leaves the locale as it was, since no row was chosen.
    key(SDLK_ESCAPE);
    EXPECT_FALSE(app->view.language_picker_open);
    EXPECT_TRUE(app->view.running) << "Escape in the picker closes the picker only";
    EXPECT_EQ(app->view.locale, KESTRO_LOCALE_CHINESE);
}

TEST_F(EventLoop, ChoosingALanguageAppliesAndSavesIt) {
    // settings_ready lets the choice be saved, and removing the file first means the line found
    // below was written by this test.
    app->workspace.settings_ready = true;
    std::filesystem::remove(settings_file());
    key(SDLK_L, SDL_Keymod(SDL_KMOD_GUI | SDL_KMOD_SHIFT));
    // Number key 2 chooses Japanese, closes the picker and sets both the shown locale and the
    // saved setting.
    key(SDLK_2);
    EXPECT_FALSE(app->view.language_picker_open);
    EXPECT_EQ(app->view.locale, KESTRO_LOCALE_JAPANESE);
    EXPECT_EQ(app->view.language_setting, KESTRO_LOCALE_JAPANESE);
    EXPECT_STREQ(app->workspace.status_text, "言語：日本語");
    // The window title stays the same whatever the language.
    EXPECT_STREQ(SDL_GetWindowTitle(app->view.window), "Tolvane");
    EXPECT_NE(read_file(settings_file()).find("language=2\n"), std::string::npos);
}

TEST_F(EventLoop, PanelsSwallowWorkspaceInput) {
    toolbar_click(TOOLBAR_ABOUT);
    ASSERT_TRUE(app->view.about_open);
    // A click outside the open panel neither closes it nor reaches the workspace.
    click(5, 5);  // outside the panel: nothing
    EXPECT_TRUE(app->view.about_open);
    SDL_Event drop{};
    drop.type = SDL_EVENT_DROP_BEGIN;
    send(drop);
    EXPECT_FALSE(app->import.drop_queue.collecting) << "drops do nothing while a panel is open";
    // Return closes the About panel.
    key(SDLK_RETURN);
    EXPECT_FALSE(app->view.about_open);
}

TEST_P(ScaledEventLoop, ToolbarCommandsNeedAPreview) {
    app_set_status(app, "before");
    // Without a preview the layout command changes nothing and leaves the status as it was.
    toolbar_click(TOOLBAR_LAYOUT);
    EXPECT_EQ(app->workspace.columns, 1u);
    EXPECT_STREQ(app->workspace.status_text, "before") << "an unavailable command keeps the status";

    pretend_preview();
    app->workspace.settings_ready = true;
    const struct {
        uint64_t columns;
        const char *status;
    } cycle[] = {{2, "Two-column layout"}, {3, "Three-column layout"}, {1, "One-column layout"}};
    for (const auto &step : cycle) {
        // Scroll is set before each click so the check below shows the layout change resets it to
        // 0.
        app->workspace.preview_scroll = 120;
        toolbar_click(TOOLBAR_LAYOUT);
        EXPECT_EQ(app->workspace.columns, step.columns);
        EXPECT_STREQ(app->workspace.status_text, step.status);
        EXPECT_EQ(app->workspace.preview_scroll, 0.0f);
    }
    toolbar_click(TOOLBAR_PAGE_NUMBERS);
    EXPECT_EQ(app->workspace.page_numbers, 1);
    EXPECT_STREQ(app->workspace.status_text, "Page numbers at bottom right");
    // settings_ready is set above, so the page numbers setting is saved as soon as it changes.
    EXPECT_NE(read_file(settings_file()).find("page_numbers=1\n"), std::string::npos);
}

TEST_P(ScaledEventLoop, MarginsStopAtTheirLimits) {
    pretend_preview();
    // Six clicks are more than enough to reach the 2 % floor, so the later clicks test the limit.
    for (int i = 0; i < 6; ++i)
        toolbar_click(TOOLBAR_LESS_MARGIN);
    EXPECT_EQ(app->workspace.margin, 0.02f);
    EXPECT_STREQ(app->workspace.status_text, "Margin reduced to 2 %");
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_LESS_MARGIN)) << "disabled at the smallest margin";
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_MORE_MARGIN));
    app_set_status(app, "before");
    // A click on a disabled button at the limit changes neither the margin nor the status.
    toolbar_click(TOOLBAR_LESS_MARGIN);
    EXPECT_EQ(app->workspace.margin, 0.02f);
    EXPECT_STREQ(app->workspace.status_text, "before") << "a button at its limit says nothing changed";

    // Twenty clicks are more than enough to reach the 22 % ceiling.
    for (int i = 0; i < 20; ++i)
        toolbar_click(TOOLBAR_MORE_MARGIN);
    EXPECT_EQ(app->workspace.margin, 0.22f);
    EXPECT_STREQ(app->workspace.status_text, "Margin widened to 22 %");
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_MORE_MARGIN)) << "disabled at the widest margin";
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_LESS_MARGIN));
    app_set_status(app, "before");
    // Run as a toolbar action rather than a click, the command at its limit still changes nothing.
    app_run_toolbar_action(app, TOOLBAR_MORE_MARGIN);
    EXPECT_EQ(app->workspace.margin, 0.22f);
    EXPECT_STREQ(app->workspace.status_text, "before");
}

TEST_P(ScaledEventLoop, ClicksOutsideButtonsDoNothing) {
    pretend_preview();
    // Points around the layout button; any hit would raise the column count from 1 to 2.
    const struct { float x, y; } misses[] = {{248 + 35, 29}, {247, 29}, {260, 8}, {260, 50}, {260, 57}};
    for (const auto &miss : misses) {
        click(miss.x, miss.y);
        EXPECT_EQ(app->workspace.columns, 1u) << "click at " << miss.x << ", " << miss.y;
    }
    // The button's edge belongs to its hit area: x 248 hits where 247 misses.
    click(248, 9);  // edges count
    EXPECT_EQ(app->workspace.columns, 2u);
}

TEST_F(EventLoop, ClearCancelsTheImportInFlightAndResetsTheWorkspace) {
    pretend_preview();
    // A fake job holding the current generation stands for an import in progress.
    auto *job = static_cast<app_import_job *>(SDL_calloc(1, sizeof(app_import_job)));
    job->generation = app->import.generation;
    app->import.jobs[0] = job;
    app->import.job_count = 1;
    app->import.busy = true;
    path_batch_append(&app->import.paths, "/tmp/a.png");
    app->import.next = 1;
    app->workspace.preview_scroll = 40;
    app->workspace.columns = 3;
    kestro_document *old_document = app->workspace.document;

    // Clearing bumps the generation from 1 to 2 so later results from the old job can be told
    // apart, flags the job canceled and empties the path queue.
    key(SDLK_N, SDL_KMOD_CTRL);
    EXPECT_EQ(app->import.generation, 2u);
    EXPECT_EQ(SDL_GetAtomicInt(&job->canceled), 1);
    EXPECT_FALSE(app->import.busy);
    EXPECT_EQ(app->import.paths.count, 0u);
    EXPECT_EQ(app->import.next, 0u);
    EXPECT_EQ(app->workspace.tile_set_count, 0u);
    // Clear swaps in a new empty document instead of emptying the old one.
    EXPECT_NE(app->workspace.document, old_document);
    EXPECT_EQ(kestro_document_source_count(app->workspace.document), 0u);
    EXPECT_FALSE(app->workspace.layout_ready);
    EXPECT_EQ(app->workspace.preview_scroll, 0.0f);
    EXPECT_EQ(app->workspace.columns, 3u) << "Clear keeps the settings";
    EXPECT_STREQ(app->workspace.status_text, "Current content cleared");

    app_set_status(app, "unchanged");
    // With nothing left to clear, Ctrl+N must leave the status untouched.
    key(SDLK_N, SDL_KMOD_CTRL);
    EXPECT_STREQ(app->workspace.status_text, "unchanged") << "Clear with nothing to clear does nothing";
}

TEST_F(EventLoop, DragAndDropFeedsTheDropQueue) {
    SDL_Event event{};
    event.type = SDL_EVENT_DROP_POSITION;
    // A drop position starts collecting and allows Clear even though there is no preview yet.
    send(event);
    EXPECT_TRUE(app->import.drop_queue.collecting);
    EXPECT_STREQ(app->workspace.status_text, "Release to import the selected images");
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_CLEAR)) << "a drop in progress can be cleared";

    SDL_Event file{};
    file.type = SDL_EVENT_DROP_FILE;
    file.drop.windowID = SDL_GetWindowID(app->view.window);
    // An empty file name is refused and marks the whole drop as rejected.
    file.drop.data = "";
    send(file);
    EXPECT_TRUE(app->import.drop_rejected);
    EXPECT_STREQ(app->workspace.status_text, "Unable to accept the dropped file");

    SDL_Event done{};
    done.type = SDL_EVENT_DROP_COMPLETE;
    // Completing a rejected drop stops collecting, starts no import and keeps the refusal message.
    send(done);
    EXPECT_FALSE(app->import.drop_queue.collecting);
    EXPECT_FALSE(app->import.busy) << "a drop with a refused file imports nothing";
    EXPECT_STREQ(app->workspace.status_text, "Unable to accept the dropped file");
}

TEST_F(EventLoop, StatusLineKeepsWholeCharactersAndTheTitle) {
    // 254 'a' bytes plus a 3-byte character make 257 bytes; the 255-byte limit falls inside the
    // character, so all of it is cut and 254 bytes stay.
    std::string long_text(254, 'a');
    long_text += "語";  // three bytes that would straddle the 255-byte limit
    app_set_status(app, long_text.c_str());
    EXPECT_EQ(std::string(app->workspace.status_text), std::string(254, 'a'));
    // A null status becomes an empty string, and the window title is never changed by the status.
    app_set_status(app, nullptr);
    EXPECT_STREQ(app->workspace.status_text, "");
    EXPECT_STREQ(SDL_GetWindowTitle(app->view.window), "Tolvane");
}

TEST_F(EventLoop, OnlyAClickOnTheIdleImportScreenOrCtrlOOpensTheFileDialog) {
    enum State { Idle, Collecting, Importing, Previewing };
    struct Case {
        const char *what;
        State state;
        SDL_Keymod mod;  // SDL_KMOD_NONE: a click at y, else the key O with these modifiers
        float y;
        bool opens;
    };
    // y 871 still opens and 872 does not, placing the status bar's top edge exactly; the Open keys
    // need Ctrl or Cmd and work on a preview but not during an import.
    const Case cases[] = {
        {"click on the import screen", Idle, SDL_KMOD_NONE, 400, true},
        {"click just above the status bar", Idle, SDL_KMOD_NONE, 871, true},
        {"click on the status bar", Idle, SDL_KMOD_NONE, 872, false},
        {"click between the toolbar and the workspace", Idle, SDL_KMOD_NONE, 58, false},
        {"click while a drag hovers", Collecting, SDL_KMOD_NONE, 400, false},
        {"click while importing", Importing, SDL_KMOD_NONE, 400, false},
        {"click on a preview", Previewing, SDL_KMOD_NONE, 400, false},
        {"Ctrl+O", Idle, SDL_KMOD_CTRL, 0, true},
        {"Cmd+O on a preview", Previewing, SDL_KMOD_GUI, 0, true},
        {"Ctrl+O while importing", Importing, SDL_KMOD_CTRL, 0, false},
        {"Shift+O", Idle, SDL_KMOD_SHIFT, 0, false},
    };
    for (const Case &c : cases) {
        stop();
        start(1440, 900, false);
        // No desktop portal or zenity here: a dialog that opens says so at once, through its event.
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
        if (c.state == Previewing) pretend_preview();
        // These two flags alone stand for a drag in progress and an import under way.
        app->import.drop_queue.collecting = c.state == Collecting;
        app->import.busy = c.state == Importing;
        // The marker shows whether anything touched the status.
        app_set_status(app, "marker");
        if (c.mod == SDL_KMOD_NONE)
            click(700, c.y);
        else
            key(SDLK_O, c.mod);
        EXPECT_EQ(app->view.dialog_open, c.opens) << c.what;
        EXPECT_STREQ(app->workspace.status_text, c.opens ? "Choose one or more images" : "marker") << c.what;
        // One turn delivers the failed dialog's event, closing it with the no-chooser message;
        // where nothing opened, the marker stays.
        turn();
        EXPECT_FALSE(app->view.dialog_open) << c.what;
        EXPECT_STREQ(app->workspace.status_text,
                     c.opens ? "No file chooser is available — install zenity or a desktop portal" : "marker")
            << c.what;
    }
}

TEST_F(EventLoop, ReleasesAreNoClicksWithoutAnOutputSize) {
    // A renderer that cannot report its output size, as after a lost device.
    SDL_Renderer *renderer = app->view.renderer;
    // With no renderer the output size is unknown, so releases cannot be placed and are dropped.
    app->view.renderer = nullptr;
    app_set_status(app, "marker");
    // The Language button is always enabled, so a picker that stays closed shows the click was
    // never made.
    toolbar_click(TOOLBAR_LANGUAGE);
    EXPECT_FALSE(app->view.language_picker_open)
        << "the Language button is always available, yet no click was made";

    app->view.language_picker_open = false;
    app->view.about_open = true;
    app->view.pointer_x = app->view.pointer_y = 1;
    release(720, 450);
    // The pointer position keeps its old value, so the dropped release changed no state at all.
    EXPECT_EQ(app->view.pointer_x, 1.0f) << "a release the About panel cannot place is dropped whole";
    EXPECT_TRUE(app->view.about_open);
    EXPECT_STREQ(app->workspace.status_text, "marker");
    // The renderer is put back so the fixture can close down normally.
    app->view.renderer = renderer;
}

TEST_F(EventLoop, ASystemLocaleChangeIsFollowedOnlyWhenNoLanguageWasChosen) {
    // The language variable is set to Japanese for this test only, so following the system has a
    // known result.
    ScopedVariable language("TOLVANE_LANG", "ja");
    app->workspace.settings_ready = true;
    std::filesystem::remove(settings_file());
    SDL_Event changed{};
    changed.type = SDL_EVENT_LOCALE_CHANGED;

    // Any language_setting other than -1 counts as a user choice, and locale change events then
    // leave the locale alone.
    app->view.language_setting = KESTRO_LOCALE_ENGLISH;
    send(changed);
    EXPECT_EQ(app->view.locale, KESTRO_LOCALE_ENGLISH) << "a chosen language stays";

    // -1 means no language was chosen, so the locale follows the system and reports the change in
    // the status.
    app->view.language_setting = -1;
    send(changed);
    EXPECT_EQ(app->view.locale, KESTRO_LOCALE_JAPANESE);
    EXPECT_STREQ(app->workspace.status_text, "言語：日本語");
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "following the system writes no settings";
}

TEST_F(EventLoop, ToolbarAvailabilityFollowsTheState) {
    // With no images, Open and Language are available, while Clear and Export are not.
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_OPEN));
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_CLEAR));
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_EXPORT));
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_LANGUAGE));
    pretend_preview();
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_EXPORT));
    // At the largest zoom only zooming in is disabled.
    app->view.preview_scale = KESTRO_PREVIEW_ZOOM_MAX;
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_ZOOM_IN));
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_ZOOM_OUT));
    // An open dialog disables Open and Clear, even with a preview showing.
    app->view.dialog_open = true;
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_OPEN));
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_CLEAR));
    app->view.dialog_open = false;
    // During an import, Export is disabled while Clear stays available to cancel it.
    app->import.busy = true;
    EXPECT_FALSE(toolbar_action_enabled(app, TOOLBAR_EXPORT));
    EXPECT_TRUE(toolbar_action_enabled(app, TOOLBAR_CLEAR));
}

}  // namespace

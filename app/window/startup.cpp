// Start-up and shutdown: the command line, the application record's first
// values, bringing SDL, the window and the font up in a fixed order, and
// releasing everything again in a fixed order.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "window.h"

namespace {

constexpr const char *kAppIdentifier = "app.tolvane.Tolvane";
constexpr int kDefaultWindowWidth = 1440;
constexpr int kDefaultWindowHeight = 900;
constexpr int kDisplayOverlapWidth = 100;
constexpr int kDisplayOverlapHeight = 60;
enum class CommandLine { Run, EnsureShortcut, Unsupported };

CommandLine classify_command_line(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--ensure-desktop-shortcut") == 0)
        return CommandLine::EnsureShortcut;
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) return CommandLine::Unsupported;
    return CommandLine::Run;
}

// The last session comes back first; files named on the command line join
// the document after its images, as files opened into it would.
void restore_session_and_import(App *app, int argc, char **argv) {
    path_batch batch{};
    for (int i = 1; i < argc; ++i) {
        // A path that cannot be copied is dropped; the rest still import.
        if (argv[i][0] != '\0') path_batch_append(&batch, argv[i]);
    }
    kestro_session session{};
    if (app_read_session(&session) && session.image_count > 0)
        app_import_restore(app, &session, &batch);
    else if (batch.count > 0)
        app_import_batch(app, &batch);
    kestro_session_destroy(&session);
    path_batch_destroy(&batch);
}

bool rectangles_overlap_enough(const SDL_Rect &window, const SDL_Rect &display) {
    SDL_Rect overlap;
    return SDL_GetRectIntersection(&window, &display, &overlap) && overlap.w >= kDisplayOverlapWidth &&
           overlap.h >= kDisplayOverlapHeight;
}

bool position_is_on_a_display(const SDL_Rect &window) {
    int count = 0;
    SDL_DisplayID *displays = SDL_GetDisplays(&count);
    if (displays == nullptr) return false;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(displays[i], &bounds)) found = rectangles_overlap_enough(window, bounds);
    }
    SDL_free(displays);
    return found;
}

// The part of the window's display (the primary one while the window has
// none) that panels and docks leave free.
bool usable_area(const App *app, SDL_Rect *area) {
    SDL_DisplayID display = SDL_GetDisplayForWindow(app->view.window);
    if (display == 0) display = SDL_GetPrimaryDisplay();
    return display != 0 && SDL_GetDisplayUsableBounds(display, area) && area->w > 0 && area->h > 0;
}

// The room a window's inside has in the usable area: the area less the frame
// the window manager puts around it (none where that is not known yet).
bool usable_room(const App *app, SDL_Rect *room) {
    if (!usable_area(app, room)) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (app->view.window != nullptr &&
        SDL_GetWindowBordersSize(app->view.window, &top, &left, &bottom, &right)) {
        *room = {room->x + left, room->y + top, SDL_max(1, room->w - left - right),
                 SDL_max(1, room->h - top - bottom)};
    }
    return true;
}

int to_units(int logical, float units) {
    return static_cast<int>(std::lround(static_cast<float>(logical) * units));
}

// The window's size in window units, at `units` of them per logical unit: the
// remembered size, or the default one when the display cannot show it (a size
// from another screen or a damaged file, or a display scale that has grown),
// and in any case no larger than the display's usable area.
SDL_Point window_size(const App *app, float units) {
    int width = to_units(SDL_max(app->view.window_width, APP_MINIMUM_WINDOW_WIDTH), units);
    int height = to_units(SDL_max(app->view.window_height, APP_MINIMUM_WINDOW_HEIGHT), units);
    SDL_Rect room;
    if (usable_room(app, &room) && (width > room.w || height > room.h)) {
        width = SDL_min(to_units(kDefaultWindowWidth, units), room.w);
        height = SDL_min(to_units(kDefaultWindowHeight, units), room.h);
    }
    return {width, height};
}

// The window's corner moved just enough for the whole window to lie in `area`.
SDL_Point kept_inside(const SDL_Rect &window, const SDL_Rect &area) {
    const int x = SDL_max(area.x, SDL_min(window.x, area.x + area.w - window.w));
    const int y = SDL_max(area.y, SDL_min(window.y, area.y + area.h - window.h));
    return {x, y};
}

int fail_startup(App *app, const char *format) {
    std::fprintf(stderr, format, SDL_GetError());
    app_destroy(app);
    return 1;
}

// The steps before the window exists release only the document on failure.
int fail_before_window(App *app, const char *format) {
    std::fprintf(stderr, format, SDL_GetError());
    app_workspace_destroy(app);
    return 1;
}

int start(App *app, int argc, char **argv) {
    app_init_record(app);
    app_load_settings(app);

    if (kestro_status status = app_workspace_open(app); status != KESTRO_STATUS_OK) {
        std::fprintf(stderr, "Cannot create document: %s\n", kestro_status_string(status));
        return 1;
    }
    if (!SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE))
        return fail_before_window(app, "Cannot enable focus click-through: %s\n");
    if (!SDL_SetAppMetadata("Tolvane", KESTRO_VERSION, kAppIdentifier))
        return fail_before_window(app, "Cannot set application metadata: %s\n");
    if (!SDL_Init(SDL_INIT_VIDEO)) return fail_before_window(app, "SDL initialization failed: %s\n");
    app_forward_hangup_signals();

    app->view.locale = app->view.language_setting >= 0 ? app->view.language_setting : app_system_locale();
    SDL_SetEventEnabled(SDL_EVENT_DROP_FILE, true);
    SDL_SetEventEnabled(SDL_EVENT_DROP_TEXT, false);
    // Lines as geometry: under a display scale they stay solid strokes of the scaled width, where the
    // default method draws a slanted line as a trail of scaled-up points.
    SDL_SetHint(SDL_HINT_RENDER_LINE_METHOD, "3");
    // Where the software renderer draws (no GPU driver), its frames go to the display the plain way.
    // SDL would otherwise show them through OpenGL, which on such a machine loads a CPU rasteriser
    // (tens of megabytes of LLVM) to copy each frame once more.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Made at its final size: a renderer can miss a resize that follows its window's creation at once.
    const SDL_Point size = window_size(app, app_primary_display_units_per_logical());
    if (!SDL_CreateWindowAndRenderer(kestro_text(app->view.locale, KESTRO_TEXT_PRODUCT_NAME), size.x, size.y,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY, &app->view.window,
                                     &app->view.renderer))
        return fail_startup(app, "Window creation failed: %s\n");
    // A window manager that shows no icon, or an icon that cannot be set, costs the user nothing else.
    app_set_window_icon(app->view.window);
    if (!TTF_Init()) return fail_startup(app, "Font engine initialization failed: %s\n");
    app->view.ttf_ready = true;
    app->view.ui_font = app_open_ui_font();
    if (app->view.ui_font == nullptr) return fail_startup(app, "Unable to open a system UI font: %s\n");

    app_follow_display_scale(app);
    app_apply_window_geometry(app);
    if (!app_register_events(app)) return fail_startup(app, "Cannot allocate file dialog event: %s\n");
    // Without the HTTPS client the application still runs; it only skips the update check.
    app->view.http_ready = kestro_http_initialize();

    app->view.vsync_at_rest = app->view.vsync_now = SDL_SetRenderVSync(app->view.renderer, 1);
    SDL_SetRenderDrawBlendMode(app->view.renderer, SDL_BLENDMODE_BLEND);
    app_set_status_text(app, KESTRO_TEXT_READY);
    app_settings_enable_saving(app);
    app_start_update_check(app);

    restore_session_and_import(app, argc, argv);
    app_run_loop(app);
    app_destroy(app);
    return 0;
}

}  // namespace

void app_load_settings(App *app) {
    kestro_settings settings;
    if (!app_read_settings(&settings)) return;
    app_apply_settings(app, settings);
    app->view.language_setting = settings.language;
    app->view.preview_scale = settings.zoom;
    app->view.divider_ratio = settings.split;
    app->view.window_width = settings.width;
    app->view.window_height = settings.height;
    app->view.window_x = settings.x;
    app->view.window_y = settings.y;
    app->view.window_has_position = settings.has_position;
    app->view.export_columns = app->workspace.columns;
    app->view.export_margin = app->workspace.margin;
    app->view.export_page_numbers = app->workspace.page_numbers;
}

void app_init_record(App *app) {
    SDL_memset(app, 0, sizeof(*app));
    app->view.running = true;
    app->view.language_setting = -1;
    app->view.preview_scale = 1.0f;
    app->view.divider_ratio = 0.5f;
    app->view.split_drag_index = -1;
    app->view.image_drag_index = -1;
    app->view.crop_drag_image = -1;
    app->view.crop_cursor_shown = -1;
    app->view.black_out_drag_image = -1;
    app->view.export_columns = 1;
    app->view.window_width = 1440;
    app->view.window_height = 900;
    app->view.frame_hover = APP_POINTER_HOVER_NONE;
    app->view.display_scale = 1.0f;
    app_workspace_init(app);
    app_import_init(app);
    app_text_init(app);
}

bool app_register_events(App *app) {
    const Uint32 first = SDL_RegisterEvents(6);
    if (first == 0) return false;
    app->view.dialog_event = first;
    app->view.import_event = first + 1;
    app->view.export_event = first + 2;
    app->view.update_event = first + 3;
    app->view.band_event = first + 4;
    app->view.light_paper_event = first + 5;
    return true;
}

void app_apply_window_geometry(App *app) {
    // The remembered size is logical, so the window keeps its look on a screen of another density.
    const SDL_Point size =
        window_size(app, app_window_units_per_logical(app->view.window, app->view.display_scale));
    const int width = size.x;
    const int height = size.y;
    SDL_Rect area;
    const bool area_known = usable_room(app, &area);
    // First the minimum, which would otherwise hold the window at its old, larger, one.
    app_apply_minimum_window_size(app);
    SDL_SetWindowSize(app->view.window, width, height);
    if (!app->view.window_has_position) {
        // Centred in the usable area, clear of panels and docks, rather than wherever the system puts it.
        if (area_known)
            SDL_SetWindowPosition(app->view.window, area.x + (area.w - width) / 2,
                                  area.y + (area.h - height) / 2);
        return;
    }
    const SDL_Rect wanted{app->view.window_x, app->view.window_y, width, height};
    if (position_is_on_a_display(wanted)) {
        const SDL_Point place = area_known ? kept_inside(wanted, area) : SDL_Point{wanted.x, wanted.y};
        SDL_SetWindowPosition(app->view.window, place.x, place.y);
    } else {
        SDL_SetWindowPosition(app->view.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void app_apply_minimum_window_size(App *app) {
    if (app == nullptr || app->view.window == nullptr) return;
    const float units = app_window_units_per_logical(app->view.window, app->view.display_scale);
    int width = to_units(APP_MINIMUM_WINDOW_WIDTH, units);
    int height = to_units(APP_MINIMUM_WINDOW_HEIGHT, units);
    // A display too small for it at its scale still gets a window that fits.
    SDL_Rect room;
    if (usable_room(app, &room)) {
        width = SDL_min(width, room.w);
        height = SDL_min(height, room.h);
    }
    SDL_SetWindowMinimumSize(app->view.window, width, height);
}

void app_destroy(App *app) {
    if (app == nullptr) return;
    app_save_settings(app);
    // The panes may have moved since the last edit; a session still being
    // imported stays as it was saved.
    if (!app->import.busy) app_save_session(app);
    if (app->view.update_thread != nullptr) {
        SDL_WaitThread(app->view.update_thread, nullptr);
        app->view.update_thread = nullptr;
    }
    app_update_job_destroy(app->view.update_check);
    app->view.update_check = nullptr;
    app_text_destroy(app);
    app_import_destroy(app);
    app_file_dialog_result_destroy(app->view.dialog);
    app->view.dialog = nullptr;
    app_history_destroy(app);
    app_workspace_destroy(app);
    app_text_cache_flush(app);
    app_crop_cursors_destroy(app);
    if (app->view.ui_font != nullptr) {
        TTF_CloseFont(app->view.ui_font);
        app->view.ui_font = nullptr;
    }
    if (app->view.ttf_ready) {
        TTF_Quit();
        app->view.ttf_ready = false;
    }
    if (app->view.renderer != nullptr) SDL_DestroyRenderer(app->view.renderer);
    if (app->view.window != nullptr) SDL_DestroyWindow(app->view.window);
    app->view.renderer = nullptr;
    app->view.window = nullptr;
    if (app->view.http_ready) {
        kestro_http_cleanup();
        app->view.http_ready = false;
    }
    SDL_Quit();
}

int app_main(int argc, char **argv) {
    switch (classify_command_line(argc, argv)) {
        case CommandLine::EnsureShortcut:
            return 1;
        case CommandLine::Unsupported:
            std::fputs("Unsupported option\n", stderr);
            return 1;
        case CommandLine::Run:
            break;
    }
    // Without them the window only runs slower.
    app_use_large_pages();
    // The record holds the text cache and path buffers: too large for the stack.
    App *app = static_cast<App *>(SDL_calloc(1, sizeof(App)));
    if (app == nullptr) {
        std::fprintf(stderr, "Cannot create document: %s\n",
                     kestro_status_string(KESTRO_STATUS_OUT_OF_MEMORY));
        return 1;
    }
    const int status = start(app, argc, argv);
    SDL_free(app);
    return status;
}

// The event loop: routing every event to a panel or the workspace, shortcuts
// and toolbar commands, the open-file dialog with its job-state protocol,
// Clear, and the status line. Between turns it sleeps until the next event.
#include <cstring>

#include "window.h"

namespace {

// Bottom edge, in logical units, of the band of toolbar buttons. left_button_up counts a release
// as a toolbar click only between APP_BUTTON_TOP and this value.
constexpr float kButtonBottom = 49.0f;
// The margin moves in whole percent of the sheet, within these limits.
constexpr int32_t kMinimumMarginPercent = 2;
// toolbar_action_enabled turns the Less and More margin buttons off at these ends. The margin
// itself is stored as a fraction, so 22 percent is 0.22.
constexpr int32_t kMaximumMarginPercent = 22;
// The dialog filter pattern lists extensions without dots, separated by semicolons.
constexpr const char *kImagePattern = "png;jpg;jpeg;gif;bmp;webp";
// app_dialog_failure_outcome compares SDL's last error against this text by prefix.
constexpr const char *kNoDialogDriverError = "File dialog driver unsupported";

// Either Ctrl or the GUI key counts as the command key. The masks cover the left and right keys
// alike.
bool command_key_held(SDL_Keymod mod) {
    return (mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) != 0;
}

// The mode is derived each time from the tile set count, the import busy flag and whether a layout
// is ready. It is never stored.
kestro_workspace_mode workspace_mode(const App *app) {
    return kestro_workspace_mode_resolve(app->workspace.tile_set_count, app->import.busy,
                                         app->workspace.layout_ready);
}

// Commands that act on the preview need the preview mode and also no import running.
bool preview_available(const App *app) {
    return !app->import.busy && workspace_mode(app) == KESTRO_WORKSPACE_PREVIEW;
}

// The filter array must outlive the dialog, so it is constant data per language.
const SDL_DialogFileFilter *image_filter(kestro_locale locale) {
    // Static, so the array outlives any dialog it is handed to. Each entry's position matches the
    // locale value 0 to 2 that indexes it below.
    static const SDL_DialogFileFilter filters[] = {
        {kestro_text(KESTRO_LOCALE_ENGLISH, KESTRO_TEXT_IMAGE_FILES), kImagePattern},
        {kestro_text(KESTRO_LOCALE_CHINESE, KESTRO_TEXT_IMAGE_FILES), kImagePattern},
        {kestro_text(KESTRO_LOCALE_JAPANESE, KESTRO_TEXT_IMAGE_FILES), kImagePattern},
    };
    // A locale outside 0 to 2 falls back to the first entry, so the dialog always gets exactly one
    // filter.
    return locale >= 0 && locale <= 2 ? &filters[locale] : &filters[0];
}

void quit_requested(App *app) {
    // The application cannot end while the dialog shows, because its callback still writes to the
    // record. The window is hidden instead, and app_claim_file_dialog_result stops the loop once
    // the result comes in.
    if (app->view.dialog_open) {
        // The dialog's result ends the application when it arrives.
        app->view.quit_pending = true;
        SDL_HideWindow(app->view.window);
        return;
    }
    // app_run_loop stops after the current turn finishes.
    app->view.running = false;
}

void run_layout_command(App *app, uint64_t columns) {
    app_set_columns(app, columns);
    static constexpr kestro_text_id kTexts[] = {KESTRO_TEXT_ONE_COLUMN, KESTRO_TEXT_TWO_COLUMNS,
                                                KESTRO_TEXT_THREE_COLUMNS};
    // The status is read back from the columns after app_set_columns has applied them, so the
    // index is columns - 1: one column picks KESTRO_TEXT_ONE_COLUMN. This relies on columns
    // staying between 1 and 3.
    app_set_status_text(app, kTexts[app->workspace.columns - 1]);
    app_save_settings(app);
}

void run_page_numbers_command(App *app) {
    // kestro_page_number_next gives the next position in the cycle. The status text is then
    // indexed by the value stored: 0 hidden, 1 right, 2 centre.
    app_set_page_numbers(
        app,
        static_cast<int32_t>(kestro_page_number_next(static_cast<uint32_t>(app->workspace.page_numbers))));
    static constexpr kestro_text_id kTexts[] = {
        KESTRO_TEXT_PAGE_NUMBERS_HIDDEN, KESTRO_TEXT_PAGE_NUMBERS_RIGHT, KESTRO_TEXT_PAGE_NUMBERS_CENTER};
    app_set_status_text(app, kTexts[app->workspace.page_numbers]);
    app_save_settings(app);
}

// Only called while the step stays within the limits (the button is enabled).
void run_margin_command(App *app, int32_t step) {
    // The new margin is rebuilt from a whole percent, so repeated steps do not pile up float
    // error. For example, a margin of 0.05 reads as 5; with a step of +1 that gives 6, stored as
    // 0.06.
    const int32_t percent = app_margin_percent(app) + step;
    app_set_margin(app, static_cast<float>(percent) / 100.0f);
    char text[APP_STATUS_TEXT_SIZE];
    // The localised text is a format string that takes the new percent as an unsigned value.
    SDL_snprintf(
        text, sizeof text,
        kestro_text(app->view.locale, step < 0 ? KESTRO_TEXT_MARGIN_REDUCED : KESTRO_TEXT_MARGIN_INCREASED),
        static_cast<unsigned>(percent));
    app_set_status(app, text);
    app_save_settings(app);
}

void run_zoom_command(App *app, int32_t direction) {
    // The enabled check is done here because both the toolbar and the +/- keys reach this
    // function. The status changes only when the preview scale actually moved.
    if (!toolbar_action_enabled(app, direction > 0 ? TOOLBAR_ZOOM_IN : TOOLBAR_ZOOM_OUT)) return;
    if (app_adjust_preview_scale(app, direction))
        app_set_status_text(app, direction > 0 ? KESTRO_TEXT_ZOOMED_IN : KESTRO_TEXT_ZOOMED_OUT);
}

// What the history calls a toolbar command that edits the document.
uint32_t edit_of_action(int32_t action) {
    // The undo history records an action not listed here as a margin edit.
    switch (action) {
        case TOOLBAR_LAYOUT:
            return KESTRO_EDIT_COLUMNS;
        case TOOLBAR_PAGE_NUMBERS:
            return KESTRO_EDIT_PAGE_NUMBERS;
        case TOOLBAR_AUTO_SPLIT:
            return KESTRO_EDIT_AUTO_SPLIT;
        default:
            return KESTRO_EDIT_MARGIN;
    }
}

// Delete, Backspace and Alt+Up/Down act on the image under the pointer in the page strip, else on the
// selected one.
bool image_shortcut(App *app, const SDL_KeyboardEvent &key) {
    const bool alt = (key.mod & SDL_KMOD_ALT) != 0;
    const bool remove = key.key == SDLK_DELETE || key.key == SDLK_BACKSPACE;
    const bool move = alt && (key.key == SDLK_UP || key.key == SDLK_DOWN);
    // Returning false lets the later handlers in handle_shortcut see the key. This happens when it
    // is not one of these keys, when it is held with the command key, or when no preview is
    // available.
    if (!(remove || move) || command_key_held(key.mod) || !preview_available(app)) return false;
    // A blacked-out rectangle under the pointer lies over its image, so Delete takes it first.
    if (remove && app_black_out_delete_hovered(app)) return true;
    const int64_t image = app_selection_key_target(app);
    // No target under the pointer and none selected: the key is still consumed, so it reaches no
    // later handler.
    if (image < 0) return true;
    if (remove)
        app_remove_image_keeping_view(app, static_cast<size_t>(image));
    else
        app_move_image_keeping_view(app, static_cast<size_t>(image), key.key == SDLK_UP ? -1 : +1);
    return true;
}

// Pasted images go after the selected image, or at the end.
uint64_t paste_position(const App *app) {
    const int64_t selected = app_selection_image(app);
    // With image 2 selected, pasted images go in at position 3. With no selection, UINT64_MAX
    // stands for the end.
    return selected >= 0 ? static_cast<uint64_t>(selected) + 1 : UINT64_MAX;
}

// Ctrl (or Cmd) with a letter or digit; false when the key is no such command.
bool command_shortcut(App *app, const SDL_KeyboardEvent &key) {
    // Each listed key returns true even when its guard stops it. For example, Ctrl+V with a dialog
    // open is swallowed rather than handed on.
    if (!command_key_held(key.mod)) return false;
    const bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    switch (key.key) {
        case SDLK_Z:
            // Shift+Z redoes, as Ctrl+Y does.
            if (shift)
                app_redo_keeping_view(app);
            else
                app_undo_keeping_view(app);
            return true;
        case SDLK_Y:
            app_redo_keeping_view(app);
            return true;
        case SDLK_E:
            app_run_toolbar_action(app, TOOLBAR_EXPORT);
            return true;
        case SDLK_P:
            app_run_toolbar_action(app, TOOLBAR_PRINT);
            return true;
        case SDLK_0:
            // The status reports fit only when a preview is available and the reset changed the
            // scale.
            if (preview_available(app) && app_reset_preview_scale(app))
                app_set_status_text(app, KESTRO_TEXT_ZOOM_FIT);
            return true;
        case SDLK_Q:
            quit_requested(app);
            return true;
        case SDLK_V:
            if (!app->view.dialog_open) app_import_paste(app, paste_position(app));
            return true;
        case SDLK_C:
            app_copy_text(app, shift);
            return true;
        case SDLK_B:
            // Without Shift, Ctrl+B and Ctrl+R return false and go on to navigation and the
            // remaining shortcuts.
            if (!shift) return false;
            if (preview_available(app)) app_text_black_out_private(app);
            return true;
        case SDLK_R:
            // Repeats the selected image's crop on every image of its size.
            if (!shift) return false;
            // The selection is checked for being non-negative before it is cast to size_t.
            if (preview_available(app) && app_selection_image(app) >= 0)
                app_apply_crop_to_size(app, static_cast<size_t>(app_selection_image(app)));
            return true;
        default:
            return false;
    }
}

// Escape stops what runs, and quits only a window with nothing in it: one
// key must never throw a document away (Ctrl+Q and closing the window quit).
void escape_pressed(App *app) {
    // Short-circuit order matters. An open dialog blocks everything; otherwise the first of crop,
    // black-out, image drag and import that had something to cancel ends the handling. Only when
    // none did is the quit below considered.
    if (app->view.dialog_open || app_crop_cancel(app) || app_black_out_cancel(app) ||
        app_image_drag_cancel(app) || app_import_cancel(app))
        return;
    // A drop batch still collecting counts as content, so Escape does not quit while files are
    // arriving.
    if (app->workspace.tile_set_count == 0 && !app->import.drop_queue.collecting) app->view.running = false;
}

// The scrolling keys move the pane that has the focus; while the toolbar has
// it, the pane under the pointer.
app_pane navigation_pane(const App *app) {
    const app_pane focused = app_focused_pane(app);
    return focused == APP_PANE_TOOLBAR ? app_pane_under_pointer(app) : focused;
}

void handle_shortcut(App *app, const SDL_KeyboardEvent &key) {
    // The first handler that takes the key ends the search, in this order: find bar, focus, image
    // keys, setting keys, command shortcuts, navigation. So a key the find bar takes never reaches
    // image_shortcut.
    if (app_find_bar_key(app, key) || app_focus_key(app, key) || image_shortcut(app, key) ||
        app_setting_keys_handle(app, key) || command_shortcut(app, key) ||
        app_navigation_key(app, key, navigation_pane(app)))
        return;
    // The keys left over here; O, N and L act only with the command key.
    const bool command = command_key_held(key.mod);
    switch (key.key) {
        case SDLK_ESCAPE:
            escape_pressed(app);
            break;
        case SDLK_F1:
            app_shortcuts_panel_open(app);
            break;
        case SDLK_L:
            // The language picker opens on Ctrl (or Cmd) + Shift + L.
            if (command && (key.mod & SDL_KMOD_SHIFT) != 0) app_open_language_picker(app);
            break;
        case SDLK_O:
            // Same guard as the toolbar's Open button.
            if (command && !app->import.busy && !app->view.dialog_open) app_open_dialog(app);
            break;
        case SDLK_N:
            if (command && !app->view.dialog_open) app_clear_document(app);
            break;
        case SDLK_EQUALS:
        // Both keycodes zoom in, so the key works with or without Shift on layouts where + shares
        // the = key.
        case SDLK_PLUS:
            run_zoom_command(app, +1);
            break;
        case SDLK_MINUS:
            run_zoom_command(app, -1);
            break;
        default:
            break;
    }
}

void workspace_click(App *app, float output_height) {
    // A click on the empty workspace opens the file dialog. It is ignored while a drop batch
    // collects, an import runs or a dialog is open.
    if (workspace_mode(app) != KESTRO_WORKSPACE_EMPTY || app->import.drop_queue.collecting ||
        app->import.busy || app->view.dialog_open)
        return;
    // The status bar strip at the bottom does not open the dialog. With an output height of 600,
    // only clicks above 600 - APP_STATUS_BAR_HEIGHT do.
    if (app->view.pointer_y < output_height - APP_STATUS_BAR_HEIGHT) app_open_dialog(app);
}

void toolbar_click(App *app) {
    // The OCR menu's spot is tested first, so it wins over a toolbar button at the same point. A
    // left click passes false here; a right release in workspace_input passes true.
    if (app_ocr_menu_opens_at(app, app->view.pointer_x, app->view.pointer_y, false)) {
        app_open_ocr_menu(app);
        return;
    }
    const int32_t action = app_toolbar_action_at(app, app->view.pointer_x, app->view.pointer_y);
    // Action 0 means no button lies under the pointer.
    if (action != 0) app_run_toolbar_action(app, action);
}

void left_button_down(App *app, const SDL_MouseButtonEvent &button) {
    // The pointer is stored first because the press handlers below read the position from
    // app->view rather than from the event.
    app->view.pointer_x = button.x;
    app->view.pointer_y = button.y;
    float width, height;
    // Presses start nothing outside the preview, or when the output size cannot be read for
    // hit-testing.
    if (!app_output_size(app, &width, &height) || workspace_mode(app) != KESTRO_WORKSPACE_PREVIEW) return;
    // The divider wins where both could claim the press; the page-break press
    // itself only looks right of the divider.
    if (app_scrollbar_press(app) || app_divider_grab(app, width, height)) return;
    app_split_press(app);
    // app_split_press starts a page-break drag by setting split_drag_index. Only when it did not
    // do the crop, black-out and image drag presses get a turn, in that order, each stopping the
    // rest.
    if (app->view.split_drag_index == -1 && !app_crop_press(app) && !app_black_out_press(app))
        app_image_drag_press(app);
}

void left_button_up(App *app, const SDL_MouseButtonEvent &button) {
    // Taken before the drag state is reset below, so a release that ends a split, divider or
    // scrollbar drag is still known to be one.
    const bool dragging = app->view.split_drag_index != -1 || app->view.divider_dragging ||
                          app->view.scrollbar_drag != APP_SCROLLBAR_NONE;
    app->view.scrollbar_drag = APP_SCROLLBAR_NONE;
    app->view.pointer_x = button.x;
    app->view.pointer_y = button.y;
    // The split release runs before the index is reset, since it needs the index.
    if (app->view.split_drag_index != -1) app_split_release(app);
    app->view.divider_dragging = false;
    app->view.split_drag_index = -1;
    // A release that ends a drag is never a click, wherever it lands.
    if (app_crop_release(app) || app_black_out_release(app) || app_image_drag_release(app) || dragging)
        return;
    // Without the output size nothing can be hit-tested, so the release is no click at all.
    float width, height;
    if (!app_output_size(app, &width, &height)) return;
    // In the preview, a release below the toolbar first tries black-out removal, the crop size
    // button and the image controls, then selection. After the selection click, control still
    // reaches workspace_click, which acts only in the empty mode.
    if (app->view.pointer_y > APP_TOOLBAR_HEIGHT && workspace_mode(app) == KESTRO_WORKSPACE_PREVIEW) {
        if (app_black_out_remove_click(app) || app_crop_size_button_click(app) ||
            app_image_control_click(app))
            return;
        app_selection_click(app);
    }
    // On the toolbar row, only releases between APP_BUTTON_TOP and kButtonBottom count as clicks.
    // Releases above or below that band do nothing.
    if (app->view.pointer_y > APP_TOOLBAR_HEIGHT)
        workspace_click(app, height);
    else if (app->view.pointer_y >= APP_BUTTON_TOP && app->view.pointer_y <= kButtonBottom)
        toolbar_click(app);
}

void pointer_motion(App *app, const SDL_MouseMotionEvent &motion) {
    app->view.pointer_x = motion.x;
    app->view.pointer_y = motion.y;
    // Divider, scrollbar and split motion run only while their drag is active. The image drag,
    // crop and black-out handlers run on every move and check their own state.
    if (app->view.divider_dragging) app_divider_move(app);
    if (app->view.scrollbar_drag != APP_SCROLLBAR_NONE) app_scrollbar_motion(app);
    if (app->view.split_drag_index != -1) app_split_motion(app);
    app_image_drag_motion(app);
    app_crop_motion(app);
    app_black_out_motion(app);
    app_crop_follow_cursor(app);
}

void drop_begin(App *app) {
    // Begins collecting dropped files into one batch and tells the user to release.
    app_import_drop_begin(app);
    app_set_status_text(app, KESTRO_TEXT_RELEASE_TO_IMPORT);
}

void drop_file(App *app, const SDL_DropEvent &drop) {
    // A drop event without a path is skipped.
    if (drop.data == nullptr) return;
    if (!app_import_drop_add(app, drop.data)) {
        app_set_status_text(app, KESTRO_TEXT_DROP_REJECTED);
        return;
    }
    // A file handed to the application rather than dropped on its window is a batch of its own.
    if (drop.windowID == 0) app_complete_drop_batch(app);
}

void system_locale_changed(App *app) {
    // A non-negative language_setting is a language the user chose, so a change of the system
    // locale is ignored.
    if (app->view.language_setting >= 0) return;
    const kestro_locale locale = app_system_locale();
    if (locale != app->view.locale) app_apply_locale(app, locale);
}

void workspace_input(App *app, SDL_Event *event) {
    switch (event->type) {
        case SDL_EVENT_QUIT:
            quit_requested(app);
            break;
        case SDL_EVENT_LOCALE_CHANGED:
            system_locale_changed(app);
            break;
        case SDL_EVENT_KEY_DOWN:
            handle_shortcut(app, event->key);
            break;
        case SDL_EVENT_TEXT_INPUT:
            app_find_bar_text_input(app, event->text.text);
            break;
        case SDL_EVENT_MOUSE_MOTION:
            pointer_motion(app, event->motion);
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
            if (event->button.button == SDL_BUTTON_LEFT) left_button_down(app, event->button);
            break;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            if (event->button.button == SDL_BUTTON_LEFT) left_button_up(app, event->button);
            if (event->button.button == SDL_BUTTON_RIGHT &&
                app_ocr_menu_opens_at(app, event->button.x, event->button.y, true))
                app_open_ocr_menu(app);
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            app_wheel_scroll(app, &event->wheel);
            break;
        case SDL_EVENT_DROP_BEGIN:
            drop_begin(app);
            break;
        case SDL_EVENT_DROP_POSITION:
            // If no batch is collecting yet, a position event starts one, so the files that follow
            // land in an open batch.
            if (!app->import.drop_queue.collecting) drop_begin(app);
            app_set_status_text(app, KESTRO_TEXT_RELEASE_TO_IMPORT);
            break;
        case SDL_EVENT_DROP_FILE:
            drop_file(app, event->drop);
            break;
        case SDL_EVENT_DROP_COMPLETE:
            // A complete event does nothing when no batch is collecting.
            if (app->import.drop_queue.collecting) app_complete_drop_batch(app);
            break;
        default:
            break;
    }
}

// A panel that shows takes the input; only a quit request goes its usual way.
void panel_input(App *app, const SDL_Event *event) {
    // Ctrl/Cmd+Q and a quit event get past every panel.
    const bool quit_key =
        event->type == SDL_EVENT_KEY_DOWN && event->key.key == SDLK_Q && command_key_held(event->key.mod);
    if (event->type == SDL_EVENT_QUIT || quit_key) {
        quit_requested(app);
        return;
    }
    // A release that cannot be placed in the output is no click on the panel.
    float width, height;
    if (event->type == SDL_EVENT_MOUSE_BUTTON_UP && !app_output_size(app, &width, &height)) return;
    // Only one panel gets the event, in this order: replace, shortcuts, paper menu, toolbar menu,
    // OCR menu, language picker, and otherwise the about panel.
    if (app->view.replace_panel_open) {
        // The panel only answers; the export it agreed to starts here.
        char destination[APP_PATH_SIZE];
        // destination is only used when the panel reports APP_REPLACE_CHOSEN.
        if (app_replace_panel_input(app, event, destination) == APP_REPLACE_CHOSEN)
            app_export_replacing(app, destination);
    } else if (app->view.shortcuts_open)
        app_shortcuts_panel_input(app, event);
    else if (app->view.paper_menu_open)
        app_paper_menu_input(app, event);
    else if (app->view.toolbar_menu_open)
        app_toolbar_menu_input(app, event);
    else if (app->view.ocr_menu_open)
        app_ocr_menu_input(app, event);
    else if (app->view.language_picker_open)
        app_language_picker_input(app, event);
    else
        app_about_input(app, event);
}

// Shared by the dialog and update-check records. The const_cast is needed because SDL_GetAtomicInt
// takes a non-const pointer. A record that is non-null and UNPOSTED is one whose event could not
// be pushed.
template <typename Job>
bool is_unposted(const Job *job) {
    return job != nullptr && SDL_GetAtomicInt(const_cast<SDL_AtomicInt *>(&job->state)) == APP_JOB_UNPOSTED;
}

}  // namespace

int32_t app_margin_percent(const App *app) {
    // Rounds the stored fraction to the nearest whole percent: 0.0599 gives 6.
    return static_cast<int32_t>(SDL_lroundf(app->workspace.margin * 100.0f));
}

bool toolbar_action_enabled(const App *app, uint32_t action) {
    // Actions in the first group are always enabled. Open and Clear depend on the import and
    // dialog state. Every other action needs an available preview. Zoom asks the preview whether a
    // step is possible. Less margin stops at 2 percent and More margin at 22.
    switch (action) {
        case TOOLBAR_ABOUT:
        case TOOLBAR_LANGUAGE:
        case TOOLBAR_MERGE_OVERLAPS:
        case TOOLBAR_LIGHT_PAPER:
        case TOOLBAR_MORE:
            return true;
        case TOOLBAR_SEARCHABLE_TEXT:
            return app_searchable_text_available(app, nullptr, 0);
        case TOOLBAR_OPEN:
            return !app->import.busy && !app->view.dialog_open;
        case TOOLBAR_CLEAR:
            return !app->view.dialog_open &&
                   kestro_workspace_clear_enabled(app->workspace.tile_set_count, app->import.busy,
                                                  app->import.drop_queue.collecting);
        default:
            break;
    }
    if (!preview_available(app)) return false;
    if (action == TOOLBAR_ZOOM_IN) return app_preview_zoom_can_step(app, +1);
    if (action == TOOLBAR_ZOOM_OUT) return app_preview_zoom_can_step(app, -1);
    if (action == TOOLBAR_LESS_MARGIN) return app_margin_percent(app) > kMinimumMarginPercent;
    if (action == TOOLBAR_MORE_MARGIN) return app_margin_percent(app) < kMaximumMarginPercent;
    return true;
}

void app_run_toolbar_action(App *app, int32_t action) {
    // The first switch handles actions that are not document edits or that record their own edit,
    // and returns from each. The rest fall through to one begin/commit pair, so undo takes back
    // the whole command.
    switch (action) {
        case TOOLBAR_OPEN:
            if (!app->import.busy && !app->view.dialog_open) app_open_dialog(app);
            return;
        case TOOLBAR_CLEAR:
            if (toolbar_action_enabled(app, TOOLBAR_CLEAR)) app_clear_document(app);
            return;
        case TOOLBAR_EXPORT:
            if (toolbar_action_enabled(app, TOOLBAR_EXPORT)) app_open_export_dialog(app);
            return;
        case TOOLBAR_PRINT:
            if (toolbar_action_enabled(app, TOOLBAR_PRINT)) app_start_print(app);
            return;
        case TOOLBAR_ZOOM_IN:
            run_zoom_command(app, +1);
            return;
        case TOOLBAR_ZOOM_OUT:
            run_zoom_command(app, -1);
            return;
        case TOOLBAR_ABOUT:
            // About opens only while no file dialog is open.
            if (!app->view.dialog_open) app->view.about_open = true;
            return;
        case TOOLBAR_LANGUAGE:
            app_open_language_picker(app);
            return;
        case TOOLBAR_PAPER:
            // Choosing from the menu is the edit; opening it changes nothing.
            if (toolbar_action_enabled(app, TOOLBAR_PAPER)) app_open_paper_menu(app);
            return;
        case TOOLBAR_SEARCHABLE_TEXT:
            if (!toolbar_action_enabled(app, TOOLBAR_SEARCHABLE_TEXT)) return;
            // The toggle is wrapped in its own begin/commit so undo can reverse it.
            app_edit_begin(app);
            app_toggle_searchable_text(app);
            app_edit_commit(app, KESTRO_EDIT_SEARCHABLE_TEXT);
            return;
        case TOOLBAR_MORE:
            app_open_toolbar_menu(app);
            return;
        case TOOLBAR_MERGE_OVERLAPS:
            app_edit_begin(app);
            app_toggle_merge_overlaps(app);
            app_edit_commit(app, KESTRO_EDIT_MERGE_OVERLAPS);
            return;
        case TOOLBAR_LIGHT_PAPER:
            app_edit_begin(app);
            app_toggle_light_paper(app);
            app_edit_commit(app, KESTRO_EDIT_LIGHT_PAPER);
            return;
        default:
            break;
    }
    // A margin button at its limit would change nothing.
    if (!toolbar_action_enabled(app, static_cast<uint32_t>(action))) return;
    // The edit is committed even for an action the second switch has no case for; edit_of_action
    // then records it as a margin edit.
    app_edit_begin(app);
    switch (action) {
        case TOOLBAR_LAYOUT:
            run_layout_command(app, kestro_columns_next(app->workspace.columns));
            break;
        case TOOLBAR_PAGE_NUMBERS:
            run_page_numbers_command(app);
            break;
        case TOOLBAR_AUTO_SPLIT:
            app_rebuild_layout(app, APP_LAYOUT_SCROLL_TO_TOP, APP_LAYOUT_FAILURE_KEEPS);
            app_set_status_text(app, KESTRO_TEXT_AUTO_SPLIT_APPLIED);
            break;
        case TOOLBAR_LESS_MARGIN:
            run_margin_command(app, -1);
            break;
        case TOOLBAR_MORE_MARGIN:
            run_margin_command(app, +1);
            break;
        default:
            break;
    }
    app_edit_commit(app, edit_of_action(action));
}

void app_choose_columns(App *app, uint64_t columns) {
    // Used when a column count is chosen directly. It has the same enabled check and the same edit
    // record as the toolbar's Layout button.
    if (!toolbar_action_enabled(app, TOOLBAR_LAYOUT)) return;
    app_edit_begin(app);
    run_layout_command(app, columns);
    app_edit_commit(app, KESTRO_EDIT_COLUMNS);
}

void app_open_dialog(App *app) {
    // Only one dialog at a time; a second request is ignored.
    if (app->view.dialog_open) return;
    app_file_dialog_result *record = app_begin_file_dialog(app, app->view.dialog_event);
    // The record could not be allocated; no dialog is shown and dialog_open stays false.
    if (record == nullptr) {
        app_set_status_text(app, KESTRO_TEXT_FILE_DIALOG_ERROR);
        return;
    }
    app_set_status_text(app, KESTRO_TEXT_CHOOSE_IMAGES);
    // One filter, no default location, and several files may be chosen. The answer comes later
    // through app_dialog_callback with the record as userdata.
    SDL_ShowOpenFileDialog(app_dialog_callback, record, app->view.window, image_filter(app->view.locale), 1,
                           nullptr, true);
}

app_dialog_outcome app_dialog_failure_outcome(void) {
    // SDL says so only in this error, set on the calling thread just before
    // the callback, when neither a desktop portal nor zenity can be found.
    const char *error = SDL_GetError();
    // A prefix match, so the error still counts when more text follows the message.
    return SDL_strncmp(error, kNoDialogDriverError, SDL_strlen(kNoDialogDriverError)) == 0
               ? APP_DIALOG_UNAVAILABLE
               : APP_DIALOG_FAILED;
}

// Runs on whatever thread SDL calls it from. It writes only to the record and hands it back by
// posting an event.
void SDLCALL app_dialog_callback(void *userdata, const char *const *filelist, int /*filter*/) {
    auto *record = static_cast<app_file_dialog_result *>(userdata);
    // A null list means the dialog failed, as opposed to an empty list, which means nothing was
    // chosen.
    if (filelist == nullptr) {
        record->result = app_dialog_failure_outcome();
    } else {
        for (const char *const *entry = filelist; *entry != nullptr; ++entry) {
            // An empty path or a failed append stops the loop and marks the dialog as failed.
            // Paths already appended stay in the record and are freed with it.
            if ((*entry)[0] == '\0' || !path_batch_append(&record->paths, *entry)) {
                record->result = APP_DIALOG_FAILED;
                break;
            }
        }
    }
    // calloc zeroed the record, so 0 means neither branch set an outcome. An empty list thus
    // becomes CANCELLED.
    if (record->result == 0)
        record->result = record->paths.count > 0 ? APP_DIALOG_CHOSEN : APP_DIALOG_CANCELLED;
    app_post_file_dialog_result(record);
}

void app_post_file_dialog_result(app_file_dialog_result *record) {
    // A dialog thread is never joined: once the event is out, the main thread may free the record at any
    // moment, so the state is stored first.
    SDL_SetAtomicInt(&record->state, APP_JOB_POSTED);
    // If the push fails, the state goes back to UNPOSTED. app_pick_up_lost_results then finds the
    // record on a later turn and handles it as if its event had come.
    if (!app_push_job_event(record->event_type, record)) SDL_SetAtomicInt(&record->state, APP_JOB_UNPOSTED);
}

app_file_dialog_result *app_begin_file_dialog(App *app, uint32_t event_type) {
    // calloc zeroes the state, the result and the path batch. event_type later decides whether the
    // record is treated as an open or an export dialog.
    auto *record = static_cast<app_file_dialog_result *>(SDL_calloc(1, sizeof(app_file_dialog_result)));
    if (record == nullptr) return nullptr;
    record->event_type = event_type;
    app->view.dialog = record;
    // Set before returning, so a second Open is refused while this record is live.
    app->view.dialog_open = true;
    return record;
}

bool app_claim_file_dialog_result(App *app, app_file_dialog_result *result) {
    // Only the record currently stored as the dialog is claimed. Any other is left alone and not
    // freed here.
    if (result == nullptr || result != app->view.dialog) return false;
    // Marked CONSUMED so is_unposted no longer reports it as lost.
    SDL_SetAtomicInt(&result->state, APP_JOB_CONSUMED);
    app->view.dialog = nullptr;
    app->view.dialog_open = false;
    // On the quit path the record is freed here, and false tells the caller to do nothing more
    // with it.
    if (!app->view.quit_pending) return true;
    // The window was closed while the dialog showed: its result only ends the application.
    app_file_dialog_result_destroy(result);
    app->view.running = false;
    return false;
}

void app_handle_dialog_event(App *app, app_file_dialog_result *result) {
    if (!app_claim_file_dialog_result(app, result)) return;
    // Any outcome other than chosen, failed or unavailable, in practice CANCELLED, reports the
    // import as cancelled.
    if (result->result == APP_DIALOG_CHOSEN)
        app_import_batch(app, &result->paths);
    else if (result->result == APP_DIALOG_FAILED)
        app_set_status_text(app, KESTRO_TEXT_FILE_DIALOG_ERROR);
    else if (result->result == APP_DIALOG_UNAVAILABLE)
        app_set_status_text(app, KESTRO_TEXT_NO_FILE_CHOOSER);
    else
        app_set_status_text(app, KESTRO_TEXT_IMPORT_CANCELED);
    // The record is freed right after app_import_batch returns, so the import must take what it
    // needs from the paths before then.
    app_file_dialog_result_destroy(result);
}

void app_file_dialog_result_destroy(app_file_dialog_result *result) {
    // Tolerates null. save_path is freed too, since export dialogs use the same record type.
    if (result == nullptr) return;
    path_batch_destroy(&result->paths);
    SDL_free(result->save_path);
    SDL_free(result);
}

void app_clear_document(App *app) {
    // The same condition as the Clear button, without the dialog check.
    if (!kestro_workspace_clear_enabled(app->workspace.tile_set_count, app->import.busy,
                                        app->import.drop_queue.collecting))
        return;
    kestro_document *fresh = nullptr;
    // The fresh document is created before anything is changed, so running out of memory leaves
    // the current document as it was.
    if (kestro_document_create(&fresh) != KESTRO_STATUS_OK) {
        app_set_status_text(app, KESTRO_TEXT_CLEAR_OUT_OF_MEMORY);
        return;
    }
    app_edit_begin(app);
    // Import reset, burying, workspace reset and clearing the drag state all happen inside one
    // edit, so a single undo brings the cleared document back.
    app_import_reset(app);
    // Buried, the images can come back with undo; without room to bury them they are only gone.
    app_bury_tile_sets(app);
    app_workspace_reset(app, fresh);
    app->view.divider_dragging = false;
    app->view.split_drag_index = -1;
    app_edit_commit(app, KESTRO_EDIT_CLEAR);
    app_set_status_text(app, KESTRO_TEXT_CLEARED);
}

void app_handle_event(App *app, SDL_Event *event) {
    const Uint32 type = event->type;
    // The loop's turn takes the bands; their progress asks for a frame when it moves.
    if (type == app->view.band_event || type == app->view.light_paper_event) return;
    // A move shows something new only when the pointer lights up something
    // else or drags; app_frame_needed sees both.
    if (type != SDL_EVENT_MOUSE_MOTION) app_request_frame(app);
    // Each job event carries its record in user.data1, and each returns before the input routing
    // below.
    if (type == app->view.dialog_event) {
        app_handle_dialog_event(app, static_cast<app_file_dialog_result *>(event->user.data1));
        return;
    }
    if (type == app->view.import_event) {
        app_handle_import_event(app, static_cast<app_import_job *>(event->user.data1));
        return;
    }
    if (type == app->view.export_event) {
        app_handle_export_event(app, static_cast<app_file_dialog_result *>(event->user.data1));
        return;
    }
    if (type == app->view.update_event) {
        app_handle_update_event(app, static_cast<app_update_job *>(event->user.data1));
        return;
    }
    if (type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED) {
        // The scale is followed here, before any coordinate conversion, and the event goes no
        // further.
        app_follow_display_scale(app);
        return;
    }

    // Turns pointer positions into the logical units the rest of the input code expects, using the
    // renderer's scale.
    SDL_ConvertEventToRenderCoordinates(app->view.renderer, event);
    // Focus follows a press before routing, even when a panel or menu then takes the event.
    if (type == SDL_EVENT_MOUSE_BUTTON_DOWN) app_focus_follow_click(app, event->button.x, event->button.y);
    // While any modal panel or menu is open it takes every event, and the workspace sees none.
    if (app_modal_panel_open(app) || app->view.paper_menu_open || app->view.toolbar_menu_open ||
        app->view.ocr_menu_open) {
        panel_input(app, event);
        return;
    }
    workspace_input(app, event);
}

void app_pick_up_lost_results(App *app) {
    // A frame is asked for first, since handling any lost result changes what shows.
    if (is_unposted(app->view.dialog) || app_lost_import_result(app) != nullptr ||
        is_unposted(app->view.update_check))
        app_request_frame(app);
    if (is_unposted(app->view.dialog)) {
        // A lost dialog record goes to the export or the open handler according to the event type
        // it was meant to post.
        if (app->view.dialog->event_type == app->view.export_event)
            app_handle_export_event(app, app->view.dialog);
        else
            app_handle_dialog_event(app, app->view.dialog);
    }
    // Keeps going until app_lost_import_result finds no more lost import results.
    while (app_import_job *job = app_lost_import_result(app))
        app_handle_import_event(app, job);
    if (is_unposted(app->view.update_check)) app_handle_update_event(app, app->view.update_check);
}

void app_run_loop_turn(App *app) {
    // Order of a turn: drain the events, take decoded bands, step light paper, pick up lost
    // results, update text, then draw only if something asked for a frame.
    SDL_Event event;
    while (SDL_PollEvent(&event))
        app_handle_event(app, &event);
    app_take_decoded_bands(app);
    app_light_paper_step(app);
    app_pick_up_lost_results(app);
    app_text_update(app);
    if (app_frame_needed(app)) app_draw_frame(app);
}

void app_run_loop(App *app) {
    while (app->view.running) {
        app_run_loop_turn(app);
        // Waits only while still running, so a quit during the turn ends the loop at once.
        if (app->view.running) app_wait_for_next_turn(app);
    }
}

// The preview panes' scrollbars: a thin track along each pane's edge with a
// thumb as long as the view is to the content. The frame draws them and the
// pointer hits them from the same rectangles; a drag moves the pane with the
// pointer and a press on the track pages toward it, and the other pane follows.
#include <algorithm>

#include "window.h"

namespace {

// Thickness of every bar across its track; with kBarEdgeGap it also makes the corner that the
// sheets pane's two bars leave each other.
constexpr float kBarWidth = 6.0f;
// From the pane's edge to the bar: clear of the divider's grab area.
constexpr float kBarEdgeGap = 6.0f;
// Inset at each end of a track. It keeps the vertical tracks off the toolbar and the pane's
// bottom, and keeps the across track off the pane's left edge.
constexpr float kTrackEndGap = 4.0f;
// A thumb is never shorter than this unless its whole track is. A track shorter than this hides
// its bar entirely.
constexpr float kMinimumThumb = 24.0f;
// A press this close beside a bar still takes it.
constexpr float kGrabSlack = 3.0f;
// The track is a faint wash. The thumb darkens while it is the one being dragged.
constexpr SDL_Color kTrack{0, 0, 0, 28};
constexpr SDL_Color kThumb{40, 40, 40, 120};
constexpr SDL_Color kThumbDragged{20, 20, 20, 200};

// The order in which a press tests the bars and the frame draws them; the first bar that takes a
// press wins.
constexpr app_scrollbar_kind kBars[] = {APP_SCROLLBAR_SHEETS, APP_SCROLLBAR_STRIP,
                                        APP_SCROLLBAR_SHEETS_ACROSS};

// Bars exist only while the workspace resolves to the preview mode, so they vanish during an
// import or before a layout is ready.
bool in_preview(const App *app) {
    return kestro_workspace_mode_resolve(app->workspace.tile_set_count, app->import.busy,
                                         app->workspace.layout_ready) == KESTRO_WORKSPACE_PREVIEW;
}

float along(const app_scrollbar &bar, float x, float y) {
    return bar.vertical ? y : x;
}

float start_of(const SDL_FRect &rect, bool vertical) {
    return vertical ? rect.y : rect.x;
}

float length_of(const SDL_FRect &rect, bool vertical) {
    return vertical ? rect.h : rect.w;
}

// Places the thumb on the track for a view `view` long over content `view + max_scroll` long.
void place_thumb(app_scrollbar *bar, float view) {
    const float track = length_of(bar->track, bar->vertical);
    // Thumb length is the view's share of the content, clamped. For example, a 200 track with view
    // 400 and max_scroll 400 gives 200*400/800 = 100, which the clamp keeps between min(24, 200)
    // and 200.
    const float length =
        std::clamp(track * view / (view + bar->max_scroll), std::min(kMinimumThumb, track), track);
    // The thumb travels over the track less its own length, in proportion to the scroll.
    // Continuing the example, a scroll of 200 gives (200-100)*200/400 = 50. No scroll range means
    // the thumb sits at the start.
    const float offset = bar->max_scroll > 0.0f ? (track - length) * bar->scroll / bar->max_scroll : 0.0f;
    // Starting from the track gives the thumb the track's cross-axis position and thickness; only
    // the along-axis start and length change.
    bar->thumb = bar->track;
    if (bar->vertical) {
        bar->thumb.y += offset;
        bar->thumb.h = length;
    } else {
        bar->thumb.x += offset;
        bar->thumb.w = length;
    }
}

// Hands on an absolute scroll position. The across bar moves the sheets pane sideways; the others
// scroll their pane.
void scroll_by_bar(App *app, app_scrollbar_kind kind, float scroll) {
    if (kind == APP_SCROLLBAR_SHEETS_ACROSS)
        app_scroll_sheets_across(app, scroll);
    else
        app_scroll_pane(app, kind == APP_SCROLLBAR_SHEETS ? APP_PANE_SHEETS : APP_PANE_STRIP, scroll);
}

// A press on the track beside the thumb: a page toward the pointer.
void page_toward(App *app, const app_preview_panes &panes, app_scrollbar_kind kind, int32_t direction) {
    // The vertical bars page by the steps their panes compute. The across bar pages by the pane
    // width less one line step, but never by less than one line step.
    const kestro_layout &layout = app->workspace.layout;
    switch (kind) {
        case APP_SCROLLBAR_SHEETS:
            app_scroll_pane(
                app, APP_PANE_SHEETS,
                kestro_sheets_pane_page_step(panes.sheets, panes.sheet_count, panes.view_height, direction));
            break;
        case APP_SCROLLBAR_STRIP:
            app_scroll_pane(app, APP_PANE_STRIP,
                            kestro_page_strip_page_step(panes.strip, layout.pages, layout.page_count,
                                                        panes.view_height, direction));
            break;
        default:
            app_scroll_sheets_across(
                app, panes.sheets.scroll_x +
                         static_cast<float>(direction) *
                             std::max(panes.pane_width - KESTRO_PREVIEW_LINE_STEP, KESTRO_PREVIEW_LINE_STEP));
            break;
    }
}

}  // namespace

bool app_scrollbar_now(const App *app, const app_preview_panes &panes, app_scrollbar_kind kind,
                       app_scrollbar *out_bar) {
    *out_bar = app_scrollbar{};
    const float top = APP_TOOLBAR_HEIGHT + kTrackEndGap;
    const float bottom = APP_TOOLBAR_HEIGHT + panes.view_height - kTrackEndGap;
    // While the sheets pane scrolls sideways, its vertical track stops short by the corner so that
    // the two bars do not cross.
    const bool across_shows = panes.sheets.max_scroll_x > 0.0f;
    // The sheets pane's bars leave each other the corner they share.
    const float corner = kBarWidth + kBarEdgeGap;
    app_scrollbar &bar = *out_bar;
    switch (kind) {
        case APP_SCROLLBAR_SHEETS:
            bar = {true,
                   {panes.pane_width - kBarEdgeGap - kBarWidth, top, kBarWidth,
                    bottom - top - (across_shows ? corner : 0.0f)},
                   {},
                   panes.sheets.scroll,
                   panes.sheets.max_scroll};
            break;
        case APP_SCROLLBAR_STRIP:
            bar = {true,
                   {panes.strip_pane.x + panes.strip_pane.width - kBarEdgeGap - kBarWidth, top, kBarWidth,
                    bottom - top},
                   {},
                   panes.strip.scroll,
                   panes.strip.max_scroll};
            break;
        case APP_SCROLLBAR_SHEETS_ACROSS:
            // The across bar lies on the pane's bottom edge, from the end gap to short of the
            // corner.
            bar = {false,
                   {kTrackEndGap, bottom - kBarWidth, panes.pane_width - kTrackEndGap - corner, kBarWidth},
                   {},
                   panes.sheets.scroll_x,
                   panes.sheets.max_scroll_x};
            break;
        default:
            return false;
    }
    // The view length lies along the bar: the pane's width for the across bar, the view height for
    // the others.
    const float view = kind == APP_SCROLLBAR_SHEETS_ACROSS ? panes.pane_width : panes.view_height;
    // The bar is hidden when there is nothing to scroll, when the track is empty, outside preview,
    // or when the track is too short for a minimum thumb. The negated comparisons also reject NaN.
    if (!(bar.max_scroll > 0.0f) || !(length_of(bar.track, bar.vertical) > 0.0f) || !in_preview(app) ||
        (kind == APP_SCROLLBAR_SHEETS_ACROSS ? bar.track.w : bar.track.h) < kMinimumThumb) {
        *out_bar = app_scrollbar{};
        return false;
    }
    place_thumb(&bar, view);
    return true;
}

bool app_scrollbar_press(App *app) {
    app_preview_panes panes{};
    if (!in_preview(app) || !app_preview_panes_now(app, &panes)) return false;
    const float x = app->view.pointer_x, y = app->view.pointer_y;
    for (app_scrollbar_kind kind : kBars) {
        app_scrollbar bar{};
        if (!app_scrollbar_now(app, panes, kind, &bar)) continue;
        // Widens only the cross axis, by the slack on both sides. A 6-wide bar takes presses over
        // 12.
        SDL_FRect grab = bar.track;
        if (bar.vertical) {
            grab.x -= kGrabSlack;
            grab.w += 2 * kGrabSlack;
        } else {
            grab.y -= kGrabSlack;
            grab.h += 2 * kGrabSlack;
        }
        if (!draw_rect_contains(grab, x, y)) continue;
        const float at = along(bar, x, y);
        const float thumb_start = start_of(bar.thumb, bar.vertical);
        // A press on the thumb starts a drag and keeps the pointer's offset into the thumb, so
        // that the thumb does not jump. A press elsewhere on the track pages toward the pointer.
        if (at >= thumb_start && at <= thumb_start + length_of(bar.thumb, bar.vertical)) {
            app->view.scrollbar_drag = kind;
            app->view.scrollbar_grab = at - thumb_start;
        } else {
            page_toward(app, panes, kind, at < thumb_start ? -1 : +1);
        }
        app_request_frame(app);
        return true;
    }
    return false;
}

void app_scrollbar_motion(App *app) {
    // Bars are rebuilt from the current state on every motion. If the dragged bar is gone, the
    // drag ends.
    const auto kind = static_cast<app_scrollbar_kind>(app->view.scrollbar_drag);
    app_preview_panes panes{};
    app_scrollbar bar{};
    if (!app_preview_panes_now(app, &panes) || !app_scrollbar_now(app, panes, kind, &bar)) {
        app->view.scrollbar_drag = APP_SCROLLBAR_NONE;
        return;
    }
    // Maps the thumb's start to a scroll position. With a 200 track and a 100 thumb, the room is
    // 100; a thumb start 50 past the track start gives 0.5 * max_scroll.
    const float room = length_of(bar.track, bar.vertical) - length_of(bar.thumb, bar.vertical);
    const float moved = along(bar, app->view.pointer_x, app->view.pointer_y) - app->view.scrollbar_grab -
                        start_of(bar.track, bar.vertical);
    scroll_by_bar(app, kind, room > 0.0f ? moved / room * bar.max_scroll : 0.0f);
}

void app_draw_scrollbars(App *app, const app_preview_panes &panes) {
    // Drawn from the same rectangles that presses hit.
    for (app_scrollbar_kind kind : kBars) {
        app_scrollbar bar{};
        if (!app_scrollbar_now(app, panes, kind, &bar)) continue;
        draw_fill_rect(app->view.renderer, kTrack, bar.track);
        draw_fill_rect(app->view.renderer, app->view.scrollbar_drag == kind ? kThumbDragged : kThumb,
                       bar.thumb);
    }
}

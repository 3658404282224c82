// Where the page strip lies: the pane right of the divider, and the strip of
// pages in it as the last frame drew it. The frame, the page-break handles
// and the image controls all measure it here, so a hit is always on what
// shows.
#include "window.h"

app_strip_pane app_page_strip_pane(const App *app, float output_width) {
    const float pane_x = output_width * app->view.divider_ratio + APP_DIVIDER_HALF_WIDTH;
    return app_strip_pane{pane_x, output_width - pane_x};
}

kestro_page_strip app_page_strip_drawn(const App *app, const app_strip_pane &pane) {
    kestro_page_strip strip = kestro_page_strip_geometry(
        pane.x, pane.width, 0.0f, app->workspace.layout.pages, app->workspace.layout.page_count, 0.0f);
    strip.scroll = app->workspace.editor_scroll;
    strip.first_top = KESTRO_PANE_CONTENT_TOP - app->workspace.editor_scroll;
    return strip;
}

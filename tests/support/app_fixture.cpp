/*
 * Brings a full application record up on SDL's offscreen video driver and drives it the way a user
 * would. Each test gets its own data folder, set through `XDG_DATA_HOME` in the constructor,
 * before `start` runs. `start` and `stop` pair up around every test, and the event helpers
 * multiply logical positions by `scale` before sending. `capture` draws into an off-screen texture
 * and reads it back as RGBA, and `pixel_of` maps logical positions to device pixels with the same
 * `scale`.
 */
#include "app_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

std::ostream &operator<<(std::ostream &out, const Rgba &c) {
    // Values are widened to int so `uint8_t` is printed as a number, not a character, in failure
    // messages.
    return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

std::string current_test_name() {
    // The name is only valid while a test runs. Parameterised names contain '/', which become
    // nested folders further down.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

// Tests run in parallel, and settings and print files live in the data folder:
// each test gets a folder of its own so no test reads what another wrote.
AppFixture::AppFixture() {
    // The folder is `<tmp>/xdg/<Suite>.<Test>`.
    const std::filesystem::path data_home =
        std::filesystem::path(TOLVANE_TEST_TMPDIR) / "xdg" / current_test_name();
    // Clearing the folder first means a rerun never sees settings left by the last run of the same
    // test.
    std::filesystem::remove_all(data_home);
    std::filesystem::create_directories(data_home);
    // The variable is overwritten for the whole process, so the record made in `start` reads this
    // folder.
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
}

// 1.5f prints as "1.500000": trailing zeros go to give "1.5", the dot becomes an underscore, and
// the result is "1_5x". 2.0f gives "2.", loses its dot and ends as "2x".
std::string display_scale_name(const ::testing::TestParamInfo<float> &info) {
    std::string name = std::to_string(info.param);
    name.erase(name.find_last_not_of('0') + 1);
    if (!name.empty() && name.back() == '.') name.pop_back();
    for (char &c : name)
        if (c == '.') c = '_';
    return name + "x";
}

void AppFixture::start(int width, int height, bool with_font, float display_scale) {
    // A second `start` without `stop` fails here; an ASSERT in a void function only returns, so
    // the rest of `start` is skipped.
    ASSERT_EQ(app, nullptr);
    scale = display_scale;
    // The record is zeroed before `app_init_record` and freed with `SDL_free` in `stop`, matching
    // this allocator.
    app = static_cast<App *>(SDL_calloc(1, sizeof(App)));
    ASSERT_NE(app, nullptr);
    app_init_record(app);
    app->view.locale = KESTRO_LOCALE_ENGLISH;
    // Whatever paper this machine's locale prefers, tests lay out on A4.
    app->workspace.paper = KESTRO_PAPER_A4;
    kestro_import_queue_init(&app->import.drop_queue);
    kestro_layout_options_a4(&app->workspace.layout_options, 1000);
    ASSERT_EQ(kestro_document_create(&app->workspace.document), KESTRO_STATUS_OK);
    // The hint must come before `SDL_Init` for the offscreen driver to be picked.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    // The window is sized in device pixels: 1440 by 900 at scale 1.5 makes 2160 by 1350.
    ASSERT_TRUE(SDL_CreateWindowAndRenderer("Tolvane", static_cast<int>(width * scale),
                                            static_cast<int>(height * scale), 0, &app->view.window,
                                            &app->view.renderer))
        << SDL_GetError();
    app_set_display_scale(app, scale);
    // The application may refuse a scale; the test stops here rather than run with mismatched
    // coordinates.
    ASSERT_EQ(app->view.display_scale, scale) << "a display scale the application does not support";
    ASSERT_TRUE(TTF_Init()) << SDL_GetError();
    // Marked ready only once `TTF_Init` has succeeded.
    app->view.ttf_ready = true;
    if (with_font) {
        app->view.ui_font = TTF_OpenFont(TOLVANE_TEST_FONT, 14.0f);
        ASSERT_NE(app->view.ui_font, nullptr) << SDL_GetError();
    }
    ASSERT_TRUE(app_register_events(app)) << SDL_GetError();
    SDL_SetRenderDrawBlendMode(app->view.renderer, SDL_BLENDMODE_BLEND);
}

void AppFixture::stop() {
    // Calling `stop` with no record, or twice, does nothing.
    if (app == nullptr) return;
    app_destroy(app);
    SDL_free(app);
    app = nullptr;
}

void AppFixture::key(SDL_Keycode keycode, SDL_Keymod mod) {
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = keycode;
    event.key.mod = mod;
    event.key.down = true;
    send(event);
}

void AppFixture::left_button(SDL_EventType type, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    // `down` is true only for a button-down event, so `release` sends an up event with `down`
    // false.
    event.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    event.button.windowID = SDL_GetWindowID(app->view.window);
    // Logical positions become device pixels: x 100 at scale 2 is sent as 200.
    event.button.x = x * scale;
    event.button.y = y * scale;
    send(event);
}

void AppFixture::press(float x, float y) {
    left_button(SDL_EVENT_MOUSE_BUTTON_DOWN, x, y);
}

void AppFixture::release(float x, float y) {
    left_button(SDL_EVENT_MOUSE_BUTTON_UP, x, y);
}

void AppFixture::click(float x, float y) {
    press(x, y);
    release(x, y);
}

void AppFixture::move(float x, float y) {
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_MOTION;
    event.motion.windowID = SDL_GetWindowID(app->view.window);
    event.motion.x = x * scale;
    event.motion.y = y * scale;
    send(event);
}

void AppFixture::wheel(float x, float y, float amount) {
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_WHEEL;
    event.wheel.windowID = SDL_GetWindowID(app->view.window);
    event.wheel.mouse_x = x * scale;
    event.wheel.mouse_y = y * scale;
    event.wheel.y = amount;
    send(event);
}

SDL_Surface *AppFixture::render_frame() {
    return capture([this] { app_render(app); });
}

SDL_Surface *AppFixture::capture(const std::function<void()> &draw, Rgba clear) {
    // Presenting would swap the buffer away, so draw into a target texture instead.
    int width = 0, height = 0;
    SDL_GetCurrentRenderOutputSize(app->view.renderer, &width, &height);
    // The target matches the current output size in device pixels, so the surface it returns is
    // that large too.
    SDL_Texture *target = SDL_CreateTexture(app->view.renderer, SDL_PIXELFORMAT_RGBA32,
                                            SDL_TEXTUREACCESS_TARGET, width, height);
    // A failed texture makes `capture` return null, and callers must check for it.
    if (target == nullptr) return nullptr;
    SDL_SetRenderTarget(app->view.renderer, target);
    SDL_SetRenderDrawColor(app->view.renderer, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(app->view.renderer);
    draw();
    SDL_Surface *shot = SDL_RenderReadPixels(app->view.renderer, nullptr);
    // The default target is restored before the texture is destroyed, so the renderer never points
    // at a freed target.
    SDL_SetRenderTarget(app->view.renderer, nullptr);
    SDL_DestroyTexture(target);
    if (shot == nullptr) return nullptr;
    // Converting to RGBA32 gives `pixel_of` one format to read, whatever format the read-back
    // used.
    SDL_Surface *rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(shot);
    return rgba;
}

Rgba AppFixture::pixel_of(SDL_Surface *frame, int x, int y) {
    Rgba c{};
    // The logical position is scaled and truncated: (10, 10) at scale 1.5 reads device pixel (15,
    // 15).
    SDL_ReadSurfacePixel(frame, static_cast<int>(static_cast<float>(x) * scale),
                         static_cast<int>(static_cast<float>(y) * scale), &c.r, &c.g, &c.b, &c.a);
    return c;
}

Rgba AppFixture::pixel_after_render(int x, int y) {
    SDL_Surface *frame = render_frame();
    // A failed frame yields an all-zero colour, which fails any colour check instead of crashing.
    if (frame == nullptr) return {};
    const Rgba c = pixel_of(frame, x, y);
    SDL_DestroySurface(frame);
    return c;
}

std::string AppFixture::temp_dir() {
    // The folder is `<tmp>/app/<Suite>.<Test>`, and it is cleared on each call.
    std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_TMPDIR) / "app" / current_test_name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// An application record brought up on SDL's offscreen driver: a real window
// and renderer without a display. Tests feed it synthetic events, run loop
// turns and read back what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "window.h"

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Rgba &colour);

class AppFixture : public ::testing::Test {
  protected:
    AppFixture();
    void SetUp() override { start(1440, 900); }
    void TearDown() override { stop(); }

    // Brings the record up as start-up does, at the given output size in logical units. At a display
    // scale above 1 the window has that many device pixels per unit and counts in pixels, as on X11.
    void start(int width, int height, bool with_font = true, float scale = 1.0f);
    void stop();

    // Runs the loop's work once: routes queued events, picks up lost results, and
    // draws when the picture can have changed.
    void turn() { app_run_loop_turn(app); }
    // Turns the loop until `done` holds or the timeout passes; false on timeout.
    template <typename Predicate>
    bool turn_until(Predicate done, int timeout_ms = 20000) {
        const Uint64 deadline = SDL_GetTicks() + static_cast<Uint64>(timeout_ms);
        while (!done()) {
            if (SDL_GetTicks() > deadline) return false;
            turn();
            SDL_Delay(1);
        }
        return true;
    }

    void send(SDL_Event event) { app_handle_event(app, &event); }
    // The helpers below take logical positions and send them from the window, in its coordinates.
    void key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE);
    void click(float x, float y);
    void press(float x, float y);
    void release(float x, float y);
    void move(float x, float y);
    void left_button(SDL_EventType type, float x, float y);
    void wheel(float x, float y, float amount);

    // The colour drawn at (x, y) by the last app_render (read before presenting is not possible,
    // so this renders a frame without presenting it).
    // Positions are logical: at a display scale above 1 the device pixel at the logical one's top left is
    // read.
    Rgba pixel_after_render(int x, int y);
    Rgba pixel_of(SDL_Surface *frame, int x, int y);
    // Renders a frame and returns it as an RGBA surface the caller destroys.
    SDL_Surface *render_frame();
    // Runs `draw` against an output of the window's size cleared to the given colour and
    // returns what it drew as an RGBA surface the caller destroys.
    SDL_Surface *capture(const std::function<void()> &draw, Rgba clear = {0, 0, 0, 255});

    // A directory under the test build tree, fresh for each test.
    std::string temp_dir();

    App *app = nullptr;
    // Device pixels per logical unit of the window start() made.
    float scale = 1.0f;
};

// A fixture whose tests run once per display scale they are instantiated with,
// with the same logical positions and expectations at every scale.
template <typename Fixture>
class AtDisplayScales : public Fixture, public ::testing::WithParamInterface<float> {
  protected:
    void SetUp() override { this->start(1440, 900, true, this->GetParam()); }
};

// Names a scaled test by its scale: 1x, 1_5x, 2x.
std::string display_scale_name(const ::testing::TestParamInfo<float> &info);

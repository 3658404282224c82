// Smooth shapes for icons and marks: lines, rings and filled convex shapes
// drawn as triangles whose edges fade out over one device pixel. Points and
// the renderer's line drawing step at whole logical units, which leaves
// stairs on slopes and curves, the larger the display scale.
#include <array>
#include <cmath>
#include <vector>

#include "window.h"

namespace {

constexpr int32_t kCircleSegments = 48;
constexpr float kTurn = 6.28318530718f;

// One device pixel in logical units, as the renderer draws now.
float device_pixel(SDL_Renderer *renderer) {
    float sx = 1.0f, sy = 1.0f;
    if (!SDL_GetRenderScale(renderer, &sx, &sy) || !(sx > 0.0f)) return 1.0f;
    return 1.0f / sx;
}

SDL_FColor draw_colour(SDL_Renderer *renderer, float opacity) {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
    return SDL_FColor{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f * opacity};
}

// Triangles with colours blended over what is drawn, whatever blend mode the
// renderer was left in.
struct triangle_batch {
    std::vector<SDL_Vertex> vertices;

    void add(SDL_FPoint a, SDL_FColor ca, SDL_FPoint b, SDL_FColor cb, SDL_FPoint c, SDL_FColor cc) {
        vertices.push_back({a, ca, {0, 0}});
        vertices.push_back({b, cb, {0, 0}});
        vertices.push_back({c, cc, {0, 0}});
    }
    // The quad a-b-c-d, in order around it.
    void add_quad(SDL_FPoint a, SDL_FColor ca, SDL_FPoint b, SDL_FColor cb, SDL_FPoint c, SDL_FColor cc,
                  SDL_FPoint d, SDL_FColor cd) {
        add(a, ca, b, cb, c, cc);
        add(a, ca, c, cc, d, cd);
    }
    void draw(SDL_Renderer *renderer) const {
        if (vertices.empty()) return;
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetRenderDrawBlendMode(renderer, &mode);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
        SDL_SetRenderDrawBlendMode(renderer, mode);
    }
};

SDL_FPoint offset(SDL_FPoint p, SDL_FPoint direction, float distance) {
    return {p.x + direction.x * distance, p.y + direction.y * distance};
}

// A band along a--b whose full colour spans `core` on each side of the line
// and fades out over `feather` beyond it.
void add_band(triangle_batch &batch, SDL_FPoint a, SDL_FPoint b, SDL_FPoint normal, float core, float feather,
              SDL_FColor full, SDL_FColor clear) {
    const float edges[] = {-core - feather, -core, core, core + feather};
    const SDL_FColor colours[] = {clear, full, full, clear};
    for (size_t i = 0; i + 1 < std::size(edges); ++i) {
        if (edges[i] == edges[i + 1]) continue;
        batch.add_quad(offset(a, normal, edges[i]), colours[i], offset(b, normal, edges[i]), colours[i],
                       offset(b, normal, edges[i + 1]), colours[i + 1], offset(a, normal, edges[i + 1]),
                       colours[i + 1]);
    }
}

// A stroke one logical unit wide covers about as much as a sharp one: its
// full colour spans the width less one device pixel, and each side fades over
// one. At one device pixel a unit, a core that thin leaves the rasteriser
// slivers it drops, so it keeps some width of its own.
float stroke_core(float pixel) {
    return std::max(0.3f * pixel, (1.0f - pixel) / 2.0f);
}

SDL_FPoint circle_point(float cx, float cy, float radius, int32_t index) {
    const float angle = kTurn * static_cast<float>(index) / kCircleSegments;
    return {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
}

}  // namespace

void draw_line(SDL_Renderer *renderer, float x1, float y1, float x2, float y2) {
    if (renderer == nullptr) return;
    const float dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    // Level and upright lines fall on whole pixels and are already sharp.
    if (dx == 0.0f || dy == 0.0f || length == 0.0f) {
        SDL_RenderLine(renderer, x1, y1, x2, y2);
        return;
    }
    const float pixel = device_pixel(renderer);
    const SDL_FPoint along{dx / length, dy / length}, normal{-along.y, along.x};
    // Pixel centres: a line from (0, 0) covers the pixel whose centre is (0.5, 0.5).
    const SDL_FPoint a = offset({x1 + 0.5f, y1 + 0.5f}, along, -0.5f);
    const SDL_FPoint b = offset({x2 + 0.5f, y2 + 0.5f}, along, 0.5f);
    triangle_batch batch;
    add_band(batch, a, b, normal, stroke_core(pixel), pixel, draw_colour(renderer, 1.0f),
             draw_colour(renderer, 0.0f));
    batch.draw(renderer);
}

void draw_circle(SDL_Renderer *renderer, float cx, float cy, float radius) {
    if (renderer == nullptr || !(radius > 0.0f)) return;
    const float pixel = device_pixel(renderer), core = stroke_core(pixel);
    const SDL_FColor full = draw_colour(renderer, 1.0f), clear = draw_colour(renderer, 0.0f);
    const float radii[] = {radius - core - pixel, radius - core, radius + core, radius + core + pixel};
    const SDL_FColor colours[] = {clear, full, full, clear};
    cx += 0.5f;
    cy += 0.5f;
    triangle_batch batch;
    for (int32_t i = 0; i < kCircleSegments; ++i) {
        for (size_t ring = 0; ring + 1 < std::size(radii); ++ring) {
            if (radii[ring] == radii[ring + 1]) continue;
            const float inner = std::max(0.0f, radii[ring]), outer = std::max(0.0f, radii[ring + 1]);
            batch.add_quad(circle_point(cx, cy, inner, i), colours[ring], circle_point(cx, cy, outer, i),
                           colours[ring + 1], circle_point(cx, cy, outer, i + 1), colours[ring + 1],
                           circle_point(cx, cy, inner, i + 1), colours[ring]);
        }
    }
    batch.draw(renderer);
}

void draw_convex_fill(SDL_Renderer *renderer, std::span<const SDL_FPoint> points) {
    if (renderer == nullptr || points.size() < 3) return;
    const float pixel = device_pixel(renderer);
    const SDL_FColor full = draw_colour(renderer, 1.0f), clear = draw_colour(renderer, 0.0f);
    // The points' turning direction tells which side of each edge is outside.
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const SDL_FPoint p = points[i], q = points[(i + 1) % points.size()];
        area += p.x * q.y - q.x * p.y;
    }
    const float outward = area > 0.0f ? -1.0f : 1.0f;
    triangle_batch batch;
    for (size_t i = 1; i + 1 < points.size(); ++i)
        batch.add(points[0], full, points[i], full, points[i + 1], full);
    for (size_t i = 0; i < points.size(); ++i) {
        const SDL_FPoint p = points[i], q = points[(i + 1) % points.size()];
        const float length = std::hypot(q.x - p.x, q.y - p.y);
        if (length == 0.0f) continue;
        const SDL_FPoint normal{outward * -(q.y - p.y) / length, outward * (q.x - p.x) / length};
        batch.add_quad(p, full, q, full, offset(q, normal, pixel), clear, offset(p, normal, pixel), clear);
    }
    batch.draw(renderer);
}

void draw_disc(SDL_Renderer *renderer, float cx, float cy, float radius) {
    if (!(radius > 0.0f)) return;
    std::array<SDL_FPoint, kCircleSegments> points;
    for (int32_t i = 0; i < kCircleSegments; ++i)
        points[static_cast<size_t>(i)] = circle_point(cx + 0.5f, cy + 0.5f, radius, i);
    draw_convex_fill(renderer, points);
}

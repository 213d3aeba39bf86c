#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/Point3.h"
#include "platform/Platform.h"
#include "scene/Commands.h"
#include "scene/StepKind.h"
#include "scene/TriangleGreens.h"
#include "surface/Surface.h"
#include "surface/Triangle.h"

namespace morvane {

// The whole viewing state: observer, screen plane, view size, angle totals, the current
// operation and the current Surface, which it owns.
class Scene {
public:
    static constexpr std::int32_t noOperation = cmd::noOperation;

    Point3 observer;
    Point3 screenPoint;
    std::unique_ptr<Surface> surface;
    // The view is square and fixed; the viewer's window and the render tool's frame take their
    // size from it.
    static constexpr std::int32_t viewSize = 750;
    std::int32_t viewWidth = viewSize;
    std::int32_t viewHeight = viewSize;
    double azimuthTotal = 0;
    double elevationTotal = 0;
    std::int32_t operation = noOperation;
    // Window positions are multiplied by this before their conversion to whole pixels, for a frame
    // drawn larger or smaller than the view (N / 750 for an N x N picture). Not part of the view:
    // Reset keeps it. At exactly 1 every product equals its factor, so the frame is unchanged.
    double frameScale = 1;
    // Surfaces built for window points alone (Surface::keepVerticesOnly): never painted.
    bool verticesOnly = false;

    // Lifecycle (scene/Scene.cpp).
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    void resetView();
    void openSurface(const char* fileName);
    void reset();

    // Operations and stepping (scene/SceneOperations.cpp).
    void command(std::int32_t number, platform::Window& window);
    void step(StepKind kind);
    double clampAngle(double step, double& total);
    // A run of clicks whose frames nobody sees, as morvane-render's first view clicks them: each
    // stepUnseen changes the view as step does but leaves the pass over the triangles to
    // showUnseenSteps, after which the Scene is as the same steps one by one leave it, bit for bit.
    // `times` such steps in a row: the moves and zooms go over the vertices once.
    void stepUnseen(StepKind kind, std::int64_t times = 1);
    void showUnseenSteps();
    // Whether the last step changed what a frame shows. False for a step with nothing to step (no
    // surface, or an operation with no step: none chosen, Reset, Demo), for an observer turn at its
    // stop that left the observer and the screen point bit for bit as they were, and for a light
    // turn that left the light so. A step that said false leaves the next frame as the last one.
    bool lastStepChanged() const { return lastStepChanged_; }

    // Demonstration (scene/SceneDemo.cpp).
    void demo(platform::Window& window);
    void demoOperation(std::int32_t operation, platform::Window& window);
    void showMessage(platform::Window& window, const char* text);

    // Projection (scene/SceneProjection.cpp).
    // The definition of projection: the window position of a point, and of a triangle's corners,
    // in the current view. projectVertices must give, for every vertex, the whole pixel of
    // projectPoint's position times frameScale, bit for bit.
    Point3 projectPoint(Point3 p) const;
    Triangle projectTriangle(Triangle t) const;
    // The window point of every vertex, each projected once, into vertexPoints().
    void projectVertices();
    // The window points of vertex rows begin to end - 1 as projectVertices gives them, row by row
    // into out: what another instance with the same surface and view paints with paintWithPoints.
    void projectRows(std::int64_t begin, std::int64_t end, platform::WindowPoint* out) const;
    // Scratch of a frame: the window point of every vertex, row by row of the vertex grid, as the
    // last projectVertices left them.
    const std::vector<platform::WindowPoint>& vertexPoints() const { return windowPoints; }
    // And the green of every triangle's shade, row by row of the triangle grid.
    const std::vector<std::uint8_t>& triangleGreens() const { return greens.values(); }

    // Painting (scene/ScenePaint.cpp).
    void paint(platform::Window& window);
    // What paint does first: every triangle's normal, light cosine and shade brought up to date
    // for the next frame, which then does not do it again.
    void prepareFrame();
    // paint with the window point of every vertex given (row by row, as vertexPoints holds them)
    // instead of projected here; they become vertexPoints. Points of another count paint as paint.
    void paintWithPoints(platform::Window& window, const platform::WindowPoint* points, std::size_t count);
    // Where a caller may write the window point of every vertex for paintWithPoints to take in
    // place (vertexPoints, sized to the vertex grid; may throw std::bad_alloc); null without a surface.
    platform::WindowPoint* pointsToGive();
    // The definition of painting one triangle: its projected corners times frameScale as whole
    // pixels, filled with the green of its light cosine. paint must give, triangle by triangle in
    // its order, the fill that drawTriangle would.
    void drawTriangle(platform::DrawContext& context, Triangle t) const;
    // Colour by height, for morvane-render: each triangle's own colour, row by row of the triangle
    // grid, which paint darkens by the triangle's light cosine channel by channel, as it darkens
    // the green: toInt(|lightCos| * channel) & 0xFF. No colours (the viewer's case), or a list
    // that does not match the triangle grid, paints the green.
    void colourTriangles(std::vector<platform::Colour> colours) { triangleColours = std::move(colours); }
    // For morvane-render's other inputs, never for a surface data file, whose frames stay the
    // viewer's: the triangles left out of every frame (1 each, row by row of the triangle grid; a
    // list that does not match the grid leaves none out), so the background shows through; and
    // the underside painted in one neutral grey, unlit, wherever the observer sees it.
    void leaveOut(std::vector<std::uint8_t> triangles) { leftOut = std::move(triangles); }
    void paintUndersideGrey(bool grey) { greyUnderside = grey; }
    static constexpr platform::Colour undersideGrey = 0x999999;

private:
    // paint's work; project: whether the window points are projected here or already given.
    void paintFrame(platform::Window& window, bool project);
    std::vector<platform::WindowPoint> windowPoints;
    TriangleGreens greens;
    std::vector<platform::Colour> triangleColours;
    std::vector<std::uint8_t> leftOut;
    bool greyUnderside = false;
    // A slice's fills before those left out are dropped.
    std::vector<platform::Fill> slice;
    bool lastStepChanged_ = false;
};

}  // namespace morvane

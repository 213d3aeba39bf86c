// The C API of the page's pool of workers (web/README.md): each worker's instance mirrors the
// page's view and gives the window points of a slice of the vertex rows; the page's instance
// paints with all of them. A point is the same whichever instance projects it, so the frame is
// the one morvane_paint draws, for any number of workers.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "web/PageView.h"

using namespace morvane;
using namespace morvane::web;

static_assert(sizeof(platform::WindowPoint) == 2 * sizeof(std::int32_t));

extern "C" {

EMSCRIPTEN_KEEPALIVE void morvane_points_only(int on) {
    Viewer& v = viewer();
    v.pointsOnly = on != 0;
    // The surfaces opened after are built without their triangles, a third of the memory.
    v.scene.verticesOnly = v.pointsOnly;
}

// The observer's part of the view as 8 doubles: the observer's x, y, z, the screen point's x, y, z,
// the azimuth's and the elevation's totals. A worker's instance is set to the page's before it
// opens the same heights, as opening keeps the observer.
EMSCRIPTEN_KEEPALIVE const double* morvane_view() {
    static double view[8];
    const Scene& scene = viewer().scene;
    const ObserverView now = observerView(scene);
    const double values[8] = {now.observer.x,    now.observer.y,    now.observer.z,   now.screenPoint.x,
                              now.screenPoint.y, now.screenPoint.z, now.azimuthTotal, now.elevationTotal};
    std::memcpy(view, values, sizeof view);
    return view;
}

EMSCRIPTEN_KEEPALIVE int morvane_set_view(const double* view) {
    Viewer& v = viewer();
    if (v.demonstrating || view == nullptr) {
        return -1;
    }
    v.scene.observer = Point3{view[0], view[1], view[2]};
    v.scene.screenPoint = Point3{view[3], view[4], view[5]};
    v.scene.azimuthTotal = view[6];
    v.scene.elevationTotal = view[7];
    return 0;
}

EMSCRIPTEN_KEEPALIVE int morvane_vertex_rows() {
    const Viewer& v = viewer();
    return v.scene.surface ? v.scene.surface->rowCount() : 0;
}

EMSCRIPTEN_KEEPALIVE int morvane_vertex_cols() {
    const Viewer& v = viewer();
    return v.scene.surface ? v.scene.surface->colCount() : 0;
}

// The window points (x, y, as int32) of vertex rows first to first + count - 1 in the current
// view, row by row; null without a surface, for rows it does not have, or without the memory.
EMSCRIPTEN_KEEPALIVE const std::int32_t* morvane_window_points(int first, int count) {
    Viewer& v = viewer();
    const int rows = morvane_vertex_rows();
    if (rows == 0 || first < 0 || count < 1 || count > rows - first) {
        return nullptr;
    }
    try {
        v.points.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(morvane_vertex_cols()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    v.scene.projectRows(first, first + count, v.points.data());
    return reinterpret_cast<const std::int32_t*>(v.points.data());
}

// Where the page writes the window points of every vertex for morvane_paint_points to paint with
// in place (2 x rows x cols int32), so that they are not copied again; null without a surface or
// without the memory. Valid until the next call that changes the view.
EMSCRIPTEN_KEEPALIVE std::int32_t* morvane_points_buffer() {
    try {
        return reinterpret_cast<std::int32_t*>(viewer().scene.pointsToGive());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Brings the triangles' lighting and shades up to date for the next frame, as a paint does first:
// the page does it while the workers project, and the frame after is only the fills.
EMSCRIPTEN_KEEPALIVE void morvane_prepare_frame() {
    Viewer& v = viewer();
    if (!v.demonstrating) {
        v.scene.prepareFrame();
    }
}

// Paints the current view with the window points of every vertex given (length int32s: x, y, row
// by row, as morvane_window_points gives them) and shows it. -1, painting nothing, during the
// demonstration or for points that are not two for every vertex.
EMSCRIPTEN_KEEPALIVE int morvane_paint_points(const std::int32_t* points, int length) {
    Viewer& v = viewer();
    const std::int64_t vertices = std::int64_t{morvane_vertex_rows()} * morvane_vertex_cols();
    if (v.demonstrating || points == nullptr || vertices == 0 || length != 2 * vertices) {
        return -1;
    }
    try {
        v.scene.paintWithPoints(v.window(), reinterpret_cast<const platform::WindowPoint*>(points),
                                static_cast<std::size_t>(vertices));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    platform::showFrame(v.window());
    return 0;
}

}  // extern "C"

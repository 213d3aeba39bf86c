#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "grid/colour/HeightColours.h"
#include "platform/web/CanvasWindow.h"
#include "scene/Scene.h"

// The page program's one viewer, behind its C API (web/PageApi.cpp): the Scene on the page's frame,
// what was read and the messages JavaScript reads.
namespace morvane::web {

// Where an opened file's bytes are put for the readers, under the name the user gave it, so that
// every message names the file as morvane-render's would.
inline constexpr const char* openFolder = "/open";
// The bundled surface the page opens on.
inline constexpr const char* sampleFolder = "/samples";
inline constexpr const char* sampleName = "surf40.dat";

// The observer's part of the view, which opening a surface keeps (as the window's File > Open
// does) while the surface's own part starts anew.
struct ObserverView {
    Point3 observer;
    Point3 screenPoint;
    double azimuthTotal = 0;
    double elevationTotal = 0;
};

inline ObserverView observerView(const Scene& scene) {
    return {scene.observer, scene.screenPoint, scene.azimuthTotal, scene.elevationTotal};
}

struct Viewer {
    // A frame of size x size pixels: the view's window positions scaled by size / 750, as
    // morvane-render's --size draws them.
    explicit Viewer(std::int32_t size = platform::Window::defaultSize) { resize(size); }
    // The frame becomes size x size pixels; the view stays. May throw std::bad_alloc, leaving the
    // frame as it was.
    void resize(std::int32_t size) {
        auto next = std::make_unique<platform::Window>(size, size);
        // The page shows pixels only: no list of the frame's fills to keep.
        next->keepFills = false;
        frame = std::move(next);
        scene.frameScale =
            size == platform::Window::defaultSize
                ? 1
                : static_cast<double>(size) / static_cast<double>(platform::Window::defaultSize);
    }
    platform::Window& window() { return *frame; }
    Scene scene;
    std::unique_ptr<platform::Window> frame;
    // How the surfaces of morvane_open_binary are coloured, as morvane-render's --colour.
    grid::ColourMap colour = grid::ColourMap::Green;
    // What morvane_read read: the grid as morvane_open_binary takes it, and whether it opens at
    // morvane-render's first view (an input other than a surface data file).
    std::vector<unsigned char> read;
    bool readFirstView = false;
    // Whether the following morvane_open_binary opens at the first view, and paints the underside
    // grey (a page of morvane-render's made of an input other than a surface data file).
    bool firstViewNext = false;
    bool undersideGreyNext = false;
    // While set, a change leaves its frame to morvane_paint: the page shows one frame after a run of
    // changes (a view's steps replayed), or paints a large surface in a task of its own.
    bool holdingFrames = false;
    // An instance that only gives window points (a worker of the page's pool): its clicks move the
    // vertices and the observer without the pass over the triangles, and it paints nothing.
    bool pointsOnly = false;
    // The window points morvane_window_points gave last.
    std::vector<platform::WindowPoint> points;
    // The observer's view when the current surface was opened: the page opens the surface again
    // from it (in other colours) before it replays the steps since, so that they are not doubled.
    std::optional<ObserverView> opened;
    bool demonstrating = false;
    // The last failure's message, and the notes of the last file opened (one a line).
    std::string message;
    std::string notes;
    std::string trace;
    bool tracing = false;
    // The heights' range as read, before the relief was shaped, of the last grid read: what a colour
    // bar labels, as morvane-render's does.
    std::array<double, 2> range{};
};

inline constexpr const char* busy = "the demonstration is running";

// The viewer, replaced whole when the frame starts anew.
std::unique_ptr<Viewer>& viewerHolder();
Viewer& viewer();

// The frame as the window's WM_PAINT paints it, then shown.
void paintAndShow();

// The frame after a change, unless the page holds the frames.
void repaint();

// One click of the view, as the window's button gives it; only its moves on an instance that
// gives window points only.
void click(Viewer& v, StepKind kind);

// The grid prepared, then the model, in place of the old one.
Error showGrid(const std::string& name, grid::HeightGrid& grid);

// Reads a text input at `path` and shows it under `name`.
Error openFile(const std::string& path, const std::string& name);

// The outcome of a call for JavaScript: null on success, else the message, kept until the next call.
const char* outcome(const Error& error);

}  // namespace morvane::web

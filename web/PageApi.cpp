// The page's program: the viewer's Scene on the page's canvas (the web back end, platform/web/),
// driven from JavaScript through the small C API below, which web/README.md describes.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "grid/VoidCells.h"
#include "grid/binary/GridBinary.h"
#include "grid/colour/HeightColours.h"
#include "grid/preparation/ModelBuilder.h"
#include "grid/preparation/SurfacePreparation.h"
#include "grid/view/FirstView.h"
#include "platform/web/CanvasWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "web/PageInput.h"
#include "web/PageView.h"
#include "web/Pick.h"

using namespace morvane;
using namespace morvane::web;

namespace {

// A call that changes the view: -1 during the demonstration (which holds the view), else 0 after
// the change.
template <typename Change>
int whenIdle(Change change) {
    Viewer& v = viewer();
    if (v.demonstrating) {
        return -1;
    }
    change(v);
    return 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* morvane_open(const char* bytes, int length, const char* name) {
    Viewer& v = viewer();
    if (v.demonstrating) {
        return outcome(Error(busy));
    }
    std::string base;
    if (const Error error = putFile(openFolder, bytes, length, name, base)) {
        return outcome(error);
    }
    const std::string path = std::string(openFolder) + "/" + base;
    // The readers name the file as given: the folder is the current one while they read.
    chdir(openFolder);
    const Error error = openFile(base, base);
    chdir("/");
    std::remove(path.c_str());
    return outcome(error);
}

// Reads a file as morvane_open does, without opening it: the grid, prepared as for the view, is
// then morvane_read_bytes() .. + morvane_read_length(), as morvane_open_binary takes it, and its
// notes morvane_notes(). The page reads a large file so on a second instance, in a worker.
EMSCRIPTEN_KEEPALIVE const char* morvane_read(const char* bytes, int length, const char* name) {
    Viewer& v = viewer();
    v.read.clear();
    v.readFirstView = false;
    std::string base;
    if (const Error error = putFile(openFolder, bytes, length, name, base)) {
        return outcome(error);
    }
    chdir(openFolder);
    grid::HeightGrid grid;
    Error error;
    try {
        std::string notes;
        grid::ShapedSurface shaped;
        Point3 light;
        if (!(error = readText(base, grid)) && !(error = prepareGrid(base, grid, notes, shaped, light)) &&
            !(error = binaryOf(grid, light, shaped.place, v.read))) {
            if (!grid.empty()) {
                v.range = {shaped.asRead.lowest, shaped.asRead.highest};
            }
            v.notes = notes;
            v.readFirstView = !grid.light;
        }
    } catch (const std::bad_alloc&) {
        error = Error(base + ": not enough memory");
    }
    chdir("/");
    std::remove((std::string(openFolder) + "/" + base).c_str());
    return outcome(error);
}

EMSCRIPTEN_KEEPALIVE const unsigned char* morvane_read_bytes() {
    return viewer().read.data();
}

EMSCRIPTEN_KEEPALIVE int morvane_read_length() {
    return static_cast<int>(viewer().read.size());
}

// The frame is size x size pixels, 1 to 16384, as morvane-render's --size; the viewer starts anew
// (no surface), so the page calls it first.
EMSCRIPTEN_KEEPALIVE int morvane_frame(int size) {
    if (viewer().demonstrating || size < 1 || size > 16384) {
        return -1;
    }
    viewerHolder() = std::make_unique<Viewer>(size);
    return 0;
}

// The frame becomes size x size pixels (1 to 16384) with the view kept, as the page fits the
// canvas to its window: the frame is then morvane-render --size's after the same clicks.
EMSCRIPTEN_KEEPALIVE int morvane_resize(int size) {
    Viewer& v = viewer();
    if (v.demonstrating || size < 1 || size > 16384) {
        return -1;
    }
    try {
        v.resize(size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    platform::invalidate(v.window());
    repaint();
    return 0;
}

// How the following morvane_open_binary colours its surface: green (the viewer's), terrain,
// viridis or grey, as morvane-render's --colour.
EMSCRIPTEN_KEEPALIVE int morvane_colour(const char* name) {
    const std::optional<grid::ColourMap> map = grid::colourMapNamed(name ? name : "");
    if (!map) {
        return -1;
    }
    viewer().colour = *map;
    return 0;
}

// Whether the following morvane_open_binary opens at morvane-render's first view, as the last
// morvane_read says of the file it read.
EMSCRIPTEN_KEEPALIVE void morvane_first_view_next(int firstView) {
    viewer().firstViewNext = firstView != 0;
}

EMSCRIPTEN_KEEPALIVE void morvane_hold_frames(int on) {
    viewer().holdingFrames = on != 0;
}

EMSCRIPTEN_KEEPALIVE void morvane_restore_opened_view() {
    Viewer& v = viewer();
    if (v.demonstrating || !v.opened) {
        return;
    }
    v.scene.observer = v.opened->observer;
    v.scene.screenPoint = v.opened->screenPoint;
    v.scene.azimuthTotal = v.opened->azimuthTotal;
    v.scene.elevationTotal = v.opened->elevationTotal;
}

EMSCRIPTEN_KEEPALIVE void morvane_underside_grey_next(int grey) {
    viewer().undersideGreyNext = grey != 0;
}

EMSCRIPTEN_KEEPALIVE int morvane_read_first_view() {
    return viewer().readFirstView ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* morvane_open_sample() {
    if (viewer().demonstrating) {
        return outcome(Error(busy));
    }
    chdir(sampleFolder);
    const Error error = openFile(sampleName, sampleName);
    chdir("/");
    return outcome(error);
}

EMSCRIPTEN_KEEPALIVE const char* morvane_open_binary(const unsigned char* bytes, int length) {
    Viewer& v = viewer();
    if (v.demonstrating) {
        return outcome(Error(busy));
    }
    grid::HeightGrid grid;
    std::optional<grid::ColourPlace> place;
    try {
        if (const Error error = grid::gridOfBinary(bytes, length, grid, place)) {
            return outcome(error);
        }
        const Point3 light = *grid.light;
        // Cells without data (NaN, from morvane_read or a page of morvane-render) filled as the
        // readers fill them and left out; every other height stays exactly as it is. A file that
        // morvane_read read, other than a surface data file, opens at morvane-render's first view.
        if (const Error error = grid::fillVoidCells(grid)) {
            return outcome(error);
        }
        const bool firstView = std::exchange(v.firstViewNext, false);
        const bool greyUnderside = std::exchange(v.undersideGreyNext, false) || firstView;
        const std::vector<grid::ViewStep> steps =
            firstView ? grid::firstViewSteps(grid) : std::vector<grid::ViewStep>{};
        std::vector<platform::Colour> colours;
        // Colours where the bytes say they lie, else (a surface data file) over the heights.
        if (v.colour != grid::ColourMap::Green) {
            colours = place ? grid::triangleColours(grid, grid::scaleOf(v.colour, *place))
                            : grid::triangleColours(grid, v.colour, grid::heightRange(grid));
        }
        v.scene.colourTriangles(std::move(colours));
        v.scene.leaveOut(v.pointsOnly ? std::vector<std::uint8_t>{} : grid::voidTriangles(grid));
        v.scene.paintUndersideGrey(greyUnderside);
        const ObserverView before = observerView(v.scene);
        if (const Error error = grid::buildModel(grid, light, v.scene)) {
            return outcome(error);
        }
        v.opened = before;
        if (!steps.empty()) {
            grid::clickFirstView(steps, v.scene);
        }
    } catch (const std::bad_alloc&) {
        return outcome(Error("not enough memory for the view's heights"));
    }
    v.notes.clear();
    platform::invalidate(v.window());
    repaint();
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE const char* morvane_notes() {
    return viewer().notes.c_str();
}

EMSCRIPTEN_KEEPALIVE int morvane_operation_count() {
    return static_cast<int>(std::size(operations));
}

EMSCRIPTEN_KEEPALIVE const char* morvane_operation_name(int index) {
    if (index < 0 || index >= morvane_operation_count()) {
        return nullptr;
    }
    return operations[index].menuText;
}

EMSCRIPTEN_KEEPALIVE int morvane_choose(int index) {
    if (index < 0 || index >= morvane_operation_count()) {
        return -1;
    }
    return whenIdle([index](Viewer& v) { v.scene.command(operations[index].command, v.window()); });
}

EMSCRIPTEN_KEEPALIVE int morvane_operation() {
    const Viewer& v = viewer();
    for (int i = 0; i < morvane_operation_count(); ++i) {
        if (operations[i].command == v.scene.operation) {
            return i;
        }
    }
    return -1;
}

EMSCRIPTEN_KEEPALIVE int morvane_click(int button) {
    if (button != 0 && button != 1) {
        return -1;
    }
    return whenIdle([button](Viewer& v) {
        click(v, button == 0 ? StepDown : StepUp);
        repaint();
    });
}

EMSCRIPTEN_KEEPALIVE int morvane_step(int index, int clicks) {
    if (index < 0 || index >= morvane_operation_count()) {
        return -1;
    }
    return whenIdle([index, clicks](Viewer& v) {
        v.scene.command(operations[index].command, v.window());
        const StepKind kind = clicks > 0 ? StepUp : StepDown;
        const std::int64_t count = clicks > 0 ? clicks : -std::int64_t{clicks};
        for (std::int64_t i = 0; i < count; ++i) {
            click(v, kind);
        }
        repaint();
    });
}

EMSCRIPTEN_KEEPALIVE int morvane_reset() {
    return whenIdle([](Viewer& v) {
        v.scene.command(cmd::Reset, v.window());
        // The steps since are counted from here: a surface opened again starts from this view.
        v.opened = observerView(v.scene);
        repaint();
    });
}

EMSCRIPTEN_KEEPALIVE int morvane_demo() {
    return whenIdle([](Viewer& v) {
        v.demonstrating = true;
        v.scene.command(cmd::Demo, v.window());
        v.demonstrating = false;
        // It ends on the reset view, from which the steps after it count.
        v.opened = observerView(v.scene);
        // As in the window, "Demo Finished!" stays on the white frame until the next repaint (a
        // click), which shows the reset view.
        platform::showFrame(v.window());
    });
}

// Whether the last click changed the view: 0 when it met a stop (an observer turn at +/-45 degrees)
// or had nothing to step.
EMSCRIPTEN_KEEPALIVE int morvane_step_changed() {
    return viewer().scene.lastStepChanged() ? 1 : 0;
}

// 1: the running demonstration's remaining pauses do not wait, so that it ends at once; 0 again for
// the next one.
EMSCRIPTEN_KEEPALIVE void morvane_skip_pauses(int on) {
    platform::skipPauses(on != 0);
}

// The grid point under pixel (x, y) of the frame shown (web/Pick.h): its row, column and height as
// three doubles, or null over the background and during the demonstration.
EMSCRIPTEN_KEEPALIVE const double* morvane_pick(int x, int y) {
    static double picked[3];
    const Viewer& v = viewer();
    if (v.demonstrating) {
        return nullptr;
    }
    const std::optional<PickedPoint> point = pickPoint(v.scene, x, y);
    if (!point) {
        return nullptr;
    }
    picked[0] = static_cast<double>(point->row);
    picked[1] = static_cast<double>(point->col);
    picked[2] = point->height;
    return picked;
}

// The lowest and highest height as read of the last file read or opened (two doubles).
EMSCRIPTEN_KEEPALIVE const double* morvane_range() {
    return viewer().range.data();
}

// The colour-by-height map's colour at the fraction t of the range (0x00BBGGRR), for the page's
// colour bar; the map of morvane_colour.
EMSCRIPTEN_KEEPALIVE unsigned morvane_colour_at(double t) {
    return grid::colourAt(viewer().colour, t);
}

// A height as a colour bar labels it: six significant digits, then " m" for metres.
EMSCRIPTEN_KEEPALIVE const char* morvane_height_label(double height, int metres) {
    static char text[48];
    std::snprintf(text, sizeof text, "%.6g%s", height, metres ? " m" : "");
    return text;
}

EMSCRIPTEN_KEEPALIVE int morvane_demonstrating() {
    return viewer().demonstrating ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void morvane_paint() {
    if (!viewer().demonstrating && !viewer().pointsOnly) {
        paintAndShow();
    }
}

EMSCRIPTEN_KEEPALIVE void morvane_trace(int on) {
    Viewer& v = viewer();
    v.trace.clear();
    platform::traceTo(on ? &v.trace : nullptr);
}

EMSCRIPTEN_KEEPALIVE const char* morvane_trace_text() {
    return viewer().trace.c_str();
}

EMSCRIPTEN_KEEPALIVE const void* morvane_pixels() {
    return viewer().window().pixels.data();
}

EMSCRIPTEN_KEEPALIVE int morvane_width() {
    return viewer().window().width;
}

EMSCRIPTEN_KEEPALIVE int morvane_height() {
    return viewer().window().height;
}

}  // extern "C"

#include "web/PageView.h"

#include <new>
#include <utility>

#include "grid/VoidCells.h"
#include "grid/binary/GridBinary.h"
#include "grid/preparation/ModelBuilder.h"
#include "grid/preparation/SurfacePreparation.h"
#include "grid/view/FirstView.h"
#include "web/PageInput.h"

namespace morvane::web {

std::unique_ptr<Viewer>& viewerHolder() {
    static std::unique_ptr<Viewer>* held = new std::unique_ptr<Viewer>(std::make_unique<Viewer>());
    return *held;
}

Viewer& viewer() {
    return *viewerHolder();
}

void paintAndShow() {
    Viewer& v = viewer();
    v.scene.paint(v.window());
    platform::showFrame(v.window());
}

void repaint() {
    if (!viewer().holdingFrames && !viewer().pointsOnly) {
        paintAndShow();
    }
}

void click(Viewer& v, StepKind kind) {
    if (v.pointsOnly) {
        v.scene.stepUnseen(kind);
    } else {
        v.scene.step(kind);
    }
    platform::invalidate(v.window());
}

// The grid prepared, then the model, in place of the old one.
Error showGrid(const std::string& name, grid::HeightGrid& grid) {
    Viewer& v = viewer();
    std::string notes;
    grid::ShapedSurface shaped;
    Point3 light;
    if (const Error error = prepareGrid(name, grid, notes, shaped, light)) {
        return error;
    }
    if (!grid.empty()) {
        v.range = {shaped.asRead.lowest, shaped.asRead.highest};
    }
    // File > Open in a coloured page keeps its colours, as morvane-render --colour gives them.
    std::vector<platform::Colour> colours;
    if (v.colour != grid::ColourMap::Green && !grid.empty()) {
        colours = grid::triangleColours(grid, grid::scaleOf(v.colour, shaped.place));
    }
    v.scene.colourTriangles(std::move(colours));
    // Other inputs than a surface data file open at morvane-render's first view, voids left out.
    const bool surfaceFile = grid.light.has_value();
    v.scene.leaveOut(surfaceFile ? std::vector<std::uint8_t>{} : grid::voidTriangles(grid));
    v.scene.paintUndersideGrey(!surfaceFile);
    const ObserverView before = observerView(v.scene);
    if (const Error error = grid::buildModel(grid, light, v.scene)) {
        return Error(name + ": " + error.message());
    }
    v.opened = before;
    if (!shaped.firstView.empty()) {
        grid::clickFirstView(shaped.firstView, v.scene);
    }
    v.notes = notes;
    platform::invalidate(v.window());
    repaint();
    return Error{};
}

// The outcome of a call for JavaScript: null on success, else the message, kept until the next call.
const char* outcome(const Error& error) {
    Viewer& v = viewer();
    if (!error) {
        return nullptr;
    }
    v.message = error.message();
    return v.message.c_str();
}

Error openFile(const std::string& path, const std::string& name) {
    grid::HeightGrid grid;
    try {
        if (const Error error = readText(path, grid)) {
            return error;
        }
        return showGrid(name, grid);
    } catch (const std::bad_alloc&) {
        return Error(name + ": not enough memory");
    }
}

}  // namespace morvane::web

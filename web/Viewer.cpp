// The page's program: the viewer's Scene on the page's canvas (the web back end, platform/web/),
// driven from JavaScript through the small C API below, which web/README.md describes.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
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
#include "grid/FirstView.h"
#include "grid/GridBinary.h"
#include "grid/GridReduction.h"
#include "grid/HeightColours.h"
#include "grid/HeightGrid.h"
#include "grid/ModelBuilder.h"
#include "grid/Relief.h"
#include "grid/SurfacePreparation.h"
#include "grid/VoidCells.h"
#include "platform/web/CanvasWindow.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/MatrixTextReader.h"
#include "readers/ReadSettings.h"
#include "readers/SurfaceFileReader.h"
#include "readers/XyzReader.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "web/Pick.h"

namespace morvane::web {

namespace {

// Where an opened file's bytes are put for the readers, under the name the user gave it, so that
// every message names the file as morvane-render's would.
constexpr const char* openFolder = "/open";
// The bundled surface the page opens on.
constexpr const char* sampleFolder = "/samples";
constexpr const char* sampleName = "surf40.dat";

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

std::unique_ptr<Viewer>& viewerHolder() {
    static std::unique_ptr<Viewer>* held = new std::unique_ptr<Viewer>(std::make_unique<Viewer>());
    return *held;
}

Viewer& viewer() {
    return *viewerHolder();
}

// The frame after a change: painted as the window's WM_PAINT paints it, then shown.
void repaint() {
    Viewer& v = viewer();
    v.scene.paint(v.window());
    platform::showFrame(v.window());
}

// The base of the name, as the user's file chooser gives it; never a path out of the folder.
std::string baseName(const char* name) {
    std::string base = name ? name : "";
    const std::size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) {
        base.erase(0, slash + 1);
    }
    if (base.empty() || base == "." || base == "..") {
        base = "surface";
    }
    return base;
}

// The text inputs morvane-render reads, chosen as it chooses them; a raster needs GDAL, which the
// page has not.
Error readText(const std::string& name, grid::HeightGrid& grid) {
    readers::InputFile input;
    if (const Error error = input.open(name)) {
        return error;
    }
    if (const std::string_view container = readers::compressedContainer(input); !container.empty()) {
        return Error(name + ": " + std::string(container) + " is not opened: its contents may unpack to " +
                     "any size; unpack it first and read what it holds");
    }
    const readers::ReadSettings settings{};
    switch (readers::chooseInputFormat(readers::InputFormat::Automatic, input)) {
        case readers::InputFormat::SurfaceFile:
            if (Error error = readers::readSurfaceFile(input, grid)) {
                return error;
            }
            grid.sourceRows = grid.rows;
            grid.sourceCols = grid.cols;
            grid::reduceGrid(grid, settings.maxGrid);
            return Error{};
        case readers::InputFormat::MatrixText:
            return readers::readMatrixText(input, false, settings, grid);
        case readers::InputFormat::Csv:
            return readers::readMatrixText(input, true, settings, grid);
        case readers::InputFormat::Xyz:
            return readers::readXyz(input, settings, grid);
        case readers::InputFormat::Raster:
        case readers::InputFormat::Automatic:
            break;
    }
    return Error(name +
                 ": unknown format: not a surface data file, matrix text, CSV or gridded XYZ; a raster "
                 "(GeoTIFF, ...) becomes a page with morvane-render " +
                 name + " -o view.html");
}

// As morvane-render makes the surface of a grid read (grid/SurfacePreparation.h), at its first
// view and its default relief: its notes, one a line, how it was shaped and its light.
Error prepareGrid(const std::string& name, grid::HeightGrid& grid, std::string& notes,
                  grid::ShapedSurface& shaped, Point3& light) {
    std::vector<std::string> said;
    if (const Error error = grid::settleGrid(name, grid, said)) {
        return error;
    }
    shaped = grid::shapeSurface(name, grid, grid::ReliefSettings{}, true, said);
    if (!grid.empty()) {
        viewer().range = {shaped.asRead.lowest, shaped.asRead.highest};
    }
    light = grid::lightOf(grid, std::nullopt);
    if (std::string note = grid::nothingToDrawNote(name, grid); !note.empty()) {
        said.push_back(std::move(note));
    }
    for (const std::string& note : said) {
        notes += note + "\n";
    }
    return Error{};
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
    if (const Error error = grid::buildModel(grid, light, v.scene)) {
        return Error(name + ": " + error.message());
    }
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

// The view's binary heights of a prepared grid: the light, the counts, the heights and, for an
// input other than a surface data file, where its colours lie.
Error binaryOf(const grid::HeightGrid& grid, Point3 light, const grid::ColourPlace& place,
               std::vector<unsigned char>& bytes) {
    const std::int64_t rows = grid.empty() ? 0 : grid.rows;
    const std::int64_t cols = grid.empty() ? 0 : grid.cols;
    constexpr auto most = static_cast<std::int64_t>(grid::gridBinaryHeader + grid::gridBinaryPlace);
    if (rows > INT32_MAX || cols > INT32_MAX || rows * cols * 8 > INT32_MAX - most) {
        return Error("the grid of " + std::to_string(rows) + " x " + std::to_string(cols) +
                     " points is too large");
    }
    bytes =
        grid::gridBinary(grid, light, grid.light ? std::nullopt : std::optional<grid::ColourPlace>(place));
    return Error{};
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

// The bytes of a file put where the readers find them under its name; gives that name.
Error putFile(const char* bytes, int length, const char* name, std::string& base) {
    if (length < 0 || (bytes == nullptr && length > 0)) {
        return Error("no file");
    }
    mkdir(openFolder, 0700);
    base = baseName(name);
    const std::string path = std::string(openFolder) + "/" + base;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file || std::fwrite(bytes, 1, static_cast<std::size_t>(length), file.get()) !=
                     static_cast<std::size_t>(length)) {
        std::remove(path.c_str());
        return Error("cannot open '" + base + "': not enough memory");
    }
    return Error{};
}

constexpr const char* busy = "the demonstration is running";

}  // namespace

}  // namespace morvane::web

using namespace morvane;
using namespace morvane::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* morvane_open(const char* bytes, int length, const char* name) {
    Viewer& v = viewer();
    if (v.demonstrating) {
        return outcome(Error(busy));
    }
    std::string base;
    if (const Error error = putFile(bytes, length, name, base)) {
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
    if (const Error error = putFile(bytes, length, name, base)) {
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
        v.scene.leaveOut(grid::voidTriangles(grid));
        v.scene.paintUndersideGrey(greyUnderside);
        if (const Error error = grid::buildModel(grid, light, v.scene)) {
            return outcome(error);
        }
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
    Viewer& v = viewer();
    if (v.demonstrating || index < 0 || index >= morvane_operation_count()) {
        return -1;
    }
    v.scene.command(operations[index].command, v.window());
    return 0;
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
    Viewer& v = viewer();
    if (v.demonstrating || (button != 0 && button != 1)) {
        return -1;
    }
    v.scene.step(button == 0 ? StepDown : StepUp);
    platform::invalidate(v.window());
    repaint();
    return 0;
}

EMSCRIPTEN_KEEPALIVE int morvane_step(int index, int clicks) {
    Viewer& v = viewer();
    if (v.demonstrating || index < 0 || index >= morvane_operation_count()) {
        return -1;
    }
    v.scene.command(operations[index].command, v.window());
    const StepKind kind = clicks > 0 ? StepUp : StepDown;
    const std::int64_t count = clicks > 0 ? clicks : -std::int64_t{clicks};
    for (std::int64_t i = 0; i < count; ++i) {
        v.scene.step(kind);
        platform::invalidate(v.window());
    }
    repaint();
    return 0;
}

EMSCRIPTEN_KEEPALIVE int morvane_reset() {
    Viewer& v = viewer();
    if (v.demonstrating) {
        return -1;
    }
    v.scene.command(cmd::Reset, v.window());
    repaint();
    return 0;
}

EMSCRIPTEN_KEEPALIVE int morvane_demo() {
    Viewer& v = viewer();
    if (v.demonstrating) {
        return -1;
    }
    v.demonstrating = true;
    v.scene.command(cmd::Demo, v.window());
    v.demonstrating = false;
    // As in the window, "Demo Finished!" stays on the white frame until the next repaint (a click),
    // which shows the reset view.
    platform::showFrame(v.window());
    return 0;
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
    if (!viewer().demonstrating) {
        repaint();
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

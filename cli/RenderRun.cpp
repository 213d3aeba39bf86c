#include "cli/RenderRun.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/FrameInAdvance.h"
#include "cli/InputView.h"
#include "cli/Progress.h"
#include "cli/RunThreads.h"
#include "cli/arguments/Arguments.h"
#include "cli/arguments/Usage.h"
#include "cli/outputs/OutputGuard.h"
#include "cli/outputs/RenderAnimation.h"
#include "cli/outputs/RenderOutputs.h"
#include "errors/Error.h"
#include "errors/Printable.h"
#include "grid/VoidCells.h"
#include "grid/colour/HeightColours.h"
#include "grid/preparation/ModelBuilder.h"
#include "grid/preparation/SurfacePreparation.h"
#include "grid/relief/Relief.h"
#include "grid/relief/ReliefRule.h"
#include "grid/view/FirstView.h"
#include "parallel/Workers.h"
#include "platform/raster/RasterWindow.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/InputReader.h"
#include "readers/ReadSettings.h"
#include "scene/Scene.h"
#include "writers/AtomicFile.h"
#include "writers/ColourBar.h"
#include "writers/SurfaceFileWriter.h"
#include "writers/ViewPageWriter.h"
#include "writers/animation/AnimationOutput.h"
#include "writers/png/PngWriter.h"

namespace morvane::cli {

using grid::buildModel;
using grid::ColourMap;
using grid::HeightGrid;
using readers::readInput;
using readers::ReadSettings;
using writers::AtomicFile;
using writers::ColourBar;
using writers::colourBarHeight;
using writers::drawColourBar;
using writers::surfaceFileText;
using writers::writeFileAtomically;

namespace {

constexpr const char* program = "morvane-render";

bool endAtOnce = false;

// The map asked for, else terrain for heights on the ground (a raster, gridded XYZ), as the reader
// chose the input's format, and the viewer's green for the other inputs.
ColourMap mapFor(const Options& options, readers::InputFormat format) {
    if (options.colour) {
        return *options.colour;
    }
    return format == readers::InputFormat::Raster || format == readers::InputFormat::Xyz ? ColourMap::Terrain
                                                                                         : ColourMap::Green;
}

Colouring colouringFor(const Options& options, readers::InputFormat format, std::ostream& err) {
    Colouring colouring;
    colouring.map = mapFor(options, format);
    if (options.colourBar && !options.output.empty()) {
        if (colouring.map == ColourMap::Green) {
            err << program << ": --colour-bar is not drawn: green colours every height alike "
                << "(--colour terrain, viridis or grey colour by height)\n";
        } else {
            colouring.bar = ColourBar{grid::HeightScale{colouring.map, {}, std::nullopt}, false};
        }
    }
    return colouring;
}

// The colour of each triangle of the grid as it is drawn, and the bar's range and unit from the
// heights as read. A surface data file's heights have no sea level: terrain spans them whole.
std::vector<platform::Colour> colourByHeight(const HeightGrid& grid, const grid::ShapedSurface& shaped,
                                             Colouring& colouring) {
    if (colouring.map == ColourMap::Green) {
        return {};
    }
    const bool seaLevel = colouring.map == ColourMap::Terrain && !grid.light;
    if (colouring.bar) {
        colouring.bar->scale.range = shaped.asRead;
        colouring.bar->scale.seaLevel = seaLevel ? std::optional<double>(0) : std::nullopt;
        colouring.bar->metres = grid.ground && grid.ground->heightsInMetres;
    }
    // The bar's range where the heights were shaped, so that a height takes the bar's colour for it.
    return grid::triangleColours(grid, grid::scaleOf(colouring.map, shaped.place));
}

// Lays the frame out while the input is read, when there is a picture to write.
void startFrame(const Options& options, bool withBar, std::optional<FrameInAdvance>& frame) {
    const OutputRow& row = outputRow(options.outputKind);
    if (options.output.empty() || !row.needsFrame) {
        return;
    }
    const std::int32_t height = options.size + (withBar ? colourBarHeight(options.size) : 0);
    if (row.holds == platform::Window::Holds::FillsOnly) {
        // The SVG is written from the list of fills: no pixel is filled, and no thread is started
        // ahead, since a grid's ranges start those they are worth.
        frame.emplace(options.size, height, platform::Window::Holds::FillsOnly);
        return;
    }
    // Threads take long to start next to a small frame's layout and encoding: they come up
    // while the input is read.
    Workers::shared().prepare(row.threadsAhead ? row.threadsAhead(options.size)
                                               : Workers::shared().threadCount());
    frame.emplace(options.size, height, platform::Window::Holds::Pixels);
}

void say(std::ostream& err, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        err << program << ": " << printable(note) << "\n";
    }
}

// The grid of the input, reduced when it is too large (and said so), its void cells filled.
Error readGrid(const Options& options, const ReadSettings& settings, HeightGrid& grid, std::ostream& err) {
    if (const Error error = readInput(options.input, options.inputFormat, settings, grid)) {
        // A stream is read from its copy: the message names the stream as it was given.
        std::string message = error.message();
        const std::string copy = readers::streamCopyOf(options.input);
        for (std::size_t at = copy.empty() ? std::string::npos : message.find(copy); at != std::string::npos;
             at = message.find(copy, at + options.input.size())) {
            message.replace(at, copy.size(), options.input);
        }
        return Error(message);
    }
    std::vector<std::string> notes;
    const Error error = grid::settleGrid(options.input, grid, notes);
    say(err, notes);
    return error;
}

// An input other than a surface data file (one without its own light) as the surface that is
// drawn and written: square cells, its relief at the scale asked for, and, for the first view,
// turned north away.
grid::ShapedSurface shapeSurface(const Options& options, HeightGrid& grid, std::ostream& err) {
    if (grid.light && (options.relief.scale != grid::ReliefScale::Fit || options.relief.exaggeration != 1)) {
        err << program << ": --relief and --exaggeration are not used: " << printable(options.input)
            << " is drawn by the viewer's own rule\n";
    }
    std::vector<std::string> notes;
    grid::ShapedSurface shaped =
        grid::shapeSurface(options.input, grid, options.relief, options.view != StartView::Viewer, notes);
    say(err, notes);
    return shaped;
}

// The input's own light, else the one asked for, else the default.
Point3 lightFor(const Options& options, const HeightGrid& grid, std::ostream& err) {
    if (grid.light && options.light) {
        err << program << ": --light is not used: " << printable(options.input)
            << " carries its own light vector\n";
    }
    return grid::lightOf(grid, options.light);
}

// --write-dat: the grid that is drawn and its light, as a surface data file, flushed to a
// temporary file; it takes its name only once the picture is written. Standard output cannot be
// taken back: the text waits in `text` until then.
Error writeSurfaceData(const Options& options, const HeightGrid& grid, Point3 light, AtomicFile& file,
                       std::string& text) {
    text = surfaceFileText(grid, light);
    if (options.writeDat == standardStream) {
        return Error{};
    }
    Error failure = file.open(options.writeDat);
    if (failure || (failure = file.write(text.data(), text.size())) || (failure = file.flush())) {
        return Error("cannot write '" + options.writeDat + "': " + failure.message());
    }
    text.clear();
    return Error{};
}

Error commitSurfaceData(const Options& options, AtomicFile& file, const std::string& text) {
    if (options.writeDat.empty()) {
        return Error{};
    }
    Error failure = options.writeDat == standardStream
                        ? writeFileAtomically(standardStream, text.data(), text.size())
                        : file.commit();
    if (failure) {
        return Error("cannot write '" + options.writeDat + "': " + failure.message());
    }
    return Error{};
}

// The files the run writes, as the command line names them.
std::vector<NamedOutput> outputsOf(const Options& options) {
    std::vector<NamedOutput> outputs;
    if (!options.output.empty()) {
        outputs.push_back({"-o", options.output});
    }
    if (!options.writeDat.empty()) {
        outputs.push_back({"--write-dat", options.writeDat});
    }
    return outputs;
}

// view.html: the grid as drawn, its light and the steps after the first view's, which the page
// replays itself.
Error writePage(const Options& options, const Colouring& colouring, const HeightGrid& grid, Point3 light,
                const grid::ShapedSurface& shaped, bool viewerFrames) {
    writers::ViewPage page{&grid, light, options.size, grid::colourMapName(colouring.map), {}, {}, {}, false};
    page.greyUnderside = !viewerFrames;
    // The page colours as the picture in whichever map it is shown.
    if (!grid.light) {
        page.place = shaped.place;
    }
    if (colouring.bar) {
        page.bar = shaped.asRead;
        page.barMetres = grid.ground && grid.ground->heightsInMetres;
    }
    for (const grid::ViewStep& step : shaped.firstView) {
        page.steps.push_back({step.command, step.clicks});
    }
    for (const Action& action : options.actions) {
        page.steps.push_back({action.command, action.reset ? 0 : action.clicks});
    }
    if (options.input != "-") {
        page.name = options.input.substr(options.input.find_last_of('/') + 1);
    }
    if (const Error written = writers::writeViewPage(options.output, page)) {
        return Error("cannot write '" + options.output + "': " + written.message());
    }
    return Error{};
}

// The Scene's model from the grid, at the frame's scale.
Error buildScene(const Options& options, HeightGrid& grid, Point3 light, Scene& scene, std::ostream& err) {
    if (const std::string note = grid::nothingToDrawNote(options.input, grid); !note.empty()) {
        // No triangle: the picture is the empty window, as the viewer shows it; said, not refused.
        err << program << ": " << printable(note) << "\n";
        // The empty model draws that window alike, without a model of a line of points, which
        // would cost as much as a surface of as many.
        grid = HeightGrid{};
    }
    if (const Error error = buildModel(grid, light, scene)) {
        return Error(options.input + ": " + error.message());
    }
    // A frame of another size than the view: window positions scaled before they become pixels.
    if (options.size != defaultFrameSize) {
        scene.frameScale = static_cast<double>(options.size) / static_cast<double>(defaultFrameSize);
    }
    return Error{};
}

// The frame after every click, as a still picture or, played, as an animation.
Error drawAndWrite(const Options& options, const Colouring& colouring, Scene& scene, platform::Window& window,
                   std::ostream& err, bool terminal) {
    // Only the SVG needs the list of fills; a large grid's list is large.
    const OutputRow& row = outputRow(options.outputKind);
    window.keepFills = row.holds == platform::Window::Holds::FillsOnly;
    Error written;
    if (row.plays) {
        written = writeAnimationFile(options, colouring, scene, window, err, terminal);
    } else {
        {
            Progress progress(err, terminal, "applying the steps", clicksOf(options.actions));
            applyActions(options.actions, scene, window, progress);
        }
        platform::invalidate(window);
        scene.paint(window);
        // The SVG writes its own bar.
        if (colouring.bar && row.barInPixels) {
            written = drawColourBar(window, options.size, *colouring.bar);
        }
        if (!written) {
            written = row.write(options, colouring, window);
        }
    }
    if (written) {
        return Error("cannot write '" + options.output + "': " + written.message());
    }
    return Error{};
}

// After a run that succeeded, with endProcessOnSuccess: the streams flushed, the process ended
// there, the run's objects left to the system; what the program keeps until its exit (the copies of
// streams read, which are removed then) goes as at any exit.
void endIfAsked(std::ostream& out, std::ostream& err) {
    if (endAtOnce) {
        out.flush();
        err.flush();
        std::exit(0);
    }
}

// Read, build the model, draw, write: the picture first, the surface data file renamed after it.
// An output refused sets `status`, the exit status of a failure, to 2.
Error render(const Options& options, std::ostream& out, std::ostream& err, int& status) {
    // A small frame of a small input is done sooner on a few threads than on every core; the
    // results are the same on any number.
    Workers::setSharedThreads(Workers::threadsFor(workOfRun(options)));
    // Without --colour, whether a colour bar grows the frame waits for the format the input is
    // read as.
    std::optional<FrameInAdvance> frame;
    if (options.colour || !options.colourBar) {
        startFrame(options, options.colourBar && options.colour != ColourMap::Green, frame);
    }
    const bool terminal = !options.quiet && Progress::standardErrorIsTerminal();
    std::vector<std::string> companions;
    readers::InputFormat format = readers::InputFormat::Automatic;
    const ReadSettings settings{
        options.maxGrid, options.band,   &err, terminal ? progressLine(err) : readers::ProgressCallback{},
        &companions,     options.unpack, true, &format};
    HeightGrid grid;
    if (const Error error = readGrid(options, settings, grid, err)) {
        return error;
    }
    Colouring colouring = colouringFor(options, format, err);
    if (!frame) {
        startFrame(options, colouring.bar.has_value(), frame);
    }
    if (const Error refused = checkCompanions(options.input, companions, outputsOf(options))) {
        status = 2;
        return refused;
    }
    if (const std::string said = grid::unearthlyHeights(grid); !said.empty()) {
        err << program << ": warning: " << printable(options.input) << ": " << printable(said) << "\n";
    }
    const bool viewerFrames = drawnAsTheViewer(options, grid);
    const grid::ShapedSurface shaped = shapeSurface(options, grid, err);
    const std::vector<grid::ViewStep>& firstView = shaped.firstView;
    if (const std::string note = voidsNote(options, grid); !note.empty()) {
        err << program << ": " << printable(note) << "\n";
    }
    if (viewerFrames) {
        grid.voids.clear();  // drawn at the floor, as the viewer draws the surface data file
    }
    const Point3 light = lightFor(options, grid, err);
    AtomicFile surfaceFile;
    std::string surfaceText;
    if (!options.writeDat.empty()) {
        if (const Error error = writeSurfaceData(options, grid, light, surfaceFile, surfaceText)) {
            return error;
        }
    }
    // Without -o only the surface data file is written.
    Error written;
    if (!options.output.empty() && !outputRow(options.outputKind).needsFrame) {
        written = writePage(options, colouring, grid, light, shaped, viewerFrames);
    } else if (!options.output.empty()) {
        std::vector<platform::Colour> colours = colourByHeight(grid, shaped, colouring);
        colouring.visibleFillsOnly = !grid.light;
        Scene scene;
        std::vector<std::uint8_t> voidTriangles = grid::voidTriangles(grid);
        grid.voids = {};
        if (const Error error = buildScene(options, grid, light, scene, err)) {
            return error;
        }
        scene.colourTriangles(std::move(colours));
        if (!viewerFrames) {
            scene.leaveOut(std::move(voidTriangles));
            scene.paintUndersideGrey(true);
            grid::clickFirstView(firstView, scene);
        }
        written = drawAndWrite(options, colouring, scene, frame->get(), err, terminal);
    }
    if (written || (written = commitSurfaceData(options, surfaceFile, surfaceText))) {
        return written;
    }
    if (const std::string note = firstViewNote(options, firstView); !note.empty()) {
        err << program << ": " << printable(note) << "\n";
    }
    endIfAsked(out, err);
    return Error{};
}

// Pictures in binary are not written to a terminal, where they would show as noise and could set
// the terminal's modes; the text outputs (SVG, the surface data file) may go there.
Error checkStandardOutput(const Options& options) {
    if (options.output == standardStream && !outputRow(options.outputKind).text && isatty(STDOUT_FILENO)) {
        return Error("standard output is a terminal; redirect it or give -o FILE");
    }
    return Error{};
}

}  // namespace

void endProcessOnSuccess() {
    endAtOnce = true;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Parsed parsed = parseArguments(arguments);
    switch (parsed.outcome) {
        case Parsed::Outcome::Help:
        case Parsed::Outcome::Version:
            out << parsed.text;
            return 0;
        case Parsed::Outcome::WrongUsage:
            err << program << ": " << printable(parsed.text) << "\nsee '" << program << " --help'\n";
            return 2;
        case Parsed::Outcome::Run:
            break;
    }
    const Options& options = parsed.options;
    // Before anything is read: an output never replaces the input or another output.
    Error refused = checkOutputs(options.input, outputsOf(options));
    if (!refused) {
        refused = checkStandardOutput(options);
    }
    if (refused) {
        err << program << ": " << printable(refused.message()) << "\n";
        return 2;
    }
    if (const Error error = checkWritable(outputsOf(options))) {
        err << program << ": " << printable(error.message()) << "\n";
        return 1;
    }
    writers::removeTemporariesOnSignals();
    if (options.output == standardStream || options.writeDat == standardStream) {
        // A reader that goes away is a failed write, reported, with the temporary files removed,
        // not a signal that ends the run and leaves them.
        std::signal(SIGPIPE, SIG_IGN);
    }
    // --quiet: notes and the progress line go nowhere; errors are still said below.
    std::ostream nowhere(nullptr);
    int status = 1;
    if (const Error error = render(options, out, options.quiet ? nowhere : err, status)) {
        err << program << ": " << printable(error.message()) << "\n";
        return status;
    }
    return 0;
}

}  // namespace morvane::cli

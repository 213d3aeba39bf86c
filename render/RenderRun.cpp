/*
 * Takes the tool from its arguments to an exit status. The input becomes a HeightGrid, its void
 * cells are filled and a light is chosen; grid and light then go to the optional surface file and
 * to the Scene. The actions are replayed on that Scene, which paints into a Window, and
 * writePicture turns the Window into the output file. A stage that fails prints its reason on err
 * and ends the run with 1; wrong usage ends it with 2.
 */
#include "render/RenderRun.h"

#include <ostream>

#include "platform/raster/RasterWindow.h"
#include "render/Arguments.h"
#include "render/AtomicFile.h"
#include "render/InputReader.h"
#include "render/ModelBuilder.h"
#include "render/PngWriter.h"
#include "render/Progress.h"
#include "render/ReadSettings.h"
#include "render/SurfaceFileWriter.h"
#include "render/SvgWriter.h"
#include "render/VoidCells.h"
#include "scene/Scene.h"

namespace morvane::render {

namespace {

constexpr const char* program = "morvane-render";

// The same calls as the viewer's window procedure: a menu command, then one step per click, each
// click followed by a repaint request.
void applyActions(const std::vector<Action>& actions, Scene& scene, platform::Window& window,
                  Progress& progress) {
    double done = 0;
    for (const Action& action : actions) {
        scene.command(action.command, window);
        // A reset is the command alone, with no clicks to repeat.
        if (action.reset) {
            continue;
        }
        const StepKind kind = action.clicks > 0 ? StepUp : StepDown;
        const std::int64_t clicks = action.clicks > 0 ? action.clicks : -action.clicks;
        for (std::int64_t i = 0; i < clicks; ++i) {
            scene.step(kind);
            platform::invalidate(window);
            // Counts over all actions, not for each one, to match the total that run() gives the
            // Progress.
            progress.update(++done);
        }
    }
}

bool writePicture(const Options& options, const platform::Window& window, std::string& reason) {
    switch (options.outputKind) {
        case OutputKind::Svg: {
            const std::string svg = svgDocument(window);
            return writeFileAtomically(options.output, svg.data(), svg.size(), reason);
        }
        case OutputKind::Png: {
            std::vector<unsigned char> png;
            // A failed encoding ends here, before the output file is touched.
            return encodePng(window, png, reason) &&
                   writeFileAtomically(options.output, png.data(), png.size(), reason);
        }
    }
    // Reached only if outputKind holds a value outside the cases above, since both of them return.
    reason = "no writer for this kind of picture";
    return false;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Parsed parsed = parseArguments(arguments);
    switch (parsed.outcome) {
        case Parsed::Outcome::Help:
        case Parsed::Outcome::Version:
            out << parsed.text;
            return 0;
        case Parsed::Outcome::WrongUsage:
            err << program << ": " << parsed.text << "\n\n" << helpText();
            return 2;
        case Parsed::Outcome::Run:
            break;
    }
    const Options& options = parsed.options;

    const bool terminal = Progress::standardErrorIsTerminal();
    const ReadSettings settings{options.maxGrid, options.band, &err, terminal};
    HeightGrid grid;
    std::string error;
    if (!readInput(options, settings, grid, error)) {
        err << program << ": " << error << "\n";
        return 1;
    }
    // A reduction is a note on err, not a failure.
    if (grid.rowFactor > 1 || grid.colFactor > 1) {
        err << program << ": " << options.input << ": reduced " << grid.sourceRows << " x " << grid.sourceCols
            << " to " << grid.rows << " x " << grid.cols << " by averaging blocks of " << grid.rowFactor
            << " x " << grid.colFactor << " cells\n";
    }
    // Must come before the surface text and the model are made, as both are built from this grid.
    if (!fillVoidCells(grid, error)) {
        err << program << ": " << options.input << ": " << error << "\n";
        return 1;
    }
    // The input's own light wins over --light, and defaultLight serves only when neither is given.
    Point3 light = options.light.value_or(defaultLight);
    if (grid.light) {
        if (options.light) {
            err << program << ": --light is not used: " << options.input << " carries its own light vector\n";
        }
        light = *grid.light;
    }

    std::string reason;
    // Written before the picture, so it stays in place when a later stage fails.
    if (!options.writeDat.empty()) {
        const std::string text = surfaceFileText(grid, light);
        if (!writeFileAtomically(options.writeDat, text.data(), text.size(), reason)) {
            err << program << ": cannot write '" << options.writeDat << "': " << reason << "\n";
            return 1;
        }
    }
    // Without a picture to write the run ends here as a success, and no model is built.
    if (options.output.empty()) {
        return 0;
    }

    Scene scene;
    if (!buildModel(grid, light, scene, error)) {
        err << program << ": " << options.input << ": " << error << "\n";
        return 1;
    }
    platform::Window window;
    {
        double clicks = 0;
        for (const Action& action : options.actions) {
            // The direction does not matter for progress: clicks of 3 and -2 add up to 5.
            clicks += static_cast<double>(action.clicks > 0 ? action.clicks : -action.clicks);
        }
        Progress progress(err, terminal, "applying the steps", clicks);
        applyActions(options.actions, scene, window, progress);
    }
    // Requests a repaint even when there were no actions.
    platform::invalidate(window);
    scene.paint(window);

    if (!writePicture(options, window, reason)) {
        err << program << ": cannot write '" << options.output << "': " << reason << "\n";
        return 1;
    }
    return 0;
}

}  // namespace morvane::render

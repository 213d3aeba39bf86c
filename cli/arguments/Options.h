#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Point3.h"
#include "grid/colour/HeightColours.h"
#include "grid/preparation/SurfacePreparation.h"
#include "grid/reduction/GridReduction.h"
#include "grid/relief/Relief.h"
#include "platform/raster/RasterWindow.h"
#include "readers/InputFormat.h"
#include "scene/Scene.h"

// What one run of morvane-render is asked to do, as read from its command line.
namespace morvane::cli {

// The kinds of picture the tool writes, chosen by the output's extension: stills, and animations
// (of the demonstration or of the clicks), and the viewer page with the surface inside (view.html).
enum class OutputKind { Png, Svg, Gif, Webp, Html };

inline bool isAnimation(OutputKind kind) {
    return kind == OutputKind::Gif || kind == OutputKind::Webp;
}

// What an animation shows.
enum class Animation { None, Demo, Clicks };

// The frame is N x N pixels, from 1 to this; the default is the viewer's window.
constexpr std::int32_t maxFrameSize = 16384;
constexpr std::int32_t defaultFrameSize = Scene::viewSize;
static_assert(platform::Window::defaultSize == defaultFrameSize, "the raster frame's default is the view");

// The largest --exaggeration: beyond it every relief is a wall of needles.
constexpr double maxExaggeration = 1000;

// Where the steps start for an input other than a surface data file: its first view (from the
// south, above, framed) or the viewer's default view. A surface data file always starts at the
// viewer's.
enum class StartView { First, Viewer };

// One item of the command line's sequence: N clicks of an operation, or the Reset command.
struct Action {
    bool reset = false;
    std::int32_t command = 0;  // the operation's command number
    std::int64_t clicks = 0;   // > 0: right clicks (step up); < 0: left clicks (step down)
};

// The light for inputs that carry none: from the left, above and in front of the default view, as
// the bundled sample surf40.dat has it, so that slopes facing different ways differ in shade.
inline constexpr Point3 defaultLight = grid::defaultLight;

struct Options {
    std::string input;
    readers::InputFormat inputFormat = readers::InputFormat::Automatic;
    std::optional<int> band;                 // the raster band, counted from 1 (default 1)
    bool unpack = false;                     // --unpack: a raster in a gzip file or zip archive
    std::optional<Point3> light;             // for inputs that carry no light vector
    std::optional<grid::GridLimit> maxGrid;  // --max-grid
    std::string output;
    OutputKind outputKind = OutputKind::Png;
    std::string writeDat;         // --write-dat, empty when not asked for
    grid::ReliefSettings relief;  // --relief, --exaggeration
    std::vector<Action> actions;
    std::int32_t size = defaultFrameSize;   // --size
    Animation animation = Animation::None;  // --demo, --animate
    std::uint32_t delay = 100;              // --delay: milliseconds per frame of --animate
    std::optional<grid::ColourMap> colour;  // --colour; by default terrain for rasters, else green
    bool colourBar = false;                 // --colour-bar
    bool quiet = false;                     // --quiet: no notes, no progress line
    StartView view = StartView::First;      // --view
};

// The name an output takes to go to standard output (and FILE to come from standard input).
inline constexpr const char* standardStream = "-";

}  // namespace morvane::cli

#pragma once

#include <optional>

#include "cli/arguments/Options.h"
#include "errors/Error.h"
#include "grid/colour/HeightColours.h"
#include "platform/raster/RasterWindow.h"
#include "writers/ColourBar.h"
#include "writers/animation/AnimationOutput.h"

// The kinds of output -o writes, one row each: what the run does for each kind is read from its
// row, not asked of the kind along the way.
namespace morvane::cli {

// How the frame is coloured: the map, and the colour bar when one is asked for and the map has more
// than one colour (its range and unit known once the grid is read).
struct Colouring {
    grid::ColourMap map = grid::ColourMap::Green;
    std::optional<writers::ColourBar> bar;
    // Whether the SVG leaves out the fills that show no pixel: for every input but a surface data
    // file, whose SVG holds every fill of the viewer's frame.
    bool visibleFillsOnly = false;
};

// Writes a still picture of the frame drawn to options.output.
using PictureWriter = Error (*)(const Options& options, const Colouring& colouring,
                                const platform::Window& window);

struct OutputRow {
    OutputKind kind;
    // Drawn in a frame; the page is written from the grid itself.
    bool needsFrame;
    // What the frame holds: the SVG is written from the list of fills, with no pixel filled.
    platform::Window::Holds holds;
    // The steps played frame by frame, as an animation of this format.
    std::optional<writers::AnimationFormat> plays;
    // The colour bar drawn into the frame's pixels once it is painted (the SVG writes its own, an
    // animation draws it at each pause).
    bool barInPixels;
    // Text, which may be written to a terminal.
    bool text;
    // The threads to start while the input is read, for a frame of that size; none: every thread.
    int (*threadsAhead)(std::int32_t size);
    // A still picture's writer; none for those written as they play or without a frame.
    PictureWriter write;
};

const OutputRow& outputRow(OutputKind kind);

}  // namespace morvane::cli

#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"

// morvane-render: the viewer's frame after a sequence of clicks, written as PNG or SVG.
namespace morvane::render {

enum class Format { Png, Svg };

// One item of the command line's sequence: N clicks of an operation, or the Reset command.
struct Action {
    bool reset = false;
    std::int32_t command = 0;  // the operation's command number
    std::int64_t clicks = 0;   // > 0: right clicks (step up); < 0: left clicks (step down)
};

struct Options {
    std::string input;
    std::string output;
    Format format = Format::Png;
    std::vector<Action> actions;
    bool help = false;
};

struct Parsed {
    bool ok = false;
    std::string error;  // what was wrong, when not ok
    Options options;
};

// Reads the arguments after the program name.
Parsed parseArguments(const std::vector<std::string>& arguments);

std::string usage();

// The SVG document of the frame's fills, in paint order, over the white background.
std::string svgDocument(const platform::Window& window);

// Writes the frame as an 8-bit RGB PNG; false (with a reason) when libpng or the stream fails.
bool writePng(std::FILE* file, const platform::Window& window, std::string& reason);

// The whole tool: returns the exit status (0, 1 for a failed input or output, 2 for usage).
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace morvane::render

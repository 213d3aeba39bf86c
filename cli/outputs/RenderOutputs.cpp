/*
 * Holds the table that tells how each output kind is drawn and written, with the writers of the
 * two still pictures. Each writer builds the whole picture in memory, then hands it to one atomic
 * write. outputRow finds a row by the kind's numeric value, so the row order is checked at compile
 * time.
 */
#include "cli/outputs/RenderOutputs.h"

#include <iterator>
#include <string>
#include <vector>

#include "writers/AtomicFile.h"
#include "writers/SvgWriter.h"
#include "writers/png/PngWriter.h"

namespace morvane::cli {

namespace {

using platform::Window;
using writers::AnimationFormat;

Error writeSvg(const Options& options, const Colouring& colouring, const Window& window) {
    const std::string svg = writers::svgDocument(
        window, colouring.bar ? writers::colourBarSvg(options.size, *colouring.bar) : std::string(),
        colouring.visibleFillsOnly);
    return writers::writeFileAtomically(options.output, svg.data(), svg.size());
}

// The colouring goes unused: the PNG row sets barInPixels, so a bar is already among the window's
// pixels.
Error writePng(const Options& options, const Colouring&, const Window& window) {
    std::vector<unsigned char> png;
    // A failed encoding returns before the output is touched.
    if (const Error error = writers::encodePng(window, png)) {
        return error;
    }
    return writers::writeFileAtomically(options.output, png.data(), png.size());
}

// In the order of OutputKind.
constexpr OutputRow rows[] = {
    {OutputKind::Png, true, Window::Holds::Pixels, std::nullopt, true, false, writers::pngEncodingThreads,
     writePng},
    {OutputKind::Svg, true, Window::Holds::FillsOnly, std::nullopt, false, true, nullptr, writeSvg},
    {OutputKind::Gif, true, Window::Holds::Pixels, AnimationFormat::Gif, false, false, nullptr, nullptr},
    {OutputKind::Webp, true, Window::Holds::Pixels, AnimationFormat::Webp, false, false, nullptr, nullptr},
    {OutputKind::Html, false, Window::Holds::Pixels, std::nullopt, false, false, nullptr, nullptr},
};

constexpr bool inKindOrder() {
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (static_cast<std::size_t>(rows[i].kind) != i) {
            return false;
        }
    }
    // The loop alone would pass a table short of its last row: four rows match 0 to 3, but the
    // count must be 5. Html has to stay the last kind for this to hold.
    return std::size(rows) == static_cast<std::size_t>(OutputKind::Html) + 1;
}
static_assert(inKindOrder(), "one row per output kind, in the order of OutputKind");

}  // namespace

const OutputRow& outputRow(OutputKind kind) {
    return rows[static_cast<std::size_t>(kind)];
}

}  // namespace morvane::cli

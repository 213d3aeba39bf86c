#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memory/FreshPages.h"
#include "platform/Platform.h"

// The raster back end: the whole seam of Platform.h on a frame of 32-bit pixels in memory, 750 x 750
// as the viewer's window unless asked otherwise. A paint cycle after invalidate clears the frame to
// white; fills go through the shared rasterizer (platform/rasterizer/), which fills the way GDI's
// Polygon fills with a null pen, a frame's bulk fills in bands on the cores; texts are drawn with
// FreeType in the system font's cells (Caption.h; recorded only in the 32-bit Windows build);
// pauses do not wait but tell a watcher (onPause). It also keeps the list of the frame's fills and
// texts, so that a tool can write the same frame as vector graphics.
namespace morvane::platform {

// Fills that a resize leaves unwritten: the caller of reserveFills writes every fill it reserves.
using FillList = std::vector<Fill, UnclearedAllocator<Fill>>;
// A frame's pixels, row by row from the top, each 0x00BBGGRR. Left unwritten when they are allocated,
// since the window then paints them white itself; a frame of 2 MB or more is offered huge pages.
using FramePixels = std::vector<Colour, UnclearedAllocator<Colour>>;

struct TextRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string text;
    Colour colour = 0;
};

struct DrawContext {
    Window* window = nullptr;
    // Fills reserved and not yet drawn: where they start in the window's list of fills, or, when
    // the window keeps no list, the room itself.
    std::size_t pendingBegin = 0;
    FillList pending;
};

struct Window {
    // The Scene's view size, which this layer cannot see; the render tool checks that they agree.
    static constexpr std::int32_t defaultSize = 750;
    static constexpr Colour background = 0x00FFFFFF;

    // What a frame holds: its pixels and the list of fills, or the list alone, for a program that
    // writes the fills as vector graphics and never reads a pixel (then pixels stays empty).
    enum class Holds { Pixels, FillsOnly };

    std::int32_t width;
    std::int32_t height;
    Holds holds = Holds::Pixels;

    FramePixels pixels;
    // Rows dirtyTop to dirtyBottom - 1 may hold something other than the background; the rows
    // outside are white, so clearing the frame clears these only. Whatever writes pixels widens them.
    std::int32_t dirtyTop = 0;
    std::int32_t dirtyBottom = 0;
    // Everything filled and written since the frame was last cleared, in order. A program that
    // needs only the pixels may turn the list of fills off (a large frame's list is large).
    bool keepFills = true;
    FillList fills;
    std::vector<TextRecord> texts;
    // A new window awaits its first paint, with erase.
    bool invalidated = true;
    bool painting = false;
    DrawContext context;
    // Counts the changes to the pixels (clears, fills, captions), so a watcher can tell a new
    // frame from the one it saw at the last pause.
    std::uint64_t drawings = 0;
    // Called by each pause with its time: where the frame shown meanwhile can be taken.
    std::function<void(const Window&, std::uint32_t milliseconds)> onPause;
    // Why the last caption could not be drawn (the font did not load); empty while all were.
    std::string captionProblem;

    // A frame of width x height pixels, both above 0.
    explicit Window(std::int32_t width = defaultSize, std::int32_t height = defaultSize,
                    Holds holds = Holds::Pixels);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Rows top to bottom - 1 (clipped to the frame) may have been drawn on.
    void markDrawn(std::int64_t top, std::int64_t bottom);

    Colour pixel(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Fills the pixels of the width x height frame whose integer points (x, y) lie inside the triangle, those on
// a left or a top edge included, as GDI's Polygon does; collinear corners fill nothing. It does not record
// the fill. Exposed for tests and benchmarks of the rule alone.
void rasterizeTriangle(std::vector<Colour>& pixels, std::int32_t width, std::int32_t height,
                       const WindowPoint (&corners)[3], Colour colour);
void rasterizeTriangle(FramePixels& pixels, std::int32_t width, std::int32_t height,
                       const WindowPoint (&corners)[3], Colour colour);

}  // namespace morvane::platform

#pragma once

// What the fill tests share: a frame of the window's size, the table of small triangles, the
// pixel-by-pixel rule the fill must equal and random corners of every reach.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "platform/rasterizer/Rasterizer.h"

namespace morvane::platform {

using Corners = WindowPoint[3];

inline constexpr Colour green = 0x0000FF00;

inline constexpr std::int32_t frameSize = Window::defaultSize;

inline constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

inline constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

inline std::vector<Colour> blankFrame() {
    return std::vector<Colour>(static_cast<std::size_t>(frameSize) * frameSize, Window::background);
}

inline Colour at(const std::vector<Colour>& frame, int x, int y) {
    return frame[static_cast<std::size_t>(y) * frameSize + static_cast<std::size_t>(x)];
}

// Of a frame of its own or a window's.
template <class Pixels>
inline std::size_t filledCount(const Pixels& frame) {
    return static_cast<std::size_t>(
        std::count_if(frame.begin(), frame.end(), [](Colour c) { return c != Window::background; }));
}

struct SmallCase {
    const char* name;
    WindowPoint a, b, c;
    const char* picture;
};

// The picture of a triangle that fills no pixel.
inline constexpr const char* nothingFilled =
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n";

// A pixel is filled when its integer point (x, y) lies strictly inside, or on a left or a top
// edge; points on a right or a bottom edge go to the neighbour. These pictures are what GDI's
// Polygon with a null pen fills under Wine.
inline const SmallCase smallCases[] = {
    {"right angle at the origin: its corner and top and left edges are in",
     {0, 0},
     {4, 0},
     {0, 4},
     "####....\n"
     "###.....\n"
     "##......\n"
     "#.......\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"diagonal is its right edge: points on it are out",
     {0, 0},
     {4, 4},
     {0, 4},
     "........\n"
     "#.......\n"
     "##......\n"
     "###.....\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"diagonal is its left edge: points on it are in",
     {0, 0},
     {4, 0},
     {4, 4},
     "####....\n"
     ".###....\n"
     "..##....\n"
     "...#....\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"steep sliver: the point of row 3 lies on its right edge",
     {1, 0},
     {3, 0},
     {1, 6},
     ".##.....\n"
     ".##.....\n"
     ".##.....\n"
     ".#......\n"
     ".#......\n"
     ".#......\n"
     "........\n"
     "........\n"},
    {"sliver narrower than a pixel keeps its left edge down to the bottom corner",
     {1, 0},
     {2, 0},
     {1, 7},
     ".#......\n"
     ".#......\n"
     ".#......\n"
     ".#......\n"
     ".#......\n"
     ".#......\n"
     ".#......\n"
     "........\n"},
    {"axis-aligned edges at integers take whole pixels",
     {2, 1},
     {6, 1},
     {6, 5},
     "........\n"
     "..####..\n"
     "...###..\n"
     "....##..\n"
     ".....#..\n"
     "........\n"
     "........\n"
     "........\n"},
    {"a top corner between a left and a right edge is out, and so is a flat bottom edge",
     {3, 1},
     {0, 4},
     {6, 4},
     "........\n"
     "........\n"
     "..##....\n"
     ".####...\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"three slanted edges",
     {1, 0},
     {5, 3},
     {0, 6},
     "........\n"
     ".##.....\n"
     ".###....\n"
     ".####...\n"
     ".###....\n"
     ".#......\n"
     "........\n"
     "........\n"},
    {"collinear corners fill nothing", {0, 0}, {3, 3}, {6, 6}, nothingFilled},
    {"coincident corners fill nothing", {3, 3}, {3, 3}, {3, 3}, nothingFilled},
};

// The rule pixel by pixel, the slow and obvious way: the point (x, y) against each edge, in products
// of the given type (int64 for corners near the frame, 128 bits for any int32 corners).
template <class Product>
inline bool insideByRule(const WindowPoint (&p)[3], int x, int y) {
    auto cross = [](const WindowPoint& o, const WindowPoint& a, std::int64_t px, std::int64_t py) {
        return Product{std::int64_t{a.x} - o.x} * (py - o.y) - Product{std::int64_t{a.y} - o.y} * (px - o.x);
    };
    const Product orientation = cross(p[0], p[1], p[2].x, p[2].y);
    if (orientation == 0) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const WindowPoint& from = orientation > 0 ? p[i] : p[(i + 1) % 3];
        const WindowPoint& to = orientation > 0 ? p[(i + 1) % 3] : p[i];
        const Product value = cross(from, to, x, y);
        const bool leftOrTop = to.y < from.y || (to.y == from.y && to.x > from.x);
        if (value < 0 || (value == 0 && !leftOrTop)) {
            return false;
        }
    }
    return true;
}

inline bool insideByEdges(const WindowPoint (&p)[3], int x, int y) {
    return insideByRule<std::int64_t>(p, x, y);
}

using Draw = std::uniform_int_distribution<int>;

// Draws the random triangle of case n: every third one's corners drawn from `far`, the others' from
// `near`; every fifth (n % 5 == 4) long and thin, its third corner a step or two off the first edge.
inline void randomCorners(std::mt19937& random, int n, Draw& near, Draw& far, Draw& sliver,
                          Corners& corners) {
    auto pick = [&] {
        return n % 3 == 0 ? WindowPoint{far(random), far(random)} : WindowPoint{near(random), near(random)};
    };
    for (WindowPoint& corner : corners) {
        corner = pick();
    }
    if (n % 5 == 4) {
        corners[2] = {corners[1].x + sliver(random), corners[1].y + 1 + sliver(random)};
    }
}

}  // namespace morvane::platform

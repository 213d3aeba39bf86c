#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "parallel/Workers.h"
#include "platform/raster/RasterWindow.h"
#include "platform/rasterizer/Rasterizer.h"
#include "platform/rasterizer/TriangleFill.h"
#include "platform/rasterizer/TriangleRows.h"

namespace morvane::platform {
namespace {

using Corners = WindowPoint[3];
constexpr Colour green = 0x0000FF00;
constexpr std::int32_t frameSize = Window::defaultSize;
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

std::vector<Colour> blankFrame() {
    return std::vector<Colour>(static_cast<std::size_t>(frameSize) * frameSize, Window::background);
}

Colour at(const std::vector<Colour>& frame, int x, int y) {
    return frame[static_cast<std::size_t>(y) * frameSize + static_cast<std::size_t>(x)];
}

// The top-left 8 x 8 pixels as text, '#' where filled.
std::string corner8(const std::vector<Colour>& frame) {
    std::string picture;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            picture += at(frame, x, y) == Window::background ? '.' : '#';
        }
        picture += '\n';
    }
    return picture;
}

// Of a frame of its own or a window's.
template <class Pixels>
std::size_t filledCount(const Pixels& frame) {
    return static_cast<std::size_t>(
        std::count_if(frame.begin(), frame.end(), [](Colour c) { return c != Window::background; }));
}

struct SmallCase {
    const char* name;
    WindowPoint a, b, c;
    const char* picture;
};

// The picture of a triangle that fills no pixel.
constexpr const char* nothingFilled =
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
const SmallCase smallCases[] = {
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

TEST(RasterFill, SmallTrianglesInEveryCornerOrder) {
    for (const SmallCase& c : smallCases) {
        const WindowPoint p[3] = {c.a, c.b, c.c};
        int order[3] = {0, 1, 2};
        do {
            const Corners corners = {p[order[0]], p[order[1]], p[order[2]]};
            auto frame = blankFrame();
            rasterizeTriangle(frame, frameSize, frameSize, corners, green);
            EXPECT_EQ(corner8(frame), c.picture) << c.name << ", order " << order[0] << order[1] << order[2];
            EXPECT_EQ(filledCount(frame),
                      static_cast<std::size_t>(std::count(c.picture, c.picture + 72, '#')))
                << c.name;
        } while (std::next_permutation(order, order + 3));
    }
}

// The rule pixel by pixel, the slow and obvious way: the point (x, y) against each edge, in products
// of the given type (int64 for corners near the frame, 128 bits for any int32 corners).
template <class Product>
bool insideByRule(const WindowPoint (&p)[3], int x, int y) {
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

bool insideByEdges(const WindowPoint (&p)[3], int x, int y) {
    return insideByRule<std::int64_t>(p, x, y);
}

TEST(RasterFill, EveryTriangleOfSmallCornersMatchesThePixelByPixelRule) {
    // All ordered corner triples on a 5 x 5 grid of points (2,2)..(6,6): every orientation,
    // every edge direction, degenerate ones included.
    auto frame = blankFrame();
    int wrong = 0;
    for (int i = 0; i < 25 * 25 * 25; ++i) {
        const Corners corners = {{2 + i % 5, 2 + i / 5 % 5},
                                 {2 + i / 25 % 5, 2 + i / 125 % 5},
                                 {2 + i / 625 % 5, 2 + i / 3125 % 5}};
        rasterizeTriangle(frame, frameSize, frameSize, corners, green);
        bool same = true;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                same = same && (at(frame, x, y) == green) == insideByEdges(corners, x, y);
                frame[static_cast<std::size_t>(y) * frameSize + x] = Window::background;
            }
        }
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << "corners " << corners[0].x << "," << corners[0].y << " " << corners[1].x << ","
                          << corners[1].y << " " << corners[2].x << "," << corners[2].y;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(filledCount(frame), 0u);  // nothing outside the corners' square
}

// Adds one to the count of every pixel the triangle fills.
void cover(std::vector<int>& counts, const Corners& corners) {
    auto frame = blankFrame();
    rasterizeTriangle(frame, frameSize, frameSize, corners, green);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        counts[i] += frame[i] == green ? 1 : 0;
    }
}

TEST(RasterFill, TwoTrianglesSharingAnEdgeCoverTheirUnionOnce) {
    // A 6 x 6 square split along its diagonal, which passes through six pixels' points.
    std::vector<int> counts(static_cast<std::size_t>(frameSize) * frameSize, 0);
    cover(counts, {{0, 0}, {6, 0}, {6, 6}});
    cover(counts, {{6, 6}, {0, 6}, {0, 0}});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(counts[static_cast<std::size_t>(y) * frameSize + x], x < 6 && y < 6 ? 1 : 0)
                << "pixel " << x << "," << y;
        }
    }
}

TEST(RasterFill, JitteredMeshCoversItsSquareExactlyOnce) {
    // A grid of 10 x 10 cells of 20 pixels, inner points moved at random (little enough that every
    // cell stays convex), every cell split in two like the surface mesh: every pixel of the
    // 200 x 200 square is filled by exactly one triangle.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(-4, 4);
    WindowPoint points[11][11];
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const bool inner = i > 0 && i < 10 && j > 0 && j < 10;
            points[i][j] = {100 + 20 * j + (inner ? jitter(random) : 0),
                            100 + 20 * i + (inner ? jitter(random) : 0)};
        }
    }
    std::vector<int> counts(static_cast<std::size_t>(frameSize) * frameSize, 0);
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            cover(counts, {points[i][j], points[i][j + 1], points[i + 1][j]});
            cover(counts, {points[i][j + 1], points[i + 1][j + 1], points[i + 1][j]});
        }
    }
    int wrong = 0;
    for (int y = 0; y < frameSize; ++y) {
        for (int x = 0; x < frameSize; ++x) {
            const int expected = x >= 100 && x < 300 && y >= 100 && y < 300 ? 1 : 0;
            wrong += counts[static_cast<std::size_t>(y) * frameSize + x] != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

using Draw = std::uniform_int_distribution<int>;

// Draws the random triangle of case n: every third one's corners drawn from `far`, the others' from
// `near`; every fifth (n % 5 == 4) long and thin, its third corner a step or two off the first edge.
void randomCorners(std::mt19937& random, int n, Draw& near, Draw& far, Draw& sliver, Corners& corners) {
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

// Random triangles of every size, corners well off the frame included: the rows followed from one
// to the next without a division must land on the rule pixel by pixel, the long edges too.
TEST(RasterFill, LargeTrianglesMatchThePixelByPixelRule) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> near(-40, 790);
    std::uniform_int_distribution<int> far(-5000, 5000);
    std::uniform_int_distribution<int> sliver(0, 3);
    int wrong = 0;
    for (int n = 0; n < 60; ++n) {
        Corners corners;
        randomCorners(random, n, near, far, sliver, corners);
        auto frame = blankFrame();
        rasterizeTriangle(frame, frameSize, frameSize, corners, green);
        int bad = 0;
        for (int y = 0; y < frameSize; ++y) {
            for (int x = 0; x < frameSize; ++x) {
                bad += (at(frame, x, y) == green) != insideByEdges(corners, x, y) ? 1 : 0;
            }
        }
        if (bad != 0 && ++wrong <= 5) {
            ADD_FAILURE() << bad << " pixels wrong for corners " << corners[0].x << "," << corners[0].y << " "
                          << corners[1].x << "," << corners[1].y << " " << corners[2].x << ","
                          << corners[2].y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// One triangle filled in a size x size frame of its own, in bands of the given height, with the
// fastest rows (for narrow corners, the stepped twin) or the definition's.
std::vector<Colour> filledByRows(RowFill fill, const Corners& corners, std::int32_t size, std::int32_t band) {
    std::vector<Colour> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                               Window::background);
    const PixelFrame frame{pixels.data(), size, size};
    for (std::int32_t top = 0; top < size; top += band) {
        rasterizeTriangleBy(fill, frame, corners, green, top, top + band);
    }
    return pixels;
}

// The stepped rows, which fill nearly every triangle of a frame, against the definition they stand
// for, pixel for pixel: every triangle of small corners and the small cases in every corner order,
// random ones near the frame and far off it, long slivers, and edges from the narrow limit through
// the frame; in bands of one row (no stepping), of seven rows, and the whole frame at once.
TEST(RasterFill, SteppedRowsFillWhatTheDefinitionFills) {
    std::vector<Fill> table;  // the triangles; their colour is not used
    for (int i = 0; i < 25 * 25 * 25; ++i) {
        table.push_back({{{i % 5, i / 5 % 5}, {i / 25 % 5, i / 125 % 5}, {i / 625 % 5, i / 3125 % 5}}});
    }
    for (const SmallCase& c : smallCases) {
        const WindowPoint p[3] = {c.a, c.b, c.c};
        int order[3] = {0, 1, 2};
        do {
            table.push_back({{p[order[0]], p[order[1]], p[order[2]]}});
        } while (std::next_permutation(order, order + 3));
    }
    constexpr std::int32_t size = 40;
    // The narrow limit, as a corner (it lies well inside the int32 range).
    const auto limit = static_cast<std::int32_t>(std::min<std::int64_t>(narrowLimit, int32Max / 2));
    std::mt19937 random(31);
    std::uniform_int_distribution<int> near(-10, size + 10);
    std::uniform_int_distribution<int> far(-5000, 5000);
    std::uniform_int_distribution<int> sliver(0, 3);
    std::uniform_int_distribution<int> wide(-limit + 100, limit - 100);
    for (int n = 0; n < 400; ++n) {
        Corners corners;
        randomCorners(random, n, near, far, sliver, corners);
        if (n % 5 == 3) {
            // An edge between two points near the narrow limit, mirrored about a point of the frame.
            const WindowPoint m{near(random), near(random)};
            corners[0] = {wide(random), wide(random)};
            corners[1] = {2 * m.x - corners[0].x, 2 * m.y - corners[0].y};
        }
        table.push_back({{corners[0], corners[1], corners[2]}});
    }
    table.push_back({{{-limit, -limit}, {limit, -limit}, {0, limit}}});
    table.push_back({{{limit, limit}, {-limit, 3}, {limit, -limit}}});
    int wrong = 0;
    for (const Fill& triangle : table) {
        const Corners& corners = triangle.corners;
        ASSERT_TRUE(narrow(corners[0]) && narrow(corners[1]) && narrow(corners[2]))
            << "the fastest rows are the stepped ones";
        for (const std::int32_t band : {1, 7, size}) {
            if (filledByRows(RowFill::fastest, corners, size, band) !=
                    filledByRows(RowFill::definition, corners, size, band) &&
                ++wrong <= 5) {
                ADD_FAILURE() << "bands of " << band << ", corners " << corners[0].x << "," << corners[0].y
                              << " " << corners[1].x << "," << corners[1].y << " " << corners[2].x << ","
                              << corners[2].y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Overlapping fills in paint order, filled in bands on 1 to 8 threads: the same pixels as one
// triangle after another, every later triangle covering the earlier ones.
TEST(RasterFill, BandsOnAnyNumberOfThreadsGiveThePicturePaintedInOrder) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coordinate(-200, 950);
    std::uniform_int_distribution<Colour> colour(0, 0xFFFFFF);
    std::vector<Fill> fills(20000);
    for (Fill& f : fills) {
        const WindowPoint a{coordinate(random), coordinate(random)};
        f.corners[0] = a;
        f.corners[1] = {a.x + coordinate(random) / 8, a.y + coordinate(random) / 8};
        f.corners[2] = {a.x - coordinate(random) / 8, a.y + coordinate(random) / 9};
        f.colour = colour(random);
    }
    auto inOrder = blankFrame();
    for (const Fill& f : fills) {
        rasterizeTriangle(inOrder, frameSize, frameSize, f.corners, f.colour);
    }
    for (int threads : {1, 2, 3, 8}) {
        Workers workers(threads);
        auto banded = blankFrame();
        const PixelFrame frame{banded.data(), frameSize, frameSize};
        rasterizeFills(frame, fills.data(), fills.size(), workers);
        EXPECT_TRUE(banded == inOrder) << threads << " threads";
    }
}

// Bands are placed where the fills' work lies, which moves their edges to wherever the fills are:
// fills crowded into a few rows (bands of one row), a frame-high triangle among thousands of tiny
// ones (most of the work in a strip, one fill in every band), fills reaching past the top and the
// bottom of the frame, a count that leaves a short last group, and a few hundred large triangles
// (too few fills for bands by their count, but rows enough). Each gives the picture painted in
// order, on any number of threads.
TEST(RasterFill, BandsPlacedByWorkGiveThePicturePaintedInOrder) {
    struct Layout {
        const char* name;
        std::size_t count;
        int top;  // rows in which the small fills' first corner lies
        int height;
        int reach;  // how far the other corners lie from the first
        bool tall;  // every 997th fill a triangle across the whole frame and beyond
    };
    const Layout layouts[] = {
        {"crowded into three rows", 12000, 300, 3, 2, false},
        {"a strip, with frame-high triangles", 20000, 400, 30, 3, true},
        {"past the top and the bottom", 20000, -40, frameSize + 80, 60, false},
        {"one row only, a short last group", 8192 + 37, 500, 1, 1, false},
        {"a few hundred large triangles", 300, -50, frameSize + 100, 150, false},
    };
    for (const Layout& layout : layouts) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> x(-30, frameSize + 30);
        std::uniform_int_distribution<int> y(layout.top, layout.top + layout.height - 1);
        std::uniform_int_distribution<int> near(-layout.reach, layout.reach);
        std::uniform_int_distribution<Colour> colour(0, 0xFFFFFF);
        std::vector<Fill> fills(layout.count);
        for (std::size_t i = 0; i < fills.size(); ++i) {
            Fill& f = fills[i];
            if (layout.tall && i % 997 == 0) {
                f.corners[0] = {x(random), -100};
                f.corners[1] = {x(random), frameSize + 100};
                f.corners[2] = {x(random), y(random)};
            } else {
                const WindowPoint a{x(random), y(random)};
                f.corners[0] = a;
                f.corners[1] = {a.x + near(random), a.y + near(random)};
                f.corners[2] = {a.x + near(random), a.y + near(random)};
            }
            f.colour = colour(random);
        }
        auto inOrder = blankFrame();
        for (const Fill& f : fills) {
            rasterizeTriangle(inOrder, frameSize, frameSize, f.corners, f.colour);
        }
        ASSERT_GT(filledCount(inOrder), 0u) << layout.name;
        for (int threads : {2, 3, 8, 15}) {
            Workers workers(threads);
            auto banded = blankFrame();
            const PixelFrame frame{banded.data(), frameSize, frameSize};
            rasterizeFills(frame, fills.data(), fills.size(), workers);
            EXPECT_TRUE(banded == inOrder) << layout.name << ", " << threads << " threads";
        }
    }
}

// Clearing an invalidated frame clears every row drawn on since the last clear, whichever way it
// was drawn (one triangle, a frame's fills, a caption), and leaves no trace of an earlier frame.
TEST(RasterWindowClear, AnInvalidatedFrameStartsWhiteWhateverWasDrawnBefore) {
    Window window;
    auto paintWith = [&](auto draw) {
        invalidate(window);
        DrawContext& context = beginPaint(window);
        draw(context);
        endPaint(window, context);
    };
    const auto white = [&] {
        return std::all_of(window.pixels.begin(), window.pixels.end(),
                           [](Colour c) { return c == Window::background; });
    };
    paintWith([](DrawContext& c) { fillTriangle(c, {{10, 700}, {740, 745}, {20, 749}}, green); });
    paintWith([](DrawContext&) {});
    EXPECT_TRUE(white()) << "after one triangle";
    paintWith([](DrawContext& c) {
        Fill* fills = reserveFills(c, 2);
        fills[0] = Fill{{{0, 0}, {749, 0}, {0, 5}}, green};
        fills[1] = Fill{{{-50, 300}, {900, 310}, {-50, 320}}, 0x00123456};
        drawFills(c);
    });
    paintWith([](DrawContext&) {});
    EXPECT_TRUE(white()) << "after a frame's fills";
    paintWith([](DrawContext& c) { drawText(c, 250, 200, "Demo Zoom", 0x00FF0000); });
    paintWith([](DrawContext&) {});
    EXPECT_TRUE(white()) << "after a caption";
    // Without invalidation nothing is cleared: a second paint draws over the first.
    paintWith([](DrawContext& c) { fillTriangle(c, {{0, 0}, {100, 0}, {0, 100}}, green); });
    DrawContext& context = beginPaint(window);
    fillTriangle(context, {{0, 600}, {100, 600}, {0, 700}}, green);
    endPaint(window, context);
    EXPECT_EQ(window.pixel(1, 1), green);
    EXPECT_EQ(window.pixel(1, 601), green);
}

TEST(RasterFill, ClippedToTheFrame) {
    // The hypotenuse x + y = 800 crosses the frame; points on it are out. The 699 diagonals
    // x + y = 800 .. 1498 hold 699, 698, ... 1 pixels of the frame.
    auto frame = blankFrame();
    rasterizeTriangle(frame, frameSize, frameSize, {{-100, -100}, {900, -100}, {-100, 900}}, green);
    EXPECT_EQ(at(frame, 0, 0), green);
    EXPECT_EQ(at(frame, 749, 50), green);
    EXPECT_EQ(at(frame, 749, 51), Window::background);
    EXPECT_EQ(at(frame, 50, 749), green);
    EXPECT_EQ(at(frame, 51, 749), Window::background);
    EXPECT_EQ(filledCount(frame), 562500u - 699u * 700u / 2u);

    auto outside = blankFrame();
    rasterizeTriangle(outside, frameSize, frameSize, {{750, 0}, {900, 0}, {750, 900}}, green);
    rasterizeTriangle(outside, frameSize, frameSize, {{-500, -20}, {500, -20}, {0, 0}}, green);
    EXPECT_EQ(filledCount(outside), 0u);
}

TEST(RasterFill, AFrameOfAnotherSizeClipsToItsOwnEdges) {
    // Wider than high, so a swapped width and height would show. The whole-range triangle covers
    // every pixel; a triangle over the bottom-right corner fills up to the last row and column.
    Window window(1200, 300);
    ASSERT_EQ(window.pixels.size(), 360000u);
    DrawContext& context = beginPaint(window);
    fillTriangle(context, {{1100, 250}, {1300, 250}, {1100, 400}}, green);
    endPaint(window, context);
    EXPECT_EQ(window.pixel(1100, 250), green);
    EXPECT_EQ(window.pixel(1199, 299), green);
    EXPECT_EQ(window.pixel(1099, 299), Window::background);
    EXPECT_EQ(window.pixel(1199, 249), Window::background);
    // Rows 250..299 each hold columns 1100..1199: the hypotenuse passes beyond the frame.
    EXPECT_EQ(std::count(window.pixels.begin(), window.pixels.end(), green), 50 * 100);

    std::vector<Colour> whole(360000, Window::background);
    rasterizeTriangle(whole, 1200, 300, {{int32Min, int32Min}, {int32Max, int32Min}, {0, int32Max}}, green);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), green), 360000);
}

TEST(RasterFill, ExtremeCornersNeitherOverflowNorTakeLong) {
    // A triangle spanning the whole int32 range covers the frame.
    auto frame = blankFrame();
    rasterizeTriangle(frame, frameSize, frameSize,
                      {{int32Min, int32Min}, {int32Max, int32Min}, {0, int32Max}}, green);
    EXPECT_EQ(filledCount(frame), 562500u);

    // A sliver one pixel high and four billion wide fills exactly row 10 of the frame.
    auto sliver = blankFrame();
    rasterizeTriangle(sliver, frameSize, frameSize, {{int32Min, 10}, {int32Max, 10}, {0, 11}}, green);
    EXPECT_EQ(filledCount(sliver), 750u);
    EXPECT_EQ(at(sliver, 0, 10), green);
    EXPECT_EQ(at(sliver, 749, 10), green);

    // Collinear far-apart corners, and corners far away on one side.
    auto none = blankFrame();
    rasterizeTriangle(none, frameSize, frameSize, {{int32Min, int32Min}, {0, 0}, {int32Max, int32Max}},
                      green);
    rasterizeTriangle(none, frameSize, frameSize,
                      {{int32Max, int32Max}, {int32Max - 1, int32Max}, {int32Max, int32Min}}, green);
    EXPECT_EQ(filledCount(none), 0u);
}

TEST(RasterFill, FarCornersFillLikeNearOnesAlongTheSameEdges) {
    // Two edges leave a corner inside the frame in directions that pass through pixels' points;
    // the third edge lies far beyond the frame. Moving the two far corners further out along the
    // same directions, from small coordinates to the int32 limit, must not change a pixel.
    struct Cone {
        WindowPoint apex;
        WindowPoint d1;
        WindowPoint d2;
    };
    const Cone cones[] = {
        {{100, 100}, {3, 1}, {1, 3}},  {{400, 100}, {-3, 1}, {1, 3}}, {{700, 600}, {-1, -3}, {-3, -1}},
        {{50, 700}, {5, -3}, {1, -1}}, {{375, 375}, {1, 5}, {-1, 5}}, {{-20, 300}, {7, 1}, {7, -1}},
    };
    for (const Cone& cone : cones) {
        auto corners = [&cone](std::int64_t k) {
            return std::vector<WindowPoint>{
                cone.apex,
                {static_cast<std::int32_t>(cone.apex.x + k * cone.d1.x),
                 static_cast<std::int32_t>(cone.apex.y + k * cone.d1.y)},
                {static_cast<std::int32_t>(cone.apex.x + k * cone.d2.x),
                 static_cast<std::int32_t>(cone.apex.y + k * cone.d2.y)},
            };
        };
        auto frameOf = [](const std::vector<WindowPoint>& p, bool reversed) {
            auto frame = blankFrame();
            if (reversed) {
                rasterizeTriangle(frame, frameSize, frameSize, {p[2], p[1], p[0]}, green);
            } else {
                rasterizeTriangle(frame, frameSize, frameSize, {p[0], p[1], p[2]}, green);
            }
            return frame;
        };
        const auto near = frameOf(corners(5000), false);
        EXPECT_GT(filledCount(near), 1000u);
        const std::int64_t limit = (std::int64_t{int32Max} - 1000) / 7;
        for (const std::int64_t k : {std::int64_t{400000}, std::int64_t{1} << 26, limit}) {
            EXPECT_TRUE(frameOf(corners(k), false) == near)
                << "apex " << cone.apex.x << "," << cone.apex.y << " k " << k;
            EXPECT_TRUE(frameOf(corners(k), true) == near) << "reversed, k " << k;
        }
    }
}

#ifdef __SIZEOF_INT128__
__extension__ typedef __int128 Wide;
#endif

TEST(RasterFill, TrianglesOfCornersAnywhereInTheInt32RangeMatchThePixelByPixelRule) {
#ifndef __SIZEOF_INT128__
    GTEST_SKIP() << "the reference needs a 128-bit integer type";
#else
    // Corners anywhere in the int32 range, so that the far-corner arithmetic decides every pixel
    // of a small frame. In half the triangles one edge passes through a point near the frame (p
    // and q mirror each other about it); in the others p and q lie near opposite limits of the
    // range, so the edge runs along the frame's diagonal with products of nearly 2^63, and beyond
    // it where a band of rows starts further down. The frame is filled in bands of seven rows.
    constexpr int size = 48;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> half(int32Min / 2, int32Max / 2);
    std::uniform_int_distribution<std::int32_t> full(int32Min, int32Max);
    std::uniform_int_distribution<std::int32_t> inFrame(-4, size + 4);
    std::uniform_int_distribution<std::int32_t> margin(0, 8);
    int wrong = 0;
    for (int n = 0; n < 600; ++n) {
        WindowPoint p;
        WindowPoint q;
        if (n % 2 == 0) {
            const WindowPoint m{inFrame(random), inFrame(random)};
            p = {half(random), half(random)};
            q = {2 * m.x - p.x, 2 * m.y - p.y};
        } else {
            p = {int32Min + margin(random), int32Min + margin(random)};
            q = {int32Max - margin(random), int32Max - margin(random)};
        }
        const WindowPoint r = n % 3 == 0 ? WindowPoint{inFrame(random), inFrame(random)}
                                         : WindowPoint{full(random), full(random)};
        const Corners corners = {p, q, r};
        std::vector<Colour> frame(static_cast<std::size_t>(size) * size, Window::background);
        for (std::int32_t band = 0; band < size; band += 7) {
            rasterizeTriangle(PixelFrame{frame.data(), size, size}, corners, green, band, band + 7);
        }
        bool same = true;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                same = same && (frame[static_cast<std::size_t>(y) * size + x] == green) ==
                                   insideByRule<Wide>(corners, x, y);
            }
        }
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << "corners " << p.x << "," << p.y << " " << q.x << "," << q.y << " " << r.x << ","
                          << r.y;
        }
    }
    EXPECT_EQ(wrong, 0);
#endif
}

TEST(RasterWindow, PaintCycleClearsOnlyWhenInvalidated) {
    Window window;
    EXPECT_EQ(filledCount(window.pixels), 0u);

    DrawContext& first = beginPaint(window);
    fillTriangle(first, {{0, 0}, {4, 0}, {0, 4}}, 0x00123456);
    fillTriangle(first, {{10, 10}, {14, 10}, {10, 14}}, green);
    drawText(first, 100, 100, "Zoom", 0x00FF0000);
    endPaint(window, first);
    EXPECT_EQ(window.pixel(0, 0), 0x00123456u);
    EXPECT_EQ(window.pixel(10, 10), green);
    // The caption draws only blue, in its own cells (where there is FreeType; else nothing).
    const auto blue =
        static_cast<std::size_t>(std::count(window.pixels.begin(), window.pixels.end(), 0x00FF0000u));
    EXPECT_EQ(filledCount(window.pixels) - blue, 20u);
    ASSERT_EQ(window.fills.size(), 2u);
    EXPECT_EQ(window.fills[0].colour, 0x00123456u);
    EXPECT_EQ(window.fills[1].corners[1].x, 14);
    ASSERT_EQ(window.texts.size(), 1u);
    EXPECT_EQ(window.texts[0].text, "Zoom");

    // Painting without an erase draws over what is there.
    DrawContext& second = beginPaint(window);
    fillTriangle(second, {{20, 20}, {24, 20}, {20, 24}}, green);
    endPaint(window, second);
    EXPECT_EQ(window.fills.size(), 3u);
    EXPECT_EQ(filledCount(window.pixels) - blue, 30u);

    invalidate(window);
    pause(window, 1000);
    DrawContext& third = beginPaint(window);
    endPaint(window, third);
    EXPECT_EQ(filledCount(window.pixels), 0u);
    EXPECT_TRUE(window.fills.empty());
    EXPECT_TRUE(window.texts.empty());
}

}  // namespace
}  // namespace morvane::platform

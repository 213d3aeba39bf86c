#include <algorithm>
#include <cmath>

#include "geometry/Conversion.h"
#include "parallel/Workers.h"
#include "scene/Scene.h"

namespace morvane {

namespace {

// Gives the context back also when the frame's work throws (memory for its scratch running out).
struct PaintScope {
    platform::Window& window;
    platform::DrawContext& context;
    explicit PaintScope(platform::Window& w) : window(w), context(platform::beginPaint(w)) {}
    ~PaintScope() { platform::endPaint(window, context); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
};

platform::Colour shade(double lightCos) {
    return static_cast<platform::Colour>(greenOf(lightCos)) * 256;
}

// A triangle's own colour darkened by its light cosine, each channel as the green of the viewer's
// shade is: (0, 255, 0) gives that shade exactly.
platform::Colour darkened(platform::Colour colour, double lightCos) {
    const double cosine = std::fabs(lightCos);
    const auto channel = [cosine](std::uint8_t value) {
        return static_cast<platform::Colour>(toInt(cosine * value) & 0xFF);
    };
    return channel(platform::redOf(colour)) | (channel(platform::greenOf(colour)) << 8) |
           (channel(platform::blueOf(colour)) << 16);
}

// What a slice's block of fills needs: the window points of the vertices, the triangles' greens
// (row by row of the triangle grid), and where the slice's fills go (column first + k, triangle
// row r at fills[k * triangleRows + r]). Each fill is the one drawTriangle, the definition, gives
// for its triangle: its corners are vertices, so their window points are the vertices'.
struct FillBlock {
    const platform::WindowPoint* points;
    std::int64_t cols;
    const std::uint8_t* greens;
    std::int64_t triangleRows;
    std::int64_t triangleCols;
    platform::Fill* fills;
    std::int64_t first;
    std::int64_t count;

    // The fills of the slice's columns in triangle rows r0 to r1 - 1, column by column: each
    // column's fills lie side by side, so they are written in runs, while the few vertex rows
    // and greens they read stay in the cache from one column to the next.
    void build(std::int64_t r0, std::int64_t r1) const {
        for (std::int64_t k = 0; k < count; ++k) {
            platform::Fill* column = fills + k * triangleRows;
            const std::uint8_t* columnGreens = greens + first + k;
            const platform::WindowPoint* columnPoints = points + first + k;
            for (std::int64_t r = r0; r < r1; ++r) {
                // Triangle row 2i holds the cell's corners A, B, C; row 2i + 1 holds B, D, C.
                const platform::WindowPoint* top = columnPoints + (r / 2) * cols;
                const platform::WindowPoint* below = top + cols;
                platform::Fill& f = column[r];
                if (r % 2 == 0) {
                    f.corners[0] = top[0];
                    f.corners[1] = top[1];
                    f.corners[2] = below[0];
                } else {
                    f.corners[0] = top[1];
                    f.corners[1] = below[1];
                    f.corners[2] = below[0];
                }
                f.colour = static_cast<platform::Colour>(columnGreens[r * triangleCols]) * 256;
            }
        }
    }

    // Gives the fills of triangle rows r0 to r1 - 1, as build left them, the triangles' own
    // colours darkened by their light cosines in place of the green.
    void colour(std::int64_t r0, std::int64_t r1, GridView<Facet> facets,
                const platform::Colour* colours) const {
        for (std::int64_t r = r0; r < r1; ++r) {
            const Facet* row = facets[r] + first;
            const platform::Colour* rowColours = colours + r * triangleCols + first;
            for (std::int64_t k = 0; k < count; ++k) {
                fills[k * triangleRows + r].colour = darkened(rowColours[k], row[k].lightCos);
            }
        }
    }

    // Greys the fills of triangle rows r0 to r1 - 1 that are seen from below. Seen from below, a
    // triangle's corners run the other way round in the window: the top of a height grid, from
    // above, gives a negative cross product of its edges (window y down).
    void greyWhereSeenFromBelow(std::int64_t r0, std::int64_t r1, platform::Colour grey) const {
        for (std::int64_t k = 0; k < count; ++k) {
            platform::Fill* column = fills + k * triangleRows;
            for (std::int64_t r = r0; r < r1; ++r) {
                const platform::WindowPoint* c = column[r].corners;
                const std::int64_t cross = (std::int64_t{c[1].x} - c[0].x) * (std::int64_t{c[2].y} - c[0].y) -
                                           (std::int64_t{c[1].y} - c[0].y) * (std::int64_t{c[2].x} - c[0].x);
                if (cross > 0) {
                    column[r].colour = grey;
                }
            }
        }
    }
};

// Hands the back end the slice's fills, column by column, without those left out.
void drawKept(platform::DrawContext& context, const std::vector<platform::Fill>& slice,
              const std::uint8_t* leftOut, std::int64_t first, std::int64_t count, std::int64_t triangleRows,
              std::int64_t triangleCols) {
    std::size_t kept = 0;
    for (std::int64_t r = 0; r < triangleRows; ++r) {
        for (std::int64_t k = 0; k < count; ++k) {
            kept += leftOut[r * triangleCols + first + k] == 0 ? 1 : 0;
        }
    }
    platform::Fill* out = platform::reserveFills(context, kept);
    for (std::int64_t k = 0; k < count; ++k) {
        for (std::int64_t r = 0; r < triangleRows; ++r) {
            if (leftOut[r * triangleCols + first + k] == 0) {
                *out++ = slice[static_cast<std::size_t>(k * triangleRows + r)];
            }
        }
    }
}

}  // namespace

void Scene::paint(platform::Window& window) {
    paintFrame(window, true);
}

void Scene::paintWithPoints(platform::Window& window, const platform::WindowPoint* points,
                            std::size_t count) {
    const bool fits = surface && count == static_cast<std::size_t>(surface->rowCount()) *
                                              static_cast<std::size_t>(surface->colCount());
    // Points written where pointsToGive said are in place already.
    if (fits && points != windowPoints.data()) {
        windowPoints.assign(points, points + count);
    }
    paintFrame(window, !fits);
}

void Scene::prepareFrame() {
    if (surface && surface->triangleRows() != 0 && surface->triangleCols() != 0 && surface->triangleGrid() &&
        !greens.currentFor(*surface)) {
        greens.takeDuring(*surface,
                          [this](Surface::RowVisitor eachRow) { surface->updateLighting(eachRow); });
    }
}

platform::WindowPoint* Scene::pointsToGive() {
    if (!surface) {
        return nullptr;
    }
    windowPoints.resize(static_cast<std::size_t>(surface->rowCount()) *
                        static_cast<std::size_t>(surface->colCount()));
    return windowPoints.data();
}

void Scene::paintFrame(platform::Window& window, bool project) {
    if (!surface) {
        // Nothing to draw, but the paint request is completed (the window shows white).
        PaintScope cycle(window);
        return;
    }
    const std::int64_t triangleRows = surface->triangleRows();
    const std::int64_t triangleCols = surface->triangleCols();
    PaintScope cycle(window);
    if (triangleRows == 0 || triangleCols == 0 || !surface->triangleGrid()) {
        return;
    }
    // Every triangle gets its current normal and light cosine, as getTriangle would store them,
    // and every vertex its window point; each computed once for the frame. Each triangle's shade is
    // taken while its row is at hand, so building the fills reads a byte a triangle, not the grid.
    // A click that moved the vertices did all of that where it copied the corners: then the grid
    // is not read again.
    prepareFrame();
    if (project) {
        projectVertices();
    }
    const auto triangleCount =
        static_cast<std::size_t>(triangleRows) * static_cast<std::size_t>(triangleCols);
    const bool coloured = triangleColours.size() == triangleCount;
    const bool leaving = leftOut.size() == triangleCount;

    // Column by column: from the far side of the surface towards the default observer, so
    // nearer columns cover farther ones. There is no other depth ordering. The fills go to the
    // back end a slice of columns at a time, in that order, which bounds the memory they take.
    const std::int64_t sliceCols = std::max<std::int64_t>(1, (std::int64_t{1} << 17) / triangleRows);
    for (std::int64_t first = 0; first < triangleCols; first += sliceCols) {
        const std::int64_t count = std::min(sliceCols, triangleCols - first);
        const auto sliceFills = static_cast<std::size_t>(count * triangleRows);
        if (leaving) {
            slice.resize(sliceFills);
        }
        platform::Fill* fills = leaving ? slice.data() : platform::reserveFills(cycle.context, sliceFills);
        // The slice's fills in blocks of triangle rows, each written by one block alone. Blocks
        // of about 2048 fills, two to a piece, keep every core busy on a slice.
        const std::int64_t blockRows = std::min(triangleRows, std::max<std::int64_t>(1, 2048 / count));
        const std::int64_t blocks = (triangleRows + blockRows - 1) / blockRows;
        const std::int64_t grain = std::max<std::int64_t>(1, 4096 / (count * blockRows));
        const FillBlock block{windowPoints.data(),
                              surface->colCount(),
                              greens.values().data(),
                              triangleRows,
                              triangleCols,
                              fills,
                              first,
                              count};
        Workers::shared().forRange(blocks, grain, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t b = begin; b < end; ++b) {
                const std::int64_t r0 = b * blockRows;
                const std::int64_t r1 = std::min(triangleRows, (b + 1) * blockRows);
                block.build(r0, r1);
                if (coloured) {
                    block.colour(r0, r1, surface->facetGrid(), triangleColours.data());
                }
                if (greyUnderside) {
                    block.greyWhereSeenFromBelow(r0, r1, undersideGrey);
                }
            }
        });
        if (leaving) {
            drawKept(cycle.context, slice, leftOut.data(), first, count, triangleRows, triangleCols);
        }
        platform::drawFills(cycle.context);
    }
}

void Scene::drawTriangle(platform::DrawContext& context, Triangle t) const {
    const Triangle q = projectTriangle(t);
    const double k = frameScale;
    const platform::WindowPoint corners[3] = {
        {toInt(q.p0.x * k), toInt(q.p0.y * k)},
        {toInt(q.p1.x * k), toInt(q.p1.y * k)},
        {toInt(q.p2.x * k), toInt(q.p2.y * k)},
    };
    platform::fillTriangle(context, corners, shade(t.lightCos));
}

}  // namespace morvane

#include "surface/Surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "memory/FreshPages.h"
#include "parallel/Workers.h"
#include "surface/TriangleLighting.h"

namespace morvane {

namespace {
// Calls work(i, begin, end) for the points begin..end-1 of row i, for every point of the grid, in
// pieces on several cores (a grid of one long row is split too).
template <class F>
void forEachPoint(int rows, std::int64_t cols, F&& work) {
    Workers::shared().forRange(
        std::int64_t{rows} * cols, Workers::elementsPerPiece, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t k = begin; k < end;) {
                const std::int64_t j = k % cols;
                const std::int64_t stop = std::min(cols, j + (end - k));
                work(static_cast<int>(k / cols), static_cast<int>(j), static_cast<int>(stop));
                k += stop - j;
            }
        });
}

// The largest of f(h) over the heights, or 0 when none is above 0 (NaN is never above anything):
// the same value whichever piece finds it first.
template <class F>
double largestOf(const Grid<double>& heights, int rows, int cols, F f) {
    double largest = 0;
    std::mutex mutex;
    forEachPoint(rows, cols, [&](int i, int begin, int end) {
        double local = 0;
        for (int j = begin; j < end; ++j) {
            if (f(heights[i][j]) > local) {
                local = f(heights[i][j]);
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (local > largest) {
            largest = local;
        }
    });
    return largest;
}

double largestMagnitude(const Grid<double>& heights, int rows, int cols) {
    return largestOf(heights, rows, cols, [](double h) { return std::fabs(h); });
}

// The rows of a grid that is built whole before it is read are not cleared first.
enum class Rows { Cleared, ToOverwrite };

template <class T>
Grid<T> allocGrid(std::int64_t rowCount, std::int64_t colCount, Rows rows) {
    // No rows or no columns: no grid at all, since nothing would ever be stored in it (4194304
    // rows of no column would otherwise cost tens of megabytes of empty row references). The rows
    // are allocated (and cleared) on several cores; a row that cannot be had fails the whole grid.
    Grid<T> grid;
    if (rowCount <= 0 || colCount <= 0) {
        return grid;
    }
    grid = std::make_unique<std::unique_ptr<T[]>[]>(static_cast<std::size_t>(rowCount));
    std::atomic<bool> failed = false;
    Workers::shared().forRange(
        rowCount, Workers::rowsPerPiece(colCount), [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end && !failed; ++i) {
                const auto count = static_cast<std::size_t>(colCount);
                grid[i].reset(
                    newRow<T>(count, rows == Rows::Cleared ? RowContents::Cleared : RowContents::Unwritten));
                if (!grid[i]) {
                    failed = true;
                }
            }
        });
    if (failed) {
        throw std::bad_alloc();
    }
    return grid;
}

}  // namespace

// Lights the two triangles of every grid cell, cell rows on several cores: each stale triangle's
// normal is solved from its corners, read from the vertex rows at hand, the cosines of the cell
// row's triangles follow, and each of its two triangle rows goes to eachRow once complete.
void Surface::lightCells(const TriangleLighting& lighting, RowVisitor eachRow) {
    const int cols = this->cols;
    const std::int64_t perRow = triangleCols();
    // Sizes and the lighting by value: the stale flags are bytes, which may alias anything, so what
    // is read through a reference would be read again after every flag written.
    Workers::shared().forRange(
        rows - 1, Workers::rowsPerPiece(cols),
        [this, cols, perRow, lighting, eachRow](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                const Point3* top = vertices[i].get();
                const Point3* below = vertices[i + 1].get();
                Facet* upperRow = facets[2 * i].get();
                Facet* lowerRow = facets[2 * i + 1].get();
                std::uint8_t* upperStale = lightingCache.staleRow(2 * i, perRow);
                std::uint8_t* lowerStale = upperStale + perRow;
                for (int j = 0; j < cols - 1; ++j) {
                    lighting.solveIfStale(upperRow[j], top[j], top[j + 1], below[j], upperStale[j]);
                    lighting.solveIfStale(lowerRow[j], top[j + 1], below[j + 1], below[j], lowerStale[j]);
                }
                lighting.updateCosines(upperRow, upperStale, perRow);
                lighting.updateCosines(lowerRow, lowerStale, perRow);
                eachRow(2 * i, upperRow);
                eachRow(2 * i + 1, lowerRow);
            }
        });
}

Surface::Surface(const char* fileName) {
    load(fileName);
    build();
}

Surface::~Surface() {
    heights.reset();
    releaseMesh();
}

void Surface::replaceHeights(Grid<double> grid, int rowCount, int colCount, Point3 lightAsRead) {
    heights = std::move(grid);
    rows = rowCount;
    cols = colCount;
    lightInit = lightAsRead;
    releaseMesh();
}

void Surface::setModelSize(int width, int height) {
    modelWidth = width;
    modelHeight = height;
}

void Surface::build() {
    buildVertices();
    allocTriangles();
}

void Surface::buildVertices() {
    try {
        // Every vertex is written whole below: the rows are not cleared (the one row of a file of
        // 4,000,000 heights is 96 MB).
        vertices = allocGrid<Point3>(rows, cols, Rows::ToOverwrite);
    } catch (const std::bad_alloc&) {
        discardAll();
        light = lightInit;
        return;
    }
    if (rows > 0 && cols > 0) {
        // Each vertex is its own formula, and the largest height does not depend on the order it is
        // looked for in, so the grid is built on several cores.
        // The largest height first, then each vertex whole in one pass over the grid.
        const double m = largestOf(heights, rows, cols, [](double h) { return h; });
        double k = 0;
        if (m > 0) {
            k = modelHeight * 1.6 / m;
        } else {
            // No height above 0 gives the formula no divisor. Scaling by the largest magnitude
            // instead keeps the shape: the deepest point maps to -1.6 * modelHeight. A surface of
            // zeros keeps k = 0, so every y is 0.
            const double deepest = largestMagnitude(heights, rows, cols);
            if (deepest > 0) {
                k = modelHeight * 1.6 / deepest;
            }
        }
        const double s = modelWidth * 1.6 / cols;
        std::atomic<bool> finite = std::isfinite(k);
        forEachPoint(rows, cols, [&](int i, int begin, int end) {
            Point3* row = vertices[i].get();
            const double* h = heights[i].get();
            const double x = (2 * i - cols) * s;
            bool allFinite = true;
            for (int j = begin; j < end; ++j) {
                row[j].x = x;
                row[j].y = k * h[j];
                row[j].z = (2 * j - rows) * s;
                allFinite = allFinite && std::isfinite(row[j].y);
            }
            if (!allFinite) {
                finite = false;
            }
        });
        if (!finite) {
            // A subnormal largest height, or a tiny one beside huge negative heights, overflows k or
            // some k * h. Then each height is scaled by its ratio to the largest magnitude instead,
            // which is at most 1 in size, so no y can overflow: the extreme point maps to
            // +-1.6 * modelHeight and the shape is kept. Ordinary files never come here.
            const double largest = largestMagnitude(heights, rows, cols);
            forEachPoint(rows, cols, [&](int i, int begin, int end) {
                for (int j = begin; j < end; ++j) {
                    vertices[i][j].y = heights[i][j] / largest * 1.6 * modelHeight;
                }
            });
        }
    }
    light = lightInit;
}

void Surface::allocTriangles() {
    if (verticesOnly) {
        return;
    }
    try {
        facets = allocGrid<Facet>(triangleRows(), triangleCols(), Rows::Cleared);
        lightingCache.trianglesMade(triangleRows() * triangleCols());
    } catch (const std::bad_alloc&) {
        discardAll();
    }
}

void Surface::buildLitTriangles(RowVisitor eachRow) {
    if (rows < 2 || cols < 2 || !vertices || !facets || !lightingCache.holdsTriangles()) {
        return;
    }
    const TriangleLighting lighting = lightingCache.passWith(light);
    lightCells(lighting, eachRow);
    lightingCache.madeCurrent(lighting.light);
}

void Surface::releaseMesh() {
    vertices.reset();
    facets.reset();
    lightingCache.trianglesReleased();
}

void Surface::discardAll() {
    heights.reset();
    releaseMesh();
    rows = 0;
    cols = 0;
    // No position: what failed was memory, not a place in the file.
    readReport = ReadReport{};
    readReport.status = ReadReport::Status::TooLarge;
}

void Surface::rebuild() {
    releaseMesh();
    build();
}

std::int64_t Surface::triangleRows() const {
    const std::int64_t n = 2 * std::int64_t{rows} - 2;
    return n > 0 ? n : 0;
}

std::int64_t Surface::triangleCols() const {
    const std::int64_t n = std::int64_t{cols} - 1;
    return n > 0 ? n : 0;
}

}  // namespace morvane

#include "readers/text/XyzReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "grid/reduction/GridReduction.h"
#include "numbers/DoubleChars.h"
#include "readers/ReadProgress.h"
#include "readers/text/GridAxis.h"
#include "readers/text/TextLines.h"

namespace morvane::readers {

namespace {

// A grid point of the file, with its line for the messages, and its cell once the grid is known.
struct Point {
    double x = 0;
    double y = 0;
    double z = 0;
    std::int64_t line = 0;
    std::int64_t cell = 0;
};

// A grid with more cells than this many per point is mostly missing: no grid, or a far outlier.
constexpr std::int64_t cellsPerPoint = 16;

std::string numberText(double value) {
    char text[32];
    const auto result = numbers::doubleToChars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Reads every point of the file, in order.
Error readPoints(InputFile& input, ReadProgress& progress, std::vector<Point>& points) {
    TextLineScanner scanner(input.get());
    TextLine line;
    line.keepValues = 3;  // a longer line is an error: its further fields are only counted
    bool headerDue = true;
    bool semicolonFile = false;
    while (scanner.next(line)) {
        progress.update(static_cast<double>(scanner.offset()));
        if (line.fields == 0) {
            continue;
        }
        const std::string where = input.name() + ":" + std::to_string(line.number) + ": ";
        const bool header = headerDue && !line.tooLong && line.bad != TextLine::none && line.numbers == 0;
        headerDue = false;
        if (header) {
            continue;  // names of the columns
        }
        semicolonFile = semicolonFile || line.semicolons > 0;
        if (std::string message = scanner.badLineMessage(where, line, semicolonFile); !message.empty()) {
            return Error(std::move(message));
        }
        if (line.fields != 3) {
            return Error(where + scanner.quotedLine(line) + ": " + std::to_string(line.fields) +
                         " values, but a point of XYZ has 3 (x, y, z)");
        }
        if (!std::isfinite(line.values[0]) || !std::isfinite(line.values[1])) {
            return Error(where + scanner.quotedLine(line) + ": a point needs an x and a y");
        }
        points.push_back(Point{line.values[0], line.values[1], line.values[2], line.number, 0});
    }
    if (scanner.readError() != 0) {
        return Error("cannot read '" + input.name() + "': " + std::strerror(scanner.readError()));
    }
    if (points.empty()) {
        return Error(input.name() + ": no point (lines of x, y, z)");
    }
    return Error{};
}

// The grid the points lie on, each point given its cell (rows from the smallest y); fails on the
// first point off the grid, and on a grid mostly missing.
Error placePoints(const std::string& name, std::vector<Point>& points, GridAxis& xAxis, GridAxis& yAxis) {
    // One axis's coordinates at a time, handed over, never copied.
    std::vector<double> values(points.size());
    std::transform(points.begin(), points.end(), values.begin(), [](const Point& p) { return p.x; });
    xAxis = gridAxisOf(std::move(values));
    values.assign(points.size(), 0.0);
    std::transform(points.begin(), points.end(), values.begin(), [](const Point& p) { return p.y; });
    yAxis = gridAxisOf(std::move(values));
    const bool sparse = xAxis.count > GridAxis::maxLines || yAxis.count > GridAxis::maxLines;
    const double cells = static_cast<double>(xAxis.count) * static_cast<double>(yAxis.count);
    if (sparse || cells > static_cast<double>(cellsPerPoint) * static_cast<double>(points.size()) + 1024) {
        return Error(name + ": " + std::to_string(points.size()) + " points on a grid of " +
                     std::to_string(yAxis.count) + " x " + std::to_string(xAxis.count) +
                     " points: too few for a grid (x every " + numberText(xAxis.step) + ", y every " +
                     numberText(yAxis.step) + ")");
    }
    for (Point& p : points) {
        const std::int64_t col = xAxis.index(p.x);
        const std::int64_t fromSouth = yAxis.index(p.y);
        if (col < 0 || fromSouth < 0) {
            const bool x = col < 0;
            const GridAxis& axis = x ? xAxis : yAxis;
            return Error(name + ":" + std::to_string(p.line) + ": " + (x ? "x " : "y ") +
                         numberText(x ? p.x : p.y) + " is off the grid of the other points (" +
                         (x ? "x" : "y") + " every " + numberText(axis.step) + " from " +
                         numberText(axis.first) + ")");
        }
        p.cell = fromSouth * xAxis.count + col;
    }
    return Error{};
}

// The points in the grid's order; fails on the first line (in the file) that repeats a point.
Error sortPoints(const std::string& name, std::vector<Point>& points) {
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.cell != b.cell ? a.cell < b.cell : a.line < b.line;
    });
    const Point* repeat = nullptr;
    const Point* first = nullptr;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].cell == points[i - 1].cell && (repeat == nullptr || points[i].line < repeat->line)) {
            repeat = &points[i];
            first = &points[i - 1];
        }
    }
    if (repeat != nullptr) {
        return Error(name + ":" + std::to_string(repeat->line) + ": a second point at x " +
                     numberText(repeat->x) + ", y " + numberText(repeat->y) + " (the first is on line " +
                     std::to_string(first->line) + ")");
    }
    return Error{};
}

// The sorted points, row by row, into the averager; cells without a point are void.
void takeRows(const std::vector<Point>& points, std::int64_t rows, std::int64_t cols,
              grid::BlockAverager& averager) {
    std::vector<double> row(static_cast<std::size_t>(cols));
    std::size_t next = 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
        const std::int64_t end = (r + 1) * cols;
        for (; next < points.size() && points[next].cell < end; ++next) {
            row[static_cast<std::size_t>(points[next].cell - r * cols)] = points[next].z;
        }
        averager.addRow(row.data());
    }
}

}  // namespace

Error readXyz(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    ReadProgress progress(settings.progress, "reading " + input.name(), static_cast<double>(input.size()));
    std::vector<Point> points;
    if (const Error error = readPoints(input, progress, points)) {
        return error;
    }
    GridAxis xAxis;
    GridAxis yAxis;
    if (const Error error = placePoints(input.name(), points, xAxis, yAxis)) {
        return error;
    }
    if (const Error error = sortPoints(input.name(), points)) {
        return error;
    }
    const std::int64_t rows = yAxis.count;
    const std::int64_t cols = xAxis.count;
    const grid::Reduction reduction = grid::reductionFor(rows, cols, settings.maxGrid);
    grid::BlockAverager averager(rows, cols, reduction);
    takeRows(points, rows, cols, averager);
    averager.finishWithSource(grid);
    // A grid of one row or column has one step: its cells are taken square.
    const double width = xAxis.step > 0 ? xAxis.step : yAxis.step > 0 ? yAxis.step : 1;
    const double height = yAxis.step > 0 ? yAxis.step : width;
    grid.ground = grid::GroundCells{width * static_cast<double>(reduction.colFactor),
                                    height * static_cast<double>(reduction.rowFactor),
                                    grid::GroundCells::Units::Unknown, 0, false};
    return Error{};
}

}  // namespace morvane::readers

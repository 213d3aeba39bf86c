#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Point3.h"
#include "surface/Grid.h"
#include "surface/ReadReport.h"
#include "surface/Triangle.h"
#include "surface/TriangleRowVisitor.h"

namespace morvane {

// The height-grid model of one surface file: heights as read, the vertex grid derived from them,
// the triangle grid derived from the vertices, and the light vector. Never copied.
class Surface {
public:
    // Largest number of grid points (rows x cols) a Surface holds; counts asking for more, or
    // whose grids cannot be allocated, leave the Surface empty (no grids, 0 rows, 0 columns).
    static constexpr std::int64_t maxGridPoints = std::int64_t{1} << 22;

    Grid<double> heights;
    Grid<Point3> vertices;
    Grid<Triangle> triangles;
    Point3 lightInit;
    Point3 light;
    int rows = 0;
    int cols = 0;
    // The Surface's own default; openSurface then hands it the Scene's view size.
    static constexpr int defaultModelSize = 750;
    int modelWidth = defaultModelSize;
    int modelHeight = defaultModelSize;
    ReadReport readReport;
    // What lets a frame do each piece of lighting once: one flag per triangle (row by row of the
    // triangle grid) set when buildTriangles changed a corner since the normal was last solved, and
    // the light the stored cosines were computed with.
    std::vector<std::uint8_t> normalStale;
    Point3 cosineLight;
    bool cosinesCurrent = false;
    // False only while no flag of normalStale is set.
    bool someNormalStale = true;
    // Takes a new value, never held before by any Surface, at every pass that may change the stored
    // lighting: a caller that took something of every triangle's lighting at a generation knows
    // that it still holds while the generation is the same and lightingCurrent() is true.
    std::uint64_t lightingGeneration = 0;

    using RowVisitor = TriangleRowVisitor;

    explicit Surface(const char* fileName);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Reading the file (surface/SurfaceLoad.cpp).
    bool load(const char* fileName);

    // Mesh (surface/Surface.cpp).
    void setModelSize(int width, int height);
    void build();
    void buildVertices();
    void allocTriangles();
    void buildTriangles();
    // Copies the corners as buildTriangles does and, in the same pass over the triangle grid, brings
    // every triangle's normal and lightCos up to date as updateLighting does; each triangle row
    // then goes to eachRow on the thread that brought it up to date. What a transform that may
    // change corners runs: one pass per click instead of one for the copy and one for the frame.
    void buildLitTriangles(RowVisitor eachRow = {});
    void release(bool freeVertices, bool freeTriangles);
    void rebuild();
    int rowCount() const { return rows; }
    int colCount() const { return cols; }
    // Number of rows in the triangle grid, 2*rows - 2 (0 when there are fewer than two rows).
    std::int64_t triangleRows() const;
    // Triangles per triangle row, cols - 1 (0 when there are fewer than two columns).
    std::int64_t triangleCols() const;

    // Transforms (surface/SurfaceTransforms.cpp). Those that touch the triangles leave every one
    // with its copied corners, its current normal and light cosine, and hand each triangle row to
    // eachRow as buildLitTriangles does.
    void zoom(double factor, RowVisitor eachRow = {});
    void translateX(double distance, RowVisitor eachRow = {});
    void translateY(double distance, RowVisitor eachRow = {});
    void translateZ(double distance, RowVisitor eachRow = {});
    void rotateObserverAzimuth(double angle, Point3& screenPoint, Point3& observer, RowVisitor eachRow = {});
    void rotateObserverElevation(double angle, Point3& screenPoint, Point3& observer,
                                 RowVisitor eachRow = {});
    void rotateLightAzimuth(double angle);
    void rotateLightElevation(double angle);

    // Facet lighting (surface/SurfaceLighting.cpp).
    Triangle getTriangle(int row, int col);
    Point3 planeNormal(Triangle t) const;
    double cosAngle(Triangle t) const;
    // Brings every triangle's normal and lightCos to what getTriangle would store now, solving only
    // the triangles whose corners changed and recomputing the cosines only where the normal or the
    // light did; split across the cores. Each triangle row, once it is current, goes to eachRow on
    // the thread that brought it up to date, while it is still in that core's cache: a caller that
    // needs something of every triangle takes it there instead of reading the whole grid again.
    void updateLighting(RowVisitor eachRow = {});
    // True when every triangle holds what getTriangle would store now, so that a pass of
    // updateLighting would change nothing.
    bool lightingCurrent() const;
    static double dot(Point3 a, Point3 b) { return morvane::dot(a, b); }
};

}  // namespace morvane

#pragma once

#include <cstdint>

#include "geometry/Point3.h"
#include "surface/Facet.h"
#include "surface/LightingCache.h"
#include "surface/RowGrid.h"
#include "surface/Triangle.h"
#include "surface/TriangleGridView.h"
#include "surface/TriangleRowVisitor.h"
#include "surface/file/ReadReport.h"

namespace morvane {

// The height-grid model of one surface file: heights as read, the vertex grid derived from them,
// the triangle grid derived from the vertices, and the light vector. Never copied. The grids and
// their counts change only through the operations below; from outside they are read only.
class Surface {
public:
    // Largest number of grid points (rows x cols) a Surface holds; counts asking for more, or
    // whose grids cannot be allocated, leave the Surface empty (no grids, 0 rows, 0 columns).
    static constexpr std::int64_t maxGridPoints = std::int64_t{1} << 22;

    // The light as read, and the light the operations turn.
    Point3 lightInit;
    Point3 light;
    // The Surface's own default; openSurface then hands it the Scene's view size.
    static constexpr int defaultModelSize = 750;
    int modelWidth = defaultModelSize;
    int modelHeight = defaultModelSize;
    ReadReport readReport;

    using RowVisitor = TriangleRowVisitor;

    explicit Surface(const char* fileName);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Reading the file (surface/file/SurfaceLoad.cpp).
    bool load(const char* fileName);

    // Mesh (surface/Surface.cpp).
    // Takes rowCount x colCount heights (no grid when either is 0) and the light as read in place
    // of the file's, and lets the vertex and triangle grids go: build then makes them anew.
    void replaceHeights(Grid<double> grid, int rowCount, int colCount, Point3 lightAsRead);
    void setModelSize(int width, int height);
    // A surface whose triangles are never lit nor painted (an instance of the page's program that
    // only gives window points): build makes its vertices alone, and the passes over the triangles
    // find none. The vertices are the same, bit for bit.
    void keepVerticesOnly() { verticesOnly = true; }
    void build();
    void rebuild();
    int rowCount() const { return rows; }
    int colCount() const { return cols; }
    // Number of rows in the triangle grid, 2*rows - 2 (0 when there are fewer than two rows).
    std::int64_t triangleRows() const;
    // Triangles per triangle row, cols - 1 (0 when there are fewer than two columns).
    std::int64_t triangleCols() const;
    // The grids, rowCount() x colCount() heights and vertices, triangleRows() x triangleCols()
    // triangles (triangle row 2i holds the upper triangles of cell row i, row 2i + 1 the lower).
    // A triangle's corners are the vertices of its cell; the facet grid holds, triangle by
    // triangle, what is its own: its normal and light cosine.
    GridView<double> heightGrid() const { return GridView<double>(heights); }
    GridView<Point3> vertexGrid() const { return GridView<Point3>(vertices); }
    TriangleGridView triangleGrid() const { return TriangleGridView(vertices, facets); }
    GridView<Facet> facetGrid() const { return GridView<Facet>(facets); }

    // Transforms (surface/SurfaceTransforms.cpp). Those that touch the triangles leave every one
    // with its current normal and light cosine, and hand each triangle row to eachRow as
    // buildLitTriangles does.
    void zoom(double factor, RowVisitor eachRow = {});
    void translateX(double distance, RowVisitor eachRow = {});
    void translateY(double distance, RowVisitor eachRow = {});
    void translateZ(double distance, RowVisitor eachRow = {});
    void rotateObserverAzimuth(double angle, Point3& screenPoint, Point3& observer, RowVisitor eachRow = {});
    void rotateObserverElevation(double angle, Point3& screenPoint, Point3& observer,
                                 RowVisitor eachRow = {});
    void rotateLightAzimuth(double angle);
    void rotateLightElevation(double angle);
    // For a run of clicks whose frames nobody sees (morvane-render's first view): the vertices
    // moved as zoom and translateX, Y, Z move them, without the pass over the triangles after each;
    // refreshTriangles then makes that pass once, which leaves the triangles' normals and light
    // cosines as the clicks one by one would have left them.
    // A run of `times` such clicks goes over the vertices once, each vertex taking the clicks one
    // after another: the same values as a pass a click.
    void zoomVertices(double factor, std::int64_t times = 1);
    void translateVertices(int axis, double distance, std::int64_t times = 1);  // 0 x, 1 y, 2 z
    void refreshTriangles(RowVisitor eachRow = {});

    // Facet lighting (surface/SurfaceLighting.cpp).
    // The definition of a triangle's lighting: getTriangle solves the triangle's normal with the
    // Solver (planeNormal), computes its light cosine (cosAngle), stores both and returns the
    // triangle. updateLighting and buildLitTriangles must store what it would, bit for bit.
    Triangle getTriangle(int row, int col);
    Point3 planeNormal(Triangle t) const;
    double cosAngle(Triangle t) const;
    // Brings every triangle's normal and lightCos to what getTriangle would store now, solving only
    // the triangles whose corners moved and recomputing the cosines only where the normal or the
    // light did; split across the cores. Each triangle row, once it is current, goes to eachRow on
    // the thread that brought it up to date, while it is still in that core's cache: a caller that
    // needs something of every triangle takes it there instead of reading the whole grid again.
    void updateLighting(RowVisitor eachRow = {});
    // True when every triangle holds what getTriangle would store now, so that a pass of
    // updateLighting would change nothing.
    bool lightingCurrent() const;
    // Changes at every pass that may change the stored lighting (see LightingCache).
    std::uint64_t lightingGeneration() const { return lightingCache.generation(); }

private:
    bool verticesOnly = false;
    // The steps of build: the vertices from the heights, then an empty facet grid, every
    // triangle awaiting its first solve.
    void buildVertices();
    void allocTriangles();
    // Brings every triangle's normal and lightCos up to date as updateLighting does; each
    // triangle row then goes to eachRow on the thread that brought it up to date. What a
    // transform that may move the corners runs: one pass per click, which the frame then reuses.
    void buildLitTriangles(RowVisitor eachRow);
    // That pass over the cell rows: each cell's two triangles solved where stale, then the
    // cosines of its two triangle rows, which then go to eachRow.
    void lightCells(const TriangleLighting& lighting, RowVisitor eachRow);
    // Applies change to every vertex, then lights the triangles.
    template <class F>
    void moveVertices(RowVisitor eachRow, F change);
    template <class F>
    void moveVerticesOnly(F change);
    // Lets the vertex and triangle grids go.
    void releaseMesh();
    // What memory cannot be had for leaves the Surface empty rather than half built.
    void discardAll();

    Grid<double> heights;
    Grid<Point3> vertices;
    Grid<Facet> facets;
    int rows = 0;
    int cols = 0;
    LightingCache lightingCache;
};

}  // namespace morvane

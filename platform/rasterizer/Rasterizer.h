#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace morvane {
class Workers;
}

// The triangle fill that the raster back end and the Win32 back end's off-screen path draw with;
// not a back end of the seam itself. A triangle fills the pixels whose integer point (x, y) lies
// inside it, those on a left or a top edge included, as GDI's Polygon fills with a null pen;
// collinear corners fill nothing. Exact for any int32 corners.
//
// One triangle: its edges and fillRows, the definition of its pixels (TriangleRows.h,
// TriangleFill.cpp); fillRowsStepped, the definition's fast twin for corners near the frame
// (SteppedRows.h); the steps that put them together (TriangleFill.h), through which the tests hold
// the twin to the definition pixel for pixel; the exact products of far corners (ExactProducts.h).
// A frame's fills (Bands.cpp): bands across the cores, the fast twin of rasterizeTriangle called
// for each fill in paint order, held to it by the tests too.
namespace morvane::platform {

// Pixels row by row from the top, width to a row; what a pixel value means is the caller's.
struct PixelFrame {
    Colour* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Fills the triangle's pixels in rows yBegin to yEnd - 1 (clipped to the frame) with value.
void rasterizeTriangle(const PixelFrame& frame, const WindowPoint (&corners)[3], Colour value,
                       std::int32_t yBegin, std::int32_t yEnd);

// Fills the triangles in order, later ones covering earlier ones, in horizontal bands on the
// workers' threads. The pixels are the same for any number of threads.
void rasterizeFills(const PixelFrame& frame, const Fill* fills, std::size_t count, Workers& workers);

}  // namespace morvane::platform

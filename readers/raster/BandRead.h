#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "grid/reduction/GridReduction.h"
#include "readers/ReadSettings.h"
#include "readers/raster/GdalLibrary.h"
#include "readers/raster/Georeference.h"

// A raster band's cells read as heights, in strips reduced on the way, or averaged by GDAL.
namespace morvane::readers {

// The band's values as heights: the nodata value void, the scale and offset applied.
struct BandValues {
    bool hasNodata = false;
    double nodata = 0;
    bool scaled = false;
    double scale = 1;
    double offset = 0;

    // The first cell whose value the scale and offset turn to no finite height, or -1.
    std::int64_t toHeights(double* values, std::int64_t count) const {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t j = 0; j < count; ++j) {
            double& v = values[j];
            if (hasNodata && v == nodata) {
                v = nan;
            } else if (scaled) {
                const double read = v;
                v = v * scale + offset;
                if (!std::isfinite(v) && std::isfinite(read)) {
                    return j;
                }
            }
        }
        return -1;
    }

    Error overflow(const std::string& name, std::int64_t row, std::int64_t col) const {
        std::ostringstream text;
        text << name << ": the band's scale " << scale << " and offset " << offset
             << " make the height of row " << row + 1 << ", column " << col + 1 << " overflow";
        return Error(text.str());
    }
};

BandValues bandValues(const GdalLibrary& gdal, GDALRasterBandH band);

// An overview of the band that gives the reduced grid with less reading: one whose every cell is
// a whole block of cells of the band, `rowStep` x `colStep` of them, as GDAL's overview builders
// make them (the band's counts divided by the steps, rounded up), where the steps divide the
// reduction's factors. The reduced grid is then that overview reduced by the rest of the factors:
// of the same size and blocks as from the band itself.
struct Overview {
    GDALRasterBandH band = nullptr;
    std::int64_t rowStep = 1;
    std::int64_t colStep = 1;
};

// The overview of the fewest cells that gives the reduction, if the band has one; one without the
// band's mask (a mask of its own, not its nodata value) is not taken, as it would lose the voids.
// The reduction's blocks start where the grid does, the file's last row or column when the
// orientation reverses it, and the overview's at the file's first: reversed, the steps must
// divide the counts for the overview's cells to lie within the blocks.
Overview overviewFor(const GdalLibrary& gdal, GDALRasterBandH band, grid::Reduction reduction,
                     Orientation orientation);

// Whether GDAL averages the band's blocks as the reduction does: a floating-point band (GDAL
// rounds the mean of an integer band to an integer) whose voids are its nodata value or NaN, not a
// mask of its own, and without overviews: GDAL would read a reduced size from one of those, whose
// cells need not be the reduction's blocks.
bool decimatedReadKeeps(const GdalLibrary& gdal, GDALRasterBandH band);

// Every row of the band, in strips of whole rows (a row wider than a strip in parts of one), as
// heights reduced into `grid`, in the order the orientation asks for. The strips are those of the
// file's own order, taken from the last when the rows are reversed. The reduced grid is made
// once the first strip has been read.
Error readStrips(const GdalLibrary& gdal, GDALRasterBandH band, const BandValues& values,
                 const std::string& name, const ReadSettings& settings, Orientation orientation,
                 grid::Reduction reduction, std::int64_t fileBytes, grid::HeightGrid& grid);

// The band read by GDAL at the reduced size: each block of the reduction's rowFactor x colFactor
// cells averaged by GDAL (its nodata cells left out, a block of none void), in strips of reduced
// rows. GDAL is given windows of whole blocks only, so that its blocks are the averager's; the blocks
// cut short, which end the grid (the file's first row or column when the orientation reverses
// it), are read on their own. The strips follow the file's own order, taken from the last when
// the rows are reversed.
Error readDecimated(const GdalLibrary& gdal, GDALRasterBandH band, const BandValues& values,
                    const std::string& name, const ReadSettings& settings, Orientation orientation,
                    grid::Reduction reduction, std::int64_t fileBytes, grid::HeightGrid& grid);

}  // namespace morvane::readers

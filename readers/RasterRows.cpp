/*
 * Goes from a band to its dataset and driver, and picks out the sequential text formats by the
 * driver's short name.
 */
#include "readers/RasterRows.h"

#include <string_view>

namespace morvane::readers {

bool rowsFoundInOrder(const GdalLibrary& gdal, GDALRasterBandH band) {
    GDALDatasetH dataset = gdal.GDALGetBandDataset(band);
    GDALDriverH driver = dataset != nullptr ? gdal.GDALGetDatasetDriver(dataset) : nullptr;
    // A band without a dataset or driver counts as readable in any order.
    if (driver == nullptr) {
        return false;
    }
    const std::string_view name = gdal.GDALGetDriverShortName(driver);
    // The match is exact and case-sensitive; any other driver gives false.
    return name == "AAIGrid" || name == "GRASSASCIIGrid" || name == "ISG";
}

}  // namespace morvane::readers

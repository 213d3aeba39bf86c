#pragma once

#include <string>
#include <vector>

#include "errors/Error.h"

namespace morvane::readers {

// Checks, before GDAL looks into the raster's folder, every file there that GDAL may open beside
// the raster: each name that starts with the raster's stem followed by '.' or '_' (t.tif.ovr,
// t.aux, t.aux.xml, t_rpc.txt, a.prj, the .rrd or .ige of an .img), in any case. Fails when one is
// a FIFO, a device or a socket, or links to one (GDAL would wait on it or read it without end),
// or when a small text companion (.prj, .aux.xml, ...) is larger than any real one.
Error checkRasterCompanions(const std::string& input);

// The regular files (or links to them) among those companions, as paths from the input's folder.
std::vector<std::string> rasterCompanions(const std::string& input);

// Fails when the file now named `input` is not the file open as `fd`: the name was swapped after
// the input was checked.
Error checkSameFile(const std::string& input, int fd);

}  // namespace morvane::readers

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors/Error.h"

namespace morvane::readers {

// A file GDAL may open beside a raster, held open (O_PATH, nothing read) once it was checked:
// a regular file in the raster's own folder.
struct Companion {
    std::string name;  // as a path from the input's folder, for messages
    int fd = -1;
    std::int64_t size = 0;
};

// The files GDAL would open for a raster beside it, by GDAL's own names for them (t.tif.ovr,
// t.tif.msk, t.tif.aux.xml, t.aux, t.tfw, t.prj, t_rpc.txt, t.rpb, the .rrd or .ige of an .img,
// ...), in any case; other files that only share the stem are not its companions. The folder is
// listed once and each companion found there is opened first, then what is open is checked, so a
// name swapped meanwhile changes nothing: only the descriptors held here were checked.
class RasterCompanions {
public:
    RasterCompanions() = default;
    ~RasterCompanions() { close(); }
    RasterCompanions(const RasterCompanions&) = delete;
    RasterCompanions& operator=(const RasterCompanions&) = delete;

    // Fails when a companion is a FIFO, a device or a socket, or links to one (GDAL would wait
    // on it or read it without end), when it links to a file outside the input's folder, or when
    // a small text companion (.prj, .aux.xml, ...) is larger than any real one. With `input` >= 0,
    // fails too when the folder opened no longer holds that file under the input's name. A folder
    // that cannot be listed has no companions (GDAL cannot find them either).
    Error open(const std::string& input, int inputFd = -1);

    // The input's folder, open for listing; -1 when it could not be opened.
    int folder() const { return folder_; }
    const std::vector<Companion>& files() const { return files_; }

private:
    void close();

    int folder_ = -1;
    std::vector<Companion> files_;
};

// The check of RasterCompanions::open, the descriptors closed again.
Error checkRasterCompanions(const std::string& input);

// Fails when the file now named `input` is not the file open as `fd`: the name was swapped after
// the input was checked.
Error checkSameFile(const std::string& input, int fd);

// Whether the name stands for a descriptor of this process rather than a file of a folder
// (/dev/fd/N, /proc/self/fd/N, /dev/stdin): it names whatever file that descriptor has open.
bool namesDescriptor(const std::string& name);

// What was said of the name read (`read`, a descriptor's name of the helper's), said of the name
// given: in the result's message and among the files read, when given.
Error givenName(const Error& result, const std::string& read, const std::string& given,
                std::vector<std::string>* files);

}  // namespace morvane::readers

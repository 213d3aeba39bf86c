#include "readers/raster/helper/RasterSandbox.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/InputReader.h"
#include "readers/raster/GdalLibrary.h"
#include "readers/raster/RasterCompanions.h"
#include "readers/raster/helper/HelperConfinement.h"
#include "readers/raster/helper/HelperProtocol.h"
#include "readers/raster/helper/RasterTestHooks.h"

// The helper's side: the program started again to read one raster, shut in.
namespace morvane::readers {

using namespace helper;

namespace {

bool sameInode(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

void readAndSend(const std::string& name, InputFormat asked, const ReadSettings& settings, int result,
                 int checked) {
    std::vector<std::string> files;
    ReadSettings own = settings;
    own.companions = settings.companions != nullptr ? &files : nullptr;
    own.rasterInChild = false;
    grid::HeightGrid grid;
    InputFile input;
    // The name must still stand for the file the parent checked, before and after it is opened.
    Error error = checked >= 0 ? checkSameFile(name, checked) : Error{};
    if (!error) {
        error = input.open(name);
    }
    if (!error && checked >= 0) {
        error = sameInode(fileno(input.get()), checked) ? Error{} : checkSameFile(name, checked);
    }
    if (!error) {
        error = readRasterInput(input, asked, own, grid);
    }
    if (own.err != nullptr) {
        own.err->flush();
    }
    sendResult(result, error, grid, files);
}

bool isRasterChild() {
    return std::getenv(childMarker) != nullptr;
}

void runRasterChild(ProgressCallback (*lineOn)(std::ostream& err)) {
    unsetenv(childMarker);
    // The helper never outlives the parent.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::set_new_handler([] { _exit(outOfMemory); });
    std::string bytes(maxRequestBytes, '\0');
    std::size_t size = 0;
    for (ssize_t n = 1; n > 0 && size < bytes.size();) {
        n = ::read(requestFd, bytes.data() + size, bytes.size() - size);
        size += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bytes.resize(size);
    Request request;
    if (!decoded(bytes, request)) {
        _exit(2);
    }
    // Nothing of the parent's is kept but the pipes and the input.
    syscall(SYS_close_range, saidFd + 1, ~0U, 0U);
    const std::string test = rasterTestAsked();
    misbehaveBeforeShutIn(test, request.name);
    // The companions are opened and checked once, and only those descriptors are let through.
    RasterCompanions beside;
    const Error unfit = beside.open(request.name, inputFd);
    Confinement confinement;
    confinement.network = leaveNetwork();
    // GDAL and its drivers are loaded, and their plug-ins found, before the files are shut away.
    const bool gdalLoaded = !loadGdal();
    if (gdalLoaded) {
        gdal().CPLSetErrorHandler(gdal().CPLQuietErrorHandler);
        gdal().GDALAllRegister();
    }
    const std::int64_t memory = limitResources(request);
    confinement.files = restrictFiles(beside, confinement.tcp);
    __gnu_cxx::stdio_filebuf<char> saidBuffer(saidFd, std::ios::out);
    std::ostream said(&saidBuffer);
    // Said once, as what the reading of this input may reach that it should not.
    if (!confinement.files) {
        said << "morvane-render: note: the raster reader may open any file: this kernel has no Landlock\n";
    }
    if (!confinement.network) {
        said << "morvane-render: note: the raster reader keeps "
             << (confinement.tcp ? "the network but TCP" : "the network")
             << ": this system allows it no network namespace\n";
    }
    said.flush();
    Message limit;
    limit.put(memory);
    sendFrame(messageFd, Frame::Limit, limit.bytes());
    misbehaveShutIn(test, said, messageFd);
    std::ostringstream unwanted;
    std::ostream& notes = request.wantNotes ? said : unwanted;
    std::vector<std::string> companions;
    const ReadSettings settings{
        request.maxGrid,
        request.band,
        &notes,
        request.showProgress && lineOn != nullptr ? lineOn(notes) : ProgressCallback{},
        request.wantCompanions ? &companions : nullptr,
        request.unpack,
        false,
        nullptr,
        true};
    if (unfit) {
        sendResult(messageFd, unfit, grid::HeightGrid{}, {});
    } else {
        readAndSend(request.name, request.asked, settings, messageFd, inputFd);
    }
    said.flush();
    _exit(0);
}

}  // namespace morvane::readers

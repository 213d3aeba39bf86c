#pragma once

#include <iosfwd>
#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

// Reads a raster in a helper process: the program itself started again, which loads GDAL, shuts
// itself in (it can open only the input and its regular companion files in the input's folder,
// besides GDAL's and PROJ's own data; it has no network) and reads under limits of memory and CPU
// time that follow from the grid it may give and the size of its files. It sends back what the
// raster reader gives (the grid, the files read, what it said, its error); a crash, a limit or a
// hang of the helper fails with one line naming the file and what happened. A SIGTERM, SIGINT or
// SIGHUP meanwhile ends the helper too before the signal takes its course.
Error readRasterInChild(InputFile& input, InputFormat asked, const ReadSettings& settings,
                        grid::HeightGrid& grid);

// Whether this process was started as that helper; runRasterChild is then all it does, first of
// all, before any thread is started. The helper draws its reading's progress line, when the tool
// asks for one, on what it says, through the callback that `lineOn` gives for that stream: the
// program's own line, which the readers do not draw themselves (none without it).
bool isRasterChild();
[[noreturn]] void runRasterChild(ProgressCallback (*lineOn)(std::ostream& err) = nullptr);

// The helper's reading, in this process, the way the helper does it once shut in: reads `name`
// as asked and writes its message to the descriptor `result`, refusing a name that no longer stands
// for the file open as `checked` (when 0 or more); then takes that message, whole, as
// readRasterInChild takes it from the helper. For the fuzz target.
void readAndSend(const std::string& name, InputFormat asked, const ReadSettings& settings, int result,
                 int checked);
Error takeMessage(const std::string& bytes, const std::string& name, const ReadSettings& settings,
                  grid::HeightGrid& grid);

}  // namespace morvane::readers

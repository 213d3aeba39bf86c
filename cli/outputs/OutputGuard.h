#pragma once

#include <string>
#include <vector>

#include "errors/Error.h"

namespace morvane::cli {

// One file the run writes, as the command line names it ("-o", "--write-dat").
struct NamedOutput {
    std::string option;
    std::string name;
};

// Refuses, before anything is read, an output that is the input or another output: the same file
// after following links (a hard link too), or, for files not there yet, the same name in the same
// folder. The failure names both; nothing has been written.
Error checkOutputs(const std::string& input, const std::vector<NamedOutput>& outputs);

// Fails, before the input is read, on an output the writer would refuse (a folder, a device, a
// link it does not follow, a folder that is not there): "cannot write 'NAME': why".
Error checkWritable(const std::vector<NamedOutput>& outputs);

// Refuses an output that is one of the files the raster reads beside the input (its .aux.xml,
// .prj, world file, overviews), once the reader has named them.
Error checkCompanions(const std::string& input, const std::vector<std::string>& companions,
                      const std::vector<NamedOutput>& outputs);

}  // namespace morvane::cli

#pragma once

#include <cstdint>

#include "cli/arguments/Options.h"

namespace morvane::cli {

// The work a run does, in elements the pool shares out: the frame's pixels, or the input's bytes
// when they are more. An animation, or an input whose size cannot be seen before it is read (standard input,
// a FIFO, a file that is not there) counts as more work than any.
std::int64_t workOfRun(const Options& options);

}  // namespace morvane::cli

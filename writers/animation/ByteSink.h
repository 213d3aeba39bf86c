#pragma once

#include <cstddef>
#include <functional>

#include "errors/Error.h"

namespace morvane::writers {

// Where a writer's bytes go, as they are made (an output file, or memory in tests); an Error when
// they could not be taken.
using ByteSink = std::function<Error(const void* data, std::size_t size)>;

}  // namespace morvane::writers

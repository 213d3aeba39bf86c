#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace morvane::writers {

// Where a writer's bytes go, as they are made (an output file, or memory in tests); false, with
// the reason, when they could not be taken.
using ByteSink = std::function<bool(const void* data, std::size_t size, std::string& reason)>;

}  // namespace morvane::writers

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/Options.h"

namespace morvane::cli {

// The picture kind an output name asks for, by its extension (any case); none for another name.
std::optional<OutputKind> outputKindOf(std::string_view output);

// The extensions that outputKindOf knows, for messages: ".png, .svg, .gif, .webp or .html".
std::string outputExtensions();

}  // namespace morvane::cli

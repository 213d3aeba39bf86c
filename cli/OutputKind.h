#pragma once

#include <string>

#include "cli/Options.h"

namespace morvane::cli {

// The picture kind an output name asks for, by its extension (any case); false for none.
bool outputKindOf(const std::string& output, OutputKind& kind);

// The extensions that outputKindOf knows, for messages: ".png or .svg".
std::string outputExtensions();

}  // namespace morvane::cli

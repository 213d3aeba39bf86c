#pragma once

#include <string>

#include "render/Options.h"

namespace morvane::render {

// The picture kind an output name asks for, by its extension (any case); false for none.
bool outputKindOf(const std::string& output, OutputKind& kind);

// The extensions that outputKindOf knows, for messages: ".png or .svg".
std::string outputExtensions();

}  // namespace morvane::render

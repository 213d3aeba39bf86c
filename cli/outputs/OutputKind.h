#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/arguments/Options.h"

namespace morvane::cli {

// The picture kind an output name asks for, by its extension (any case); none for another name.
std::optional<OutputKind> outputKindOf(std::string_view output);

// The extensions that outputKindOf knows, for messages: ".png, .svg, .gif, .webp or .html".
std::string outputExtensions();

// What --format names: a picture kind by its extension without the dot (png, svg, gif, webp), or
// dat, the surface data file, which leaves `picture` empty. False for any other name.
bool outputFormatNamed(std::string_view name, std::optional<OutputKind>& picture);

// The names outputFormatNamed knows, for messages: "png, svg, gif, webp, html or dat".
std::string outputFormatNames();

// The same names, one by one.
std::span<const std::string_view> outputFormatList();

}  // namespace morvane::cli

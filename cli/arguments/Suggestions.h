#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// The nearest valid names to a misspelt or wrongly cased one, for a usage error that says what was
// meant ("did you mean 'Zoom'?") rather than only that it is wrong.
namespace morvane::cli {

// "a, b or c".
std::string joinedNames(std::span<const std::string_view> names);

// The names nearest to `given`, joined as joinedNames does: those equal to it but for case, else
// those within two edits (a letter added, left out, changed, or two swapped) of it, ignoring case
// and leading dashes, and not so far that a third of the name is changed. Empty when none is so
// near.
std::string nearestNames(std::string_view given, std::span<const std::string_view> names);

// "unknown WHAT 'GIVEN': did you mean 'NAME'?" with the nearest names, or, with none near, the list
// of every name.
std::string unknownName(std::string_view what, std::string_view given,
                        std::span<const std::string_view> names);

// "unknown option 'GIVEN'", with "did you mean" the nearest of the options `app` defines.
std::string unknownOption(const CLI::App& app, std::string_view given);

// What a habit of GDAL's programs means here, for the words before "--", or nothing: "-of PNG"
// would read as -o with the output "f".
std::string gdalHabit(const std::vector<std::string>& words);

}  // namespace morvane::cli

#pragma once

#include <span>
#include <string>
#include <string_view>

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

}  // namespace morvane::cli

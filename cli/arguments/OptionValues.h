#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments/Options.h"
#include "errors/Error.h"
#include "geometry/Point3.h"
#include "grid/reduction/GridReduction.h"
#include "grid/relief/Relief.h"

// The texts of the options' values, read without CLI11's conversions: those take a leading 0 for
// octal, 0x for hexadecimal and blanks before a number, which no value here may have. Each reader
// gives nothing for a text that is no such value; the option table says why in its own words.
namespace morvane::cli {

// A whole number from 1 to `largest`, digits only (leading zeros allowed).
std::optional<std::int64_t> countOf(std::string_view text, std::int64_t largest);

// OPERATION=N of --step.
Error readStep(std::string_view text, Action& action);

// X,Y,Z of --light: three finite reals whose length is finite and not zero.
std::optional<Point3> lightOf(std::string_view text);

// The light as --help shows its default.
std::string lightText(Point3 light);

// ROWSxCOLS of --max-grid, each from 1 to the model's bound on points.
std::optional<grid::GridLimit> gridLimitOf(std::string_view text);

// fit, true or as-read of --relief.
std::optional<grid::ReliefScale> reliefScaleNamed(std::string_view name);

// first or viewer of --view.
std::optional<StartView> startViewNamed(std::string_view name);

// F of --exaggeration: a finite real above 0, at most maxExaggeration.
std::optional<double> exaggerationOf(std::string_view text);

}  // namespace morvane::cli

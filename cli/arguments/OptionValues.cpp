#include "cli/arguments/OptionValues.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>

#include "cli/arguments/Arguments.h"
#include "cli/arguments/Suggestions.h"
#include "scene/Commands.h"
#include "surface/Surface.h"

namespace morvane::cli {

using grid::GridLimit;

namespace {

// The operations' names, for the "did you mean" of a misspelt one.
constexpr auto operationNames = [] {
    std::array<std::string_view, std::size(operations)> names{};
    for (std::size_t k = 0; k < names.size(); ++k) {
        names[k] = operations[k].menuText;
    }
    return names;
}();

// N of OPERATION=N: an optional sign and decimal digits (leading zeros allowed), not zero, at most
// the cap of one step.
std::optional<std::int64_t> clicksOf(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::optional<std::int64_t> count = countOf(text, maxClicksPerStep);
    if (!count) {
        return std::nullopt;
    }
    return negative ? -*count : *count;
}

}  // namespace

// A whole number from 1 to `largest`, digits only (leading zeros allowed).
std::optional<std::int64_t> countOf(std::string_view text, std::int64_t largest) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > largest) {
            return std::nullopt;
        }
    }
    if (value < 1) {
        return std::nullopt;
    }
    return value;
}

// OPERATION=N of --step.
Error readStep(std::string_view text, Action& action) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return Error("--step needs OPERATION=N, got '" + std::string(text) + "'");
    }
    const std::string_view name = text.substr(0, equals);
    const OperationName* found = nullptr;
    for (const OperationName& operation : operations) {
        if (name == operation.menuText) {
            found = &operation;
        }
    }
    if (found == nullptr) {
        return Error(unknownName("operation", name, operationNames));
    }
    const std::optional<std::int64_t> clicks = clicksOf(text.substr(equals + 1));
    if (!clicks) {
        return Error("the number of clicks in '" + std::string(text) +
                     "' must be a non-zero whole number from -" + std::to_string(maxClicksPerStep) + " to " +
                     std::to_string(maxClicksPerStep));
    }
    action.command = found->command;
    action.clicks = *clicks;
    return Error{};
}

// X,Y,Z of --light: three finite reals whose length is finite and not zero.
std::optional<Point3> lightOf(std::string_view text) {
    Point3 light;
    double* const parts[3] = {&light.x, &light.y, &light.z};
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view part = text.substr(0, comma);
        if (!part.empty() && part.front() == '+') {
            part.remove_prefix(1);
        }
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[k]);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
            !std::isfinite(*parts[k])) {
            return std::nullopt;
        }
        text = k < 2 ? text.substr(comma + 1) : std::string_view();
    }
    // The core divides by the light's length, computed so; a length that overflows or vanishes
    // would leave every cosine 0 or NaN and the picture black, and a square below the normal
    // doubles keeps too few bits to give the light's direction.
    // (1.5e-154 squared is just above the smallest normal double.)
    const double length = std::sqrt((square(light.x) + square(light.y)) + square(light.z));
    if (!std::isfinite(length) || !(length >= 1.5e-154)) {
        return std::nullopt;
    }
    return light;
}

std::string lightText(Point3 light) {
    std::ostringstream text;
    text << light.x << "," << light.y << "," << light.z;
    return text.str();
}

// ROWSxCOLS of --max-grid, each from 1 to the model's bound on points.
std::optional<GridLimit> gridLimitOf(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> rows = countOf(text.substr(0, x), Surface::maxGridPoints);
    const std::optional<std::int64_t> cols = countOf(text.substr(x + 1), Surface::maxGridPoints);
    if (!rows || !cols) {
        return std::nullopt;
    }
    return GridLimit{*rows, *cols};
}

// fit, true or as-read of --relief.
std::optional<grid::ReliefScale> reliefScaleNamed(std::string_view name) {
    if (name == "fit") {
        return grid::ReliefScale::Fit;
    }
    if (name == "true") {
        return grid::ReliefScale::True;
    }
    if (name == "as-read") {
        return grid::ReliefScale::AsRead;
    }
    return std::nullopt;
}

std::optional<StartView> startViewNamed(std::string_view name) {
    if (name == "first") {
        return StartView::First;
    }
    if (name == "viewer") {
        return StartView::Viewer;
    }
    return std::nullopt;
}

// F of --exaggeration: a finite real above 0, at most maxExaggeration.
std::optional<double> exaggerationOf(std::string_view text) {
    double factor = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(factor > 0) ||
        !(factor <= maxExaggeration)) {
        return std::nullopt;
    }
    return factor;
}

}  // namespace morvane::cli

/*
 * Turns a name that matched nothing into a message offering the closest valid ones. The given name
 * and each candidate are folded to lowercase without leading dashes and compared by edit distance,
 * and the names tied at the least distance are quoted. An empty result means that none is near:
 * unknownName then lists every name instead, and unknownOption leaves the hint out.
 */
#include "cli/arguments/Suggestions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "cli/outputs/OutputKind.h"

namespace morvane::cli {

namespace {

// Only A to Z are lowered, whatever the locale: "--Max-Grid" becomes "max-grid", and "--" becomes
// empty.
std::string folded(std::string_view name) {
    while (!name.empty() && name.front() == '-') {
        name.remove_prefix(1);
    }
    std::string text(name);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The edits from a to b: letters added, left out or changed, and two neighbours swapped (the
// optimal string alignment distance).
std::size_t editsBetween(const std::string& a, const std::string& b) {
    const std::size_t width = b.size() + 1;
    // One flat table, row by row: cell i * width + j holds the edits from the first i letters of a
    // to the first j of b. The extra row and column stand for the empty prefixes.
    std::vector<std::size_t> d((a.size() + 1) * width);
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            // When one prefix is empty, the edits are the other's length, the larger of i and j.
            std::size_t best = std::max(i, j);
            if (i > 0 && j > 0) {
                best = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                                 d[(i - 1) * width + j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
                // A swap costs one edit on top of the cell two rows and two columns back, so
                // "zomo" is 1 from "zoom", not 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    best = std::min(best, d[(i - 2) * width + j - 2] + 1);
                }
            }
            d[i * width + j] = best;
        }
    }
    return d.back();
}

std::string quotedList(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " or " : ", ";
        }
        text += "'" + std::string(names[i]) + "'";
    }
    return text;
}

}  // namespace

std::string joinedNames(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " or " : ", ";
        }
        text += names[i];
    }
    return text;
}

std::string nearestNames(std::string_view given, std::span<const std::string_view> names) {
    const std::string wanted = folded(given);
    if (wanted.empty()) {
        return {};
    }
    constexpr std::size_t tooFar = 3;
    std::size_t best = tooFar;
    std::vector<std::string_view> nearest;
    for (const std::string_view name : names) {
        const std::string candidate = folded(name);
        const std::size_t edits = editsBetween(wanted, candidate);
        // The limit shrinks with the candidate's length: "zoom" allows 1 edit (3 <= 4) but not 2
        // (6 > 4), and a name of one or two letters must match exactly once folded.
        if (edits >= tooFar || edits * 3 > candidate.size() || edits > best) {
            continue;
        }
        // A closer name discards those kept so far; an equally close one joins them, in the order
        // of `names`.
        if (edits < best) {
            best = edits;
            nearest.clear();
        }
        nearest.push_back(name);
    }
    return quotedList(nearest);
}

std::string unknownName(std::string_view what, std::string_view given,
                        std::span<const std::string_view> names) {
    const std::string start = "unknown " + std::string(what) + " '" + std::string(given) + "': ";
    const std::string nearest = nearestNames(given, names);
    return nearest.empty() ? start + joinedNames(names) : start + "did you mean " + nearest + "?";
}

std::string unknownOption(const CLI::App& app, std::string_view given) {
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            known.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            known.push_back("-" + name);
        }
    }
    // These views point into the strings of `known`, which must stay unchanged until nearestNames
    // has copied the names into its result.
    const std::vector<std::string_view> names(known.begin(), known.end());
    // "--color=terrain" is the option "--color" with its value.
    const std::string nearest = nearestNames(given.substr(0, given.find('=')), names);
    return "unknown option '" + std::string(given) + "'" +
           (nearest.empty() ? "" : ": did you mean " + nearest + "?");
}

std::string gdalHabit(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == "-of") {
            return "-of is GDAL's way to name a format: here OUT's extension names it (-o OUT.png), or "
                   "--format " +
                   outputFormatNames();
        }
    }
    return {};
}

}  // namespace morvane::cli

/*
 * Sizes up a run without opening its input, answering the largest 64-bit value wherever no figure
 * can be had beforehand.
 */
#include "cli/RunThreads.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace morvane::cli {

std::int64_t workOfRun(const Options& options) {
    if (isAnimation(options.outputKind)) {
        return std::numeric_limits<std::int64_t>::max();  // a frame per click
    }
    // An -o that names a surface data file counts no pixels: takeOutputKind has emptied output by
    // then.
    const bool drawn = !options.output.empty() && options.outputKind != OutputKind::Html;
    const std::int64_t pixels = drawn ? std::int64_t{options.size} * options.size : 0;
    std::error_code error;
    const std::filesystem::path input(options.input);
    if (options.input == standardStream || !std::filesystem::is_regular_file(input, error)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    const std::uintmax_t bytes = std::filesystem::file_size(input, error);
    if (error || bytes > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // A size of 500 makes 250000 pixels, which outweigh a file of 90000 bytes.
    return std::max(pixels, static_cast<std::int64_t>(bytes));
}

}  // namespace morvane::cli

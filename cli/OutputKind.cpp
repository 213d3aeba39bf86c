/*
 * One table pairs each filename suffix with its picture kind, and the two lookups and the two
 * message texts all walk it, so a new row reaches all four.
 */
#include "cli/OutputKind.h"

#include "readers/FileName.h"

namespace morvane::cli {

using readers::endsWithNoCase;

namespace {

struct Extension {
    const char* suffix;  // in lower case
    OutputKind kind;
};

constexpr Extension extensions[] = {
    {".png", OutputKind::Png},   {".svg", OutputKind::Svg},   {".gif", OutputKind::Gif},
    {".webp", OutputKind::Webp}, {".html", OutputKind::Html},
};

}  // namespace

std::optional<OutputKind> outputKindOf(std::string_view output) {
    for (const Extension& extension : extensions) {
        if (endsWithNoCase(output, extension.suffix)) {
            return extension.kind;
        }
    }
    return std::nullopt;
}

std::string outputExtensions() {
    std::string text;
    const std::size_t count = std::size(extensions);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // With five rows, i = 4 puts " or " before the last suffix and i = 1 to 3 put commas.
            text += i + 1 == count ? " or " : ", ";
        }
        text += extensions[i].suffix;
    }
    return text;
}

bool outputFormatNamed(std::string_view name, std::optional<OutputKind>& picture) {
    // Not a table row: true with an empty picture means dat, while an unknown name returns false
    // and leaves picture untouched.
    if (name == "dat") {
        picture.reset();
        return true;
    }
    for (const Extension& extension : extensions) {
        // Exact case, unlike outputKindOf: "png" matches, "PNG" does not.
        if (name == std::string_view(extension.suffix).substr(1)) {
            picture = extension.kind;
            return true;
        }
    }
    return false;
}

std::string outputFormatNames() {
    std::string text;
    for (const Extension& extension : extensions) {
        text += std::string(extension.suffix + 1) + ", ";
    }
    // Cuts the ", " left after the last name.
    return text.substr(0, text.size() - 2) + " or dat";
}

}  // namespace morvane::cli

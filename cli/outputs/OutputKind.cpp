/*
 * Turns output names and format names into picture kinds through one table of suffixes, and builds
 * the lists for messages from the same table. A row added there reaches lookups and lists
 * together. The name dat has no row, so the format lookup and the format list each add it
 * themselves.
 */
#include "cli/outputs/OutputKind.h"

#include <vector>

#include "cli/arguments/Suggestions.h"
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
            text += i + 1 == count ? " or " : ", ";
        }
        text += extensions[i].suffix;
    }
    return text;
}

bool outputFormatNamed(std::string_view name, std::optional<OutputKind>& picture) {
    if (name == "dat") {
        picture.reset();
        return true;
    }
    for (const Extension& extension : extensions) {
        // Without its dot ".png" is compared as "png"; the match is exact, so "PNG" fails here.
        if (name == std::string_view(extension.suffix).substr(1)) {
            picture = extension.kind;
            return true;
        }
    }
    // `picture` keeps whatever value it had.
    return false;
}

std::span<const std::string_view> outputFormatList() {
    // Built on the first call and kept, so the returned span stays valid; its views point into
    // string literals.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const Extension& extension : extensions) {
            list.push_back(std::string_view(extension.suffix).substr(1));
        }
        list.push_back("dat");
        return list;
    }();
    return names;
}

std::string outputFormatNames() {
    return joinedNames(outputFormatList());
}

}  // namespace morvane::cli

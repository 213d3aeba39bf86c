/*
 * Matches output names to picture kinds through one table, which also supplies the list of
 * extensions for messages, so a new row serves both.
 */
#include "render/OutputKind.h"

#include <string_view>

namespace morvane::render {

namespace {

struct Extension {
    const char* suffix;  // in lower case
    OutputKind kind;
};

constexpr Extension extensions[] = {
    {".png", OutputKind::Png},
    {".svg", OutputKind::Svg},
};

// Only text is folded to lower case, and only A to Z, so suffix must already be lower case:
// "map.PNG" matches ".png".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool outputKindOf(const std::string& output, OutputKind& kind) {
    for (const Extension& extension : extensions) {
        if (endsWithNoCase(output, extension.suffix)) {
            kind = extension.kind;
            return true;
        }
    }
    return false;
}

std::string outputExtensions() {
    std::string text;
    const std::size_t count = std::size(extensions);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // The last separator is " or ", the earlier ones ", ": three suffixes would read ".a,
            // .b or .c".
            text += i + 1 == count ? " or " : ", ";
        }
        text += extensions[i].suffix;
    }
    return text;
}

}  // namespace morvane::render

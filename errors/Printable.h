#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Text as it may reach a terminal: every control character (C0, DEL and C1) and every byte that
// is not part of well-formed UTF-8 written as an escape (\n, \t, \033, ...), as coreutils shows a
// file name, so that a name or a value read from a file cannot move the cursor, retitle the window
// or hide the text around it. Printable text, other scripts included, is kept as it is.
inline std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    const auto octal = [&shown](unsigned char byte) {
        shown += '\\';
        shown += static_cast<char>('0' + (byte >> 6));
        shown += static_cast<char>('0' + ((byte >> 3) & 7));
        shown += static_cast<char>('0' + (byte & 7));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += text[i++];
            continue;
        }
        constexpr std::string_view named = "\a\b\t\n\v\f\r";
        if (const std::size_t at = named.find(static_cast<char>(byte));
            byte != 0 && at != std::string_view::npos) {
            shown += '\\';
            shown += "abtnvfr"[at];
            ++i;
            continue;
        }
        // A sequence of UTF-8: its lead byte's length, each following byte 10xxxxxx, no overlong
        // form, no surrogate, nothing past U+10FFFF, and not a C1 control (U+0080 to U+009F).
        const std::size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                                   : byte >= 0xe0 && byte <= 0xef ? 3
                                   : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                                  : 0;
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        }
        if (wellFormed) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            wellFormed = !(byte == 0xc2 && second < 0xa0) && !(byte == 0xe0 && second < 0xa0) &&
                         !(byte == 0xed && second >= 0xa0) && !(byte == 0xf0 && second < 0x90) &&
                         !(byte == 0xf4 && second >= 0x90);
        }
        if (!wellFormed) {
            octal(byte);
            ++i;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

}  // namespace morvane

#pragma once

#include <string>
#include <string_view>

namespace morvane::test {

// The SHA-256 digest of the bytes, as 64 lower-case hex digits. Small and self-contained, so the
// golden frames need no crypto library in any build (the i686 one included).
std::string sha256Hex(std::string_view bytes);

}  // namespace morvane::test

#include <gtest/gtest.h>

#include <string>

#include "errors/Printable.h"

namespace morvane {
namespace {

// What cannot act on a terminal is kept, other scripts included; every control character and
// every byte that is not well-formed UTF-8 (which a terminal may take for a C1 control) is escaped.
TEST(Printable, EscapesWhatATerminalWouldActOn) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name-1.tif", "plain name-1.tif"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x97\xbb", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x97\xbb"},
        {"\x1b]0;title\x07", "\\033]0;title\\a"},
        {"a\nb\rc\td\be\vf\fg", "a\\nb\\rc\\td\\be\\vf\\fg"},
        {std::string("nul\0!", 5), "nul\\000!"},
        {"del\x7f", "del\\177"},
        {"csi\x9b"
         "31m",
         "csi\\23331m"},  // a lone C1 byte
        {"c1\xc2\x9b"
         "31m",
         "c1\\302\\23331m"},               // C1 as UTF-8
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},  // the first character past C1
        {"overlong\xc0\xaf", "overlong\\300\\257"},
        {"overlong\xe0\x80\xaf", "overlong\\340\\200\\257"},
        {"surrogate\xed\xa0\x80", "surrogate\\355\\240\\200"},
        {"beyond\xf4\x90\x80\x80", "beyond\\364\\220\\200\\200"},
        {"cut\xe6\x97", "cut\\346\\227"},
        {"\xe6\x97\x1b", "\\346\\227\\033"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.text), c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace morvane

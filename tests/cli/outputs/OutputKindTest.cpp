/*
 * Checks that a file name's last extension alone picks the output kind, whatever its case, and
 * that other names give none.
 */
#include "cli/outputs/OutputKind.h"

#include <gtest/gtest.h>

namespace morvane::cli {
namespace {

TEST(OutputKind, ChosenByTheExtensionInAnyCase) {
    const std::pair<const char*, OutputKind> kinds[] = {
        {"a.png", OutputKind::Png},      {"a.PNG", OutputKind::Png},   {"dir.svg/a.svg", OutputKind::Svg},
        {".gif", OutputKind::Gif},       {"x.WebP", OutputKind::Webp}, {"a.tar.png", OutputKind::Png},
        {"view.HTML", OutputKind::Html},
    };
    for (const auto& [name, kind] : kinds) {
        // Fatal, so that an empty result is never dereferenced below.
        ASSERT_TRUE(outputKindOf(name)) << name;
        EXPECT_EQ(*outputKindOf(name), kind) << name;
    }
    // Near misses: no dot, one letter short or over, or a known extension that is not last.
    for (const char* name : {"", "png", "a.png.txt", "a.pn", "a.webpx", "a.jpeg", "a_png", "a.htm"}) {
        EXPECT_FALSE(outputKindOf(name)) << name;
    }
    EXPECT_EQ(outputExtensions(), ".png, .svg, .gif, .webp or .html");
}

}  // namespace
}  // namespace morvane::cli

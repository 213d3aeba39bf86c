/*
 * Checks which colours a palette holds, how many pixels each has and which number each gets. A
 * Palette is filled by gather, add or gatherPalette, numbered in one of two orders, then turned by
 * entriesOf into plain pairs to compare with the expected ones. The last test changes the thread
 * count shared by the whole process and sets it again at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "parallel/Workers.h"
#include "platform/Colour.h"
#include "writers/png/Palette.h"

namespace morvane::writers {
namespace {

using platform::Colour;
using Entries = std::vector<std::pair<Colour, std::uint64_t>>;  // colour, pixels, in palette order

// Checks on the way that index undoes colour: looking up the colour at place i must give i again.
// The order is the one set by the last call of number.
Entries entriesOf(const Palette& palette) {
    Entries entries;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        entries.emplace_back(palette.colour(i), palette.pixels(i));
        EXPECT_EQ(palette.index(palette.colour(i)), i) << "colour " << palette.colour(i);
    }
    return entries;
}

// Runs of pixels: each run a colour and its length, laid one after another.
std::vector<Colour> runs(const Entries& laid) {
    std::vector<Colour> pixels;
    for (const auto& [colour, length] : laid) {
        pixels.insert(pixels.end(), length, colour);
    }
    return pixels;
}

// The colours and their pixels, numbered both ways; the top byte of a pixel is no part of its colour.
TEST(Palette, CountsEachColoursPixelsAndNumbersThemByValueOrByFrequency) {
    // In the second case 0x300 comes in runs of 9 and 2, so it counts 11, and white in runs of 3
    // and 1, so 4. Both orders agree there; the third case tells them apart, with the 7 pixels of
    // 0x010000 moving to the front.
    const struct {
        const char* what;
        Entries laid;
        Entries byValue;
        Entries byFrequency;
    } cases[] = {
        {"one colour", {{0x00FFFFFF, 20}}, {{0x00FFFFFF, 20}}, {{0x00FFFFFF, 20}}},
        {"runs longer and shorter than eight, colours met again",
         {{0x00000300, 9}, {0x00FFFFFF, 3}, {0x00000100, 17}, {0x00000300, 2}, {0x00FFFFFF, 1}},
         {{0x00000100, 17}, {0x00000300, 11}, {0x00FFFFFF, 4}},
         {{0x00000100, 17}, {0x00000300, 11}, {0x00FFFFFF, 4}}},
        {"equal counts go by value",
         {{0x00020000, 5}, {0x00000002, 5}, {0x00010000, 7}, {0x00000001, 5}},
         {{0x00000001, 5}, {0x00000002, 5}, {0x00010000, 7}, {0x00020000, 5}},
         {{0x00010000, 7}, {0x00000001, 5}, {0x00000002, 5}, {0x00020000, 5}}},
        {"the top byte is not the colour's",
         {{0x00112233, 3}, {0xFF112233, 4}, {0x80000000, 2}},
         {{0x00000000, 2}, {0x00112233, 7}},
         {{0x00112233, 7}, {0x00000000, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Colour> pixels = runs(c.laid);
        Palette palette;
        ASSERT_TRUE(palette.gather(pixels.data(), pixels.size()));
        palette.number(Palette::Order::ByValue);
        EXPECT_EQ(entriesOf(palette), c.byValue);
        // The same palette is numbered again without a new gather, so the counts must outlast the
        // first numbering and the lookup must follow the second.
        palette.number(Palette::Order::MostFrequentFirst);
        EXPECT_EQ(entriesOf(palette), c.byFrequency);
    }
}

TEST(Palette, HoldsAt256ColoursAndRefusesTheNext) {
    Palette palette;
    // The colours run from 0 to 0xFF00 in steps of 0x100. So 0xFF00 below is already held and only
    // gains pixels, while 0x010000 would be the 257th.
    for (Colour c = 0; c < 256; ++c) {
        ASSERT_TRUE(palette.add(c << 8, 1)) << c;
    }
    EXPECT_TRUE(palette.add(0x0000FF00, 5)) << "a colour already there";
    EXPECT_FALSE(palette.add(0x00010000, 1));
    EXPECT_EQ(palette.size(), 256u);

    // Colour 0 is among the 256 already, so 0x000001 alone makes the merge one too many.
    Palette two;
    ASSERT_TRUE(two.add(0x00000000, 1));
    ASSERT_TRUE(two.add(0x00000001, 1));
    Palette full;
    ASSERT_TRUE(full.add(palette));
    EXPECT_FALSE(full.add(two)) << "256 and one more";
}

// Gathered on the cores, piece by piece, the palette is the same for any number of threads; a frame
// of more than 256 colours is refused, wherever the 257th lies.
TEST(Palette, GatheredOnAnyThreadsIsTheFramesPalette) {
    const std::int32_t width = 61;
    const std::int32_t height = 200;
    std::vector<Colour> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The multiplication scatters 200 greys over the frame; the factor 0x010101 repeats a
        // value in all three bytes, so 5 becomes 0x050505.
        pixels[i] = ((i * 2654435761u) >> 20) % 200 * 0x010101u;
    }
    Entries reference;
    for (const int threads : {1, 3, 8}) {
        Workers::setSharedThreads(threads);
        Palette palette;
        ASSERT_TRUE(gatherPalette(pixels.data(), width, height, palette)) << threads;
        palette.number(Palette::Order::MostFrequentFirst);
        const Entries entries = entriesOf(palette);
        // The first thread count gives the reference that the others must match. Its total shows
        // that no pixel is lost or counted twice where the pieces are joined.
        if (reference.empty()) {
            reference = entries;
            std::uint64_t total = 0;
            for (const auto& entry : entries) {
                total += entry.second;
            }
            EXPECT_EQ(total, pixels.size());
            EXPECT_EQ(entries.size(), 200u);
        }
        EXPECT_EQ(entries, reference) << threads << " threads";
        for (const std::size_t at : {std::size_t{0}, pixels.size() / 2, pixels.size() - 1}) {
            std::vector<Colour> more = pixels;
            for (Colour c = 0; c < 57; ++c) {
                // The 57 new colours and the 200 greys make 257. The remainder wraps round the
                // end: starting at the last pixel, one lands there and the other 56 at the start
                // of the frame, so no single piece need see them all.
                more[(at + c) % more.size()] = 0x00FF0000u + c;
            }
            Palette refused;
            EXPECT_FALSE(gatherPalette(more.data(), width, height, refused))
                << threads << " threads, at " << at;
        }
    }
    Workers::setSharedThreads(Workers::cores());
}

}  // namespace
}  // namespace morvane::writers

/*
 * Follows an animation from drawing to encoded bytes: a script draws on a window and pauses, the
 * recorder turns the pauses into frames with delays, and a writer encodes these as GIF or WebP
 * into a byte sink. The recorder is tested with a callback that collects frames, the writers by
 * decoding their bytes again, and writeAnimation by making it fail. Errors are values that test
 * true on failure, and the first one is expected to reach the caller. Recorder and writers need a
 * call of finish before their output is complete.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "tests/support/AnimationDecoding.h"
#include "writers/animation/AnimationOutput.h"
#include "writers/animation/AnimationRecorder.h"
#include "writers/animation/GifWriter.h"
#include "writers/animation/WebpWriter.h"

namespace morvane::writers {
namespace {

using platform::Colour;

// A step of a script played on a small window: a whole-window fill in a colour (after an erase
// when asked), or a pause.
struct Step {
    enum Kind { Fill, EraseAndFill, Pause } kind;
    std::uint32_t value;  // the colour, or the milliseconds
};

void play(platform::Window& window, const std::vector<Step>& script) {
    for (const Step& step : script) {
        if (step.kind == Step::Pause) {
            platform::pause(window, step.value);
            continue;
        }
        if (step.kind == Step::EraseAndFill) {
            platform::invalidate(window);
        }
        platform::DrawContext& context = platform::beginPaint(window);
        // The long side runs along x + y = 200, far beyond a 4 x 4 window, so this one triangle
        // fills the whole window.
        platform::fillTriangle(context, {{-100, -100}, {300, -100}, {-100, 300}}, step.value);
        platform::endPaint(window, context);
    }
}

struct RecorderCase {
    const char* what;
    std::vector<Step> script;
    std::vector<std::pair<Colour, std::uint32_t>> frames;  // colour of pixel (0, 0), delay
};

void PrintTo(const RecorderCase& c, std::ostream* out) {
    *out << c.what;
}

class Recorder : public ::testing::TestWithParam<RecorderCase> {};

TEST_P(Recorder, AFrameIsWhatTheWindowShowsAtAPauseForAsLongAsItStays) {
    platform::Window window(4, 4);
    std::vector<std::pair<Colour, std::uint32_t>> frames;
    {
        // The inner block destroys the recorder before onPause is checked. Frames arrive here with
        // their total time, so one can be handed on only when a different picture is paused on or
        // finish is called.
        AnimationRecorder recorder(window, [&frames](const std::vector<Colour>& pixels, std::uint32_t ms) {
            frames.emplace_back(pixels.at(0), ms);
            return Error{};
        });
        play(window, GetParam().script);
        const Error error = recorder.finish();
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(recorder.frames(), GetParam().frames.size());
    }
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_FALSE(window.onPause) << "the window is left unwatched";
}

constexpr Colour a = 0x0000AA00;
constexpr Colour b = 0x0000BB00;
constexpr Colour white = 0x00FFFFFF;

// The texts contain spaces and cannot serve as test names, so the cases are numbered and PrintTo
// shows the text. Delays add up over unchanged pictures, such as 10 + 1500 = 1510, and a picture
// that is never paused on gives no frame.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Recorder,
    ::testing::Values(
        RecorderCase{"nothing paused, nothing shown", {{Step::Fill, a}}, {}},
        RecorderCase{"a pause before any drawing shows the white window", {{Step::Pause, 30}}, {{white, 30}}},
        RecorderCase{"pauses with nothing drawn between are one frame",
                     {{Step::Fill, a}, {Step::Pause, 10}, {Step::Pause, 1500}},
                     {{a, 1510}}},
        RecorderCase{"each new picture is a frame",
                     {{Step::Fill, a}, {Step::Pause, 100}, {Step::EraseAndFill, b}, {Step::Pause, 200}},
                     {{a, 100}, {b, 200}}},
        RecorderCase{"drawn again to the same pixels, it stays one frame",
                     {{Step::Fill, a}, {Step::Pause, 100}, {Step::EraseAndFill, a}, {Step::Pause, 100}},
                     {{a, 200}}},
        RecorderCase{"a picture drawn over before a pause is never shown",
                     {{Step::Fill, a}, {Step::Fill, b}, {Step::Pause, 100}, {Step::Fill, a}},
                     {{b, 100}}},
        RecorderCase{"a pause of no time still shows its frame",
                     {{Step::Fill, a}, {Step::Pause, 0}, {Step::Fill, b}, {Step::Pause, 5}},
                     {{a, 0}, {b, 5}}}));

TEST(RecorderFailure, TheFirstFailingFrameStopsTheRecordingWithItsReason) {
    platform::Window window(4, 4);
    int calls = 0;
    AnimationRecorder recorder(window, [&calls](const std::vector<Colour>&, std::uint32_t) {
        ++calls;
        // The first picture is handed on at the second pause and accepted, the second at the third
        // pause and refused. The last two pictures must then cause no call, so calls stays 2 and
        // frames() counts the accepted one.
        return calls < 2 ? Error{} : Error("disk full");
    });
    play(window, {{Step::Fill, a},
                  {Step::Pause, 1},
                  {Step::Fill, b},
                  {Step::Pause, 1},
                  {Step::Fill, a},
                  {Step::Pause, 1},
                  {Step::Fill, b},
                  {Step::Pause, 1}});
    EXPECT_EQ(recorder.finish().message(), "disk full");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(recorder.frames(), 1u);
}

// Frames of a 7 x 3 window, each pixel its own colour so any shift or swap of channels shows.
std::vector<Colour> patterned(Colour seed) {
    std::vector<Colour> pixels(21);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The three low bytes grow by 3, 5 and 7 per pixel. The mask drops a carry out of 24 bits:
        // seed 0x00FF0000 gives 0x00020507 for pixel 1. Twenty steps come to 0x003C648C, below
        // 2^24, so the 21 colours still differ.
        pixels[i] = (seed + static_cast<Colour>(i) * 0x00030507u) & 0x00FFFFFFu;
    }
    return pixels;
}

// The writer's file, or empty with the failure in error.
template <typename Writer>
std::string encodeWith(Writer& writer, const std::string& bytes,
                       const std::vector<std::pair<std::vector<Colour>, std::uint32_t>>& frames,
                       Error& error) {
    for (const auto& [pixels, ms] : frames) {
        // The assignment is intended: error keeps the writer's result, and a failure ends the
        // encoding at that frame.
        if ((error = writer.add(pixels, ms))) {
            return {};
        }
    }
    // bytes is the string the sink appends to. It holds the whole file only once finish has
    // returned, so it is copied out after this.
    error = writer.finish();
    return error ? std::string() : bytes;
}

std::string encode(AnimationFormat format,
                   const std::vector<std::pair<std::vector<Colour>, std::uint32_t>>& frames, Error& error,
                   std::int32_t width = 7, std::int32_t height = 3, std::uint64_t* reduced = nullptr) {
    std::string bytes;
    const ByteSink sink = [&bytes](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return Error{};
    };
    if (format == AnimationFormat::Gif) {
        GifWriter writer(sink, width, height);
        const std::string file = encodeWith(writer, bytes, frames, error);
        // Set for GIF only; with WebP the caller's variable keeps its old value.
        if (reduced != nullptr) {
            *reduced = writer.reducedFrames();
        }
        return file;
    }
    WebpWriter writer(sink, width, height);
    return encodeWith(writer, bytes, frames, error);
}

class Writers : public ::testing::TestWithParam<AnimationFormat> {};

TEST_P(Writers, DecodeBackToTheSameFramesAndDelaysLoopingForEver) {
    // Each picture has 21 colours, few enough for a GIF palette of 256, and the delays are
    // multiples of 10 ms, the unit of GIF, so both formats can return them exactly.
    const std::vector<std::pair<std::vector<Colour>, std::uint32_t>> frames = {
        {patterned(0x00102030), 1510}, {patterned(0x00FF0000), 100}, {patterned(0x0000FF00), 210}};
    Error error;
    const std::string bytes = encode(GetParam(), frames, error);
    ASSERT_FALSE(bytes.empty()) << error.message();
    const testing::Decoded d =
        GetParam() == AnimationFormat::Gif ? testing::decodeGif(bytes) : testing::decodeWebp(bytes);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, 7);
    EXPECT_EQ(d.height, 3);
    EXPECT_TRUE(d.loopsForEver);
    ASSERT_EQ(d.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(d.frames[i].pixels, frames[i].first) << "frame " << i;
        EXPECT_EQ(d.frames[i].milliseconds, frames[i].second) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Writers, ::testing::Values(AnimationFormat::Gif, AnimationFormat::Webp),
                         [](const auto& info) {
                             return info.param == AnimationFormat::Gif ? "Gif" : "Webp";
                         });

TEST(GifWriter, KeepsDelaysInHundredthsOfASecondRoundedToTheNearestFromOneTo65535) {
    // The second number is the first in hundredths, rounded half up, held within 1 to 65535 and
    // turned back into milliseconds: 1234 becomes 123 and 1235 becomes 124, 0 is raised to 1, and
    // 4000000000 is cut to 65535.
    const std::pair<std::uint32_t, std::uint32_t> delays[] = {
        {0, 10},      {4, 10},          {14, 10},
        {15, 20},     {100, 100},       {1234, 1230},
        {1235, 1240}, {655354, 655350}, {4000000000, 655350}};
    std::vector<std::pair<std::vector<Colour>, std::uint32_t>> frames;
    for (const auto& [ms, kept] : delays) {
        frames.emplace_back(patterned(static_cast<Colour>(frames.size())), ms);
    }
    Error error;
    const testing::Decoded d = testing::decodeGif(encode(AnimationFormat::Gif, frames, error));
    ASSERT_TRUE(d.ok) << d.error << error.message();
    ASSERT_EQ(d.frames.size(), std::size(delays));
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        EXPECT_EQ(d.frames[i].milliseconds, delays[i].second) << delays[i].first << " ms";
    }
}

TEST(GifWriter, AFrameOfMoreThan256ColoursKeepsTheMostFrequentAndTheNearestForTheRest) {
    // 258 colours in 7 x 40 pixels: once each the 256 greens and a green 2 with a little blue, and
    // white for the rest.
    // Ties in frequency go by colour value, so green 255 and the bluish one give way, to green 254
    // and green 2; every other pixel keeps its colour.
    std::vector<std::pair<std::vector<Colour>, std::uint32_t>> frames(1);
    std::vector<Colour>& pixels = frames[0].first;
    pixels.assign(21, white);
    for (Colour g = 0; g < 256; ++g) {
        pixels.push_back(g << 8);
    }
    pixels.push_back(0x00010200);
    // 21 + 256 + 1 = 278 pixels so far; the last two become white, which makes 23 white ones.
    // White thus takes one palette place and leaves 255 for the 257 colours that occur once.
    pixels.resize(7 * 40, white);
    std::vector<Colour> expected = pixels;
    // Green g stands at index 21 + g and the extra colour at 21 + 256. Each replacement differs
    // from the dropped colour by 1 in one channel.
    expected[21 + 255] = 0x0000FE00;
    expected[21 + 256] = 0x00000200;
    frames[0].second = 100;
    Error error;
    std::uint64_t reduced = 0;
    const testing::Decoded d =
        testing::decodeGif(encode(AnimationFormat::Gif, frames, error, 7, 40, &reduced));
    ASSERT_TRUE(d.ok) << d.error << error.message();
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].pixels, expected);
    EXPECT_EQ(reduced, 1u);
}

// Writers and the animation that fail hand on their first reason.
const ByteSink discard = [](const void*, std::size_t) { return Error{}; };

TEST(WebpWriter, TakesFramesUpTo16383PixelsASideAndRefusesLarger) {
    // The other side is 1, which keeps the buffers small, and width and height are each tested at
    // the limit and one past it.
    const struct {
        std::int32_t width;
        std::int32_t height;
        bool taken;
    } sizes[] = {{webpMaxSide, 1, true},
                 {1, webpMaxSide, true},
                 {webpMaxSide + 1, 1, false},
                 {1, webpMaxSide + 1, false}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        WebpWriter writer(discard, size.width, size.height);
        const std::vector<Colour> pixels(static_cast<std::size_t>(size.width) * size.height, white);
        if (size.taken) {
            EXPECT_FALSE(writer.add(pixels, 100));
            EXPECT_FALSE(writer.finish());
            continue;
        }
        EXPECT_EQ(writer.add(pixels, 100).message(), "a WebP frame is at most 16383 pixels wide and high");
        // finish has to fail as well, so a caller that looks only at the last result still learns
        // that a frame was refused.
        EXPECT_TRUE(writer.finish());
    }
}

TEST(AnimationOutput, AnOutputThatTakesNoMoreBytesFailsWithItsOwnReason) {
    const ByteSink full = [](const void*, std::size_t) { return Error("No space left on device"); };
    for (const AnimationFormat format : {AnimationFormat::Gif, AnimationFormat::Webp}) {
        platform::Window window(4, 4);
        AnimationResult result;
        // One pause on the untouched white window is enough to produce a frame, so both formats
        // have something to write and meet the failing sink.
        const Error error = writeAnimation(
            full, format, window, [&window] { platform::pause(window, 100); }, result);
        EXPECT_EQ(error.message(), "No space left on device");
    }
}

TEST(AnimationOutput, ACaptionThatCannotBeDrawnFailsTheAnimation) {
    platform::Window window(4, 4);
    AnimationResult result;
    const Error error = writeAnimation(
        discard, AnimationFormat::Gif, window,
        [&window] {
            // The problem is set while the animation is being played, before the pause. The sink
            // accepts everything, so this text is the only failure set up here.
            window.captionProblem = "cannot load the caption font 'x'";
            platform::pause(window, 10);
        },
        result);
    EXPECT_EQ(error.message(), "cannot load the caption font 'x'");
}

}  // namespace
}  // namespace morvane::writers

/*
 * Encodes an animated WebP losslessly through libwebp's animation encoder. Each add gives the
 * encoder one picture with its start time, the sum of the delays before it. Unlike the GIF writer,
 * nothing reaches the sink until finish, which assembles the file in memory and hands it over in
 * one call.
 */
#include "writers/animation/WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <limits>
#include <utility>

namespace morvane::writers {

namespace {

// The encoder's effort, from 0 to 9: for the demonstration, level 1 is much faster than the
// library's default, 6, for a somewhat larger file (bench/AnimationBench).
constexpr int losslessLevel = 1;

// One of the library's structures, set up when made and its memory given back when it goes.
template <class T, auto init, auto clear>
struct Owned {
    T value;
    Owned() { init(&value); }
    // Copies are ruled out because two owners would free the same memory.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { clear(&value); }
};
using Picture = Owned<WebPPicture, WebPPictureInit, WebPPictureFree>;
using Data = Owned<WebPData, WebPDataInit, WebPDataClear>;

Error noEncoder(std::int32_t width, std::int32_t height) {
    if (width > webpMaxSide || height > webpMaxSide) {
        return Error("a WebP frame is at most " + std::to_string(webpMaxSide) + " pixels wide and high");
    }
    return Error("the WebP animation encoder could not be made (out of memory)");
}

Error encoderError(WebPAnimEncoder* encoder, const char* fallback) {
    const char* message = encoder != nullptr ? WebPAnimEncoderGetError(encoder) : nullptr;
    return Error(message != nullptr && message[0] != '\0' ? message : fallback);
}

}  // namespace

// A constructor cannot return an Error, so a missing encoder stays null and is reported by the
// first add or finish.
WebpWriter::WebpWriter(ByteSink s, std::int32_t w, std::int32_t h) : sink(std::move(s)), width(w), height(h) {
    WebPAnimEncoderOptions options;
    if (WebPAnimEncoderOptionsInit(&options) == 0) {
        return;
    }
    options.anim_params.loop_count = 0;
    options.anim_params.bgcolor = 0xFFFFFFFF;  // the window's white, opaque
    if (width <= webpMaxSide && height <= webpMaxSide) {
        encoder = WebPAnimEncoderNew(width, height, &options);
    }
}

WebpWriter::~WebpWriter() {
    if (encoder != nullptr) {
        WebPAnimEncoderDelete(encoder);
    }
}

Error WebpWriter::add(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds) {
    if (failed) {
        return Error("the WebP could not be written");
    }
    // Set in advance, so that each early return below leaves the writer failed and finish cannot
    // assemble an animation lacking a frame.
    failed = true;  // until this frame is in
    if (encoder == nullptr) {
        return noEncoder(width, height);
    }
    WebPConfig config;
    // The first call fills in the defaults; the second changes them to lossless at the chosen
    // level, so the order matters.
    if (WebPConfigInit(&config) == 0 || WebPConfigLosslessPreset(&config, losslessLevel) == 0) {
        return Error("the WebP encoder's settings were refused");
    }
    Picture frame;
    // Must be set before the allocation, which uses it to choose between ARGB and YUV storage.
    frame.value.use_argb = 1;
    frame.value.width = width;
    frame.value.height = height;
    if (WebPPictureAlloc(&frame.value) == 0) {
        return Error("out of memory for a WebP frame");
    }
    // Opaque 0xAARRGGBB.
    for (std::int32_t y = 0; y < height; ++y) {
        const platform::Colour* from =
            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // The stride is counted in pixels and may exceed the width, so rows are found by it.
        std::uint32_t* to = frame.value.argb + static_cast<std::ptrdiff_t>(y) * frame.value.argb_stride;
        for (std::int32_t x = 0; x < width; ++x) {
            const platform::Colour c = from[x];
            to[x] = 0xFF000000u | platform::rgbOrderOf(c);
        }
    }
    // The library takes times as int milliseconds, so a later start would not survive the cast.
    if (timestamp > std::numeric_limits<int>::max()) {
        return Error("the animation is too long for WebP");
    }
    if (WebPAnimEncoderAdd(encoder, &frame.value, static_cast<int>(timestamp), &config) == 0) {
        return encoderError(encoder, "the WebP encoder failed on a frame");
    }
    // Delays of 100 and 50 ms start the frames at 0 and 100, and leave 150 as the end time for
    // finish.
    timestamp += milliseconds;
    failed = false;
    return Error{};
}

Error WebpWriter::finish() {
    if (failed) {
        return Error("the WebP could not be written");
    }
    if (encoder == nullptr) {
        return noEncoder(width, height);
    }
    if (timestamp > std::numeric_limits<int>::max()) {
        return Error("the animation is too long for WebP");
    }
    // The end time gives the last frame its delay.
    Data assembled;
    // A null frame tells the encoder that no more follow, and has to come before the assembly.
    if (WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(timestamp), nullptr) == 0 ||
        WebPAnimEncoderAssemble(encoder, &assembled.value) == 0) {
        return encoderError(encoder, "the WebP animation could not be assembled");
    }
    // The bytes belong to assembled and are freed on return, so the sink must be done with them by
    // then.
    return sink(assembled.value.bytes, assembled.value.size);
}

}  // namespace morvane::writers

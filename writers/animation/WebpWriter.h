#pragma once

#include <cstdint>
#include <vector>

#include "errors/Error.h"
#include "platform/raster/RasterWindow.h"
#include "writers/animation/ByteSink.h"

struct WebPAnimEncoder;  // the library's own, declared in its header

// An animated WebP through libwebp's animation encoder: lossless, so every frame is exactly the
// frame drawn, with its delay in milliseconds, looping for ever. The encoder keeps the frames
// until finish, which hands on the file.
namespace morvane::writers {

// WebP's largest frame side.
inline constexpr std::int32_t webpMaxSide = 16383;

class WebpWriter {
public:
    // Hands the file's bytes to the sink at finish.
    WebpWriter(ByteSink sink, std::int32_t width, std::int32_t height);
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    Error add(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds);
    Error finish();

private:
    ByteSink sink;
    std::int32_t width;
    std::int32_t height;
    WebPAnimEncoder* encoder = nullptr;
    // Where the next frame starts, in milliseconds from the first.
    std::int64_t timestamp = 0;
    bool failed = false;
};

}  // namespace morvane::writers

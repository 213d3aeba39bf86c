#pragma once

#include <cstdint>
#include <vector>

#include "errors/Error.h"
#include "platform/raster/RasterWindow.h"
#include "writers/animation/ByteSink.h"

struct GifFileType;  // the library's own, declared in its header

// An animated GIF written frame by frame through giflib: every frame whole, with its delay, and
// the animation looping for ever. GIF holds at most 256 colours a frame: a frame with more keeps
// its 256 most frequent and draws each other colour with the nearest kept one. The viewer's frames
// (the shades of green, white, the caption's blue) rarely reach it.
namespace morvane::writers {

class GifWriter {
public:
    // Hands the file's bytes to the sink as each frame is encoded.
    GifWriter(ByteSink sink, std::int32_t width, std::int32_t height);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The delay is kept in GIF's hundredths of a second, rounded to the nearest (at least one).
    Error add(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds);
    // Ends the file; an Error when giflib or the sink failed at any point.
    Error finish();

    // Frames that held more than 256 colours and were drawn with fewer.
    std::uint64_t reducedFrames() const { return reduced; }

private:
    Error start();
    // Marks the writer failed, with the sink's failure if the sink failed, otherwise giflib's.
    Error fail(int error);
    static int put(GifFileType* gif, const unsigned char* bytes, int length);

    ByteSink sink;
    Error sinkFailure;
    std::int32_t width;
    std::int32_t height;
    GifFileType* gif = nullptr;
    bool started = false;
    bool failed = false;
    std::uint64_t reduced = 0;
};

}  // namespace morvane::writers

/*
 * Turns the bytes of an animated GIF or WebP file into a list of full-size frames, so that both
 * formats can be compared pixel for pixel. A caller loads the file with readBytes and passes the
 * string to decodeGif or decodeWebp, which return a Decoded. The GIF path composes the images on a
 * canvas itself, while the WebP path receives whole frames from the library. Both end with the
 * same pixel layout and with delays in milliseconds.
 */
#pragma once

#include <gif_lib.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Animated GIF and WebP files decoded back into whole frames of 0x00BBGGRR pixels and their delays,
// through the libraries' own decoders (giflib's DGifSlurp, libwebp's WebPAnimDecoder).
namespace morvane::testing {

// One whole canvas, row by row from the top, and how long it stays on show.
struct DecodedFrame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t milliseconds = 0;
};

// Check ok before using the rest: it becomes true only after the last frame. On failure error says
// why, and frames may still hold those decoded before it.
struct Decoded {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    bool loopsForEver = false;
    std::vector<DecodedFrame> frames;
};

// Binary mode keeps line-end bytes as they are on Windows. A file that cannot be opened gives an
// empty string, which the decoders then report as an error.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reading position in a string that it does not own. The offset never passes the string's
// size, which keeps the subtraction in readGifBytes from wrapping round.
struct GifSource {
    const std::string* bytes;
    std::size_t at;
};

// The read callback for giflib. Near the end it returns fewer bytes than asked: with 10 left and
// 16 wanted it copies 10, and the next call returns 0. The library takes a short count as a failed
// read.
inline int readGifBytes(GifFileType* gif, GifByteType* to, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), source->bytes->size() - source->at);
    std::memcpy(to, source->bytes->data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// Each image is drawn over the canvas left by the one before (the writer asks for no disposal).
inline Decoded decodeGif(const std::string& bytes) {
    Decoded d;
    // The library keeps this pointer until the file is closed, so source and bytes must outlive
    // gif.
    GifSource source{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readGifBytes, &error);
    if (gif == nullptr) {
        d.error = GifErrorString(error);
        return d;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        // The reason is read before closing, because closing frees gif.
        d.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return d;
    }
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    // Starts white, so places no image has drawn on stay white. It is kept across the loop because
    // each image may cover only part of the picture.
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(d.width) * d.height, 0x00FFFFFF);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            // The loop count sits in the sub-block after the name: one marker byte, then the
            // count, low byte first. A count of zero means endless repetition. The test on e + 1
            // comes before that block is read, so a name at the very end reads nothing beyond the
            // array.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount &&
                image.ExtensionBlocks[e + 1].ByteCount == 3 && image.ExtensionBlocks[e + 1].Bytes[1] == 0 &&
                image.ExtensionBlocks[e + 1].Bytes[2] == 0) {
                d.loopsForEver = true;
            }
        }
        // An image without a control block ends up with no delay and no transparent index.
        // NO_TRANSPARENT_COLOR is negative, so it matches no pixel.
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        // An image's own colour table takes precedence over the one shared by the file.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            d.error = "an image without a colour table";
            DGifCloseFile(gif, &error);
            return d;
        }
        const GifImageDesc& desc = image.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
                const int cx = desc.Left + x;
                const int cy = desc.Top + y;
                // A skipped pixel keeps what the earlier images left there. This covers
                // transparent pixels, indices beyond the colour table and parts of an image that
                // reach outside the canvas.
                if (index == control.TransparentColor || index >= map->ColorCount || cx >= d.width ||
                    cy >= d.height) {
                    continue;
                }
                const GifColorType c = map->Colors[index];
                // Red goes into the lowest byte: red 255, green 128, blue 0 becomes 0x000080FF.
                canvas[static_cast<std::size_t>(cy) * d.width + cx] =
                    std::uint32_t{c.Red} | (std::uint32_t{c.Green} << 8) | (std::uint32_t{c.Blue} << 16);
            }
        }
        // GIF delays count hundredths of a second, so 4 becomes 40 ms. The canvas is copied, not
        // moved, as the next image draws over it.
        d.frames.push_back(DecodedFrame{canvas, static_cast<std::uint32_t>(control.DelayTime) * 10});
    }
    DGifCloseFile(gif, &error);
    d.ok = true;
    return d;
}

inline Decoded decodeWebp(const std::string& bytes) {
    Decoded d;
    // Refers to the caller's bytes without copying them, so they must stay alive until the decoder
    // is deleted.
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        d.error = "not an animated WebP";
        return d;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    d.width = static_cast<int>(info.canvas_width);
    d.height = static_cast<int>(info.canvas_height);
    // In WebP, too, a loop count of zero means endless repetition.
    d.loopsForEver = info.loop_count == 0;
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;  // when the frame ends
        if (WebPAnimDecoderGetNext(decoder, &rgba, &timestamp) == 0) {
            d.error = "a frame could not be decoded";
            WebPAnimDecoderDelete(decoder);
            return d;
        }
        DecodedFrame frame;
        // Timestamps run on from the start of the animation, so a delay is the difference between
        // neighbours: ends at 40 and 100 give 40 ms and 60 ms.
        frame.milliseconds = static_cast<std::uint32_t>(timestamp - previous);
        previous = timestamp;
        const std::size_t count = static_cast<std::size_t>(d.width) * d.height;
        frame.pixels.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Four bytes per pixel. The buffer belongs to the decoder and is reused for the next
            // frame, which is why the pixels are copied out here. Bytes 255, 128, 0 with alpha 255
            // give 0x000080FF, as in the GIF path; with alpha 0 they give 0xFF0080FF.
            const std::uint8_t* p = rgba + 4 * i;
            // Opaque pixels only: anything else marks itself with a non-zero top byte.
            frame.pixels[i] = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                              (p[3] == 255 ? 0u : 0xFF000000u);
        }
        d.frames.push_back(std::move(frame));
    }
    WebPAnimDecoderDelete(decoder);
    d.ok = true;
    return d;
}

}  // namespace morvane::testing

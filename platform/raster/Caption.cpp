#include "platform/raster/Caption.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "geometry/Conversion.h"

namespace morvane::platform {

namespace {

// A FreeType handle, given back when it goes if it was made.
template <class Handle, auto done>
struct Owned {
    Handle handle = nullptr;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (handle != nullptr) {
            done(handle);
        }
    }
};
using Library = Owned<FT_Library, FT_Done_FreeType>;
using Face = Owned<FT_Face, FT_Done_Face>;

void fillBox(Window& window, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
             Colour colour) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, window.width);
    bottom = std::min<std::int64_t>(bottom, window.height);
    for (std::int64_t y = top; y < bottom; ++y) {
        for (std::int64_t x = left; x < right; ++x) {
            window.pixels[static_cast<std::size_t>(y * window.width + x)] = colour;
        }
    }
}

}  // namespace

bool drawCaption(Window& window, std::int32_t x, std::int32_t y, std::string_view text, Colour colour,
                 std::string& problem) {
    // The same factor the Scene applies to window positions; exactly 1 at the default size.
    const double scale = static_cast<double>(window.width) / static_cast<double>(Window::defaultSize);
    return drawScaledText(window, x, y, text, scale, colour, problem);
}

bool drawScaledText(Window& window, double x, double y, std::string_view text, double scale, Colour colour,
                    std::string& problem) {
    Library library;
    if (FT_Init_FreeType(&library.handle) != 0) {
        problem = "FreeType could not be started";
        return false;
    }
    Face face;
    if (FT_New_Face(library.handle, MORVANE_CAPTION_FONT, 0, &face.handle) != 0) {
        problem = "cannot load the caption font '" MORVANE_CAPTION_FONT "'";
        return false;
    }
    const double pixelSize = std::max(1.0, captionPixelSize * scale);
    // 26.6 fixed point at 72 dpi, where a point is a pixel.
    if (FT_Set_Char_Size(face.handle, 0, toInt(pixelSize * 64), 72, 72) != 0) {
        problem = "the caption font has no size " + std::to_string(toInt(pixelSize));
        return false;
    }
    // The character cells are laid out in view pixels and scaled like window positions, so the
    // caption keeps its place and length in a frame of any size. The baseline sits at the font's
    // ascent below the cell's top, rounded to a whole pixel.
    const double perUnit = pixelSize / static_cast<double>(face.handle->units_per_EM);
    const std::int64_t ascent = toInt(static_cast<double>(face.handle->ascender) * perUnit + 0.5);
    const std::int64_t left = toInt(x * scale);
    const std::int64_t top = toInt(y * scale);
    const auto count = static_cast<double>(text.size());
    const std::int64_t right = toInt((x + count * captionCellWidth) * scale);
    const std::int64_t bottom = toInt((y + captionCellHeight) * scale);
    fillBox(window, left, top, right, bottom, Window::background);
    // Glyphs stay within the cells, as the system font's do; at small sizes FreeType's would not.
    const std::int64_t clipLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t clipTop = std::max<std::int64_t>(top, 0);
    const std::int64_t clipRight = std::min<std::int64_t>(right, window.width);
    const std::int64_t clipBottom = std::min<std::int64_t>(bottom, window.height);

    const std::int64_t baseline = top + ascent;
    double cell = 0;
    // Each byte is one character, as TextOutA takes them; a byte the font lacks draws its
    // missing-glyph box.
    for (const char c : text) {
        const std::int64_t pen = toInt((x + cell * captionCellWidth) * scale);
        cell += 1;
        if (FT_Load_Char(face.handle, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) !=
            0) {
            continue;
        }
        const FT_GlyphSlot glyph = face.handle->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.pitch <= 0) {
            continue;
        }
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const std::int64_t py = baseline - glyph->bitmap_top + row;
            if (py < clipTop || py >= clipBottom) {
                continue;
            }
            const unsigned char* bits = bitmap.buffer + static_cast<std::size_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const std::int64_t px = pen + glyph->bitmap_left + column;
                if ((bits[column >> 3] & (0x80u >> (column & 7))) != 0 && px >= clipLeft && px < clipRight) {
                    window.pixels[static_cast<std::size_t>(py * window.width + px)] = colour;
                }
            }
        }
    }
    return true;
}

}  // namespace morvane::platform

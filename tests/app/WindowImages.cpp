/*
 * Captures a window's client area from the screen, draws comparison pictures with GDI, and loads,
 * saves and measures pictures. Whatever the source, pixels end up as 0xRRGGBB with a zero top
 * byte, rows running from the top, so pictures can be compared value by value. Whatever GDI draws
 * goes into a temporary Dib and is copied out before that is destroyed, while the BMP functions
 * convert bytes directly. Files that cannot be used end in fatal().
 */
#include "tests/app/WindowImages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/app/ExeWindow.h"

namespace morvane::e2e {

namespace {

// Owns a memory DC and the 32-bit bitmap selected into it. The bits pointer belongs to the bitmap,
// so it is valid only as long as this object lives; image() hands out a copy.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0, height = 0;

    Dib(int w, int h) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        void* memory = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        if (bitmap == nullptr) {
            fatal("cannot make a bitmap");
        }
        bits = static_cast<std::uint32_t*>(memory);
        previous = SelectObject(dc, bitmap);
    }
    ~Dib() {
        // GDI does not delete a bitmap that is still selected into a DC, so the previous one goes
        // back first.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would hold the same handles and release them a second time.
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    Image image() const {
        // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
        // directly.
        GdiFlush();
        Image result;
        result.width = width;
        result.height = height;
        result.pixels.assign(bits, bits + static_cast<std::size_t>(width) * height);
        for (auto& p : result.pixels) {
            // The fourth byte carries no colour in a BI_RGB bitmap; left in, it could make equal
            // colours compare as different.
            p &= 0xFFFFFF;
        }
        return result;
    }
};

}  // namespace

// Because the source is the screen, another window lying over the client area would appear in the
// picture.
Image captureClientOnce(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    Dib dib(client.right, client.bottom);
    // The screen, not the window: what the user sees, painted by the viewer itself.
    HDC screen = GetDC(nullptr);
    BitBlt(dib.dc, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return dib.image();
}

// Repeats the capture until two in a row, 40 ms apart, are identical, so a half-finished paint is
// not taken for the result. After 100 tries, at least 4 seconds of waiting, it returns the latest
// picture even though it is still changing.
Image captureClient(HWND hwnd) {
    Image last = captureClientOnce(hwnd);
    for (int i = 0; i < 100; ++i) {
        Sleep(40);
        Image next = captureClientOnce(hwnd);
        if (next == last) {
            return next;
        }
        last = std::move(next);
    }
    return last;
}

Image captionImage(int width, int height, const char* text) {
    Dib dib(width, height);
    RECT all{0, 0, width, height};
    FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dib.dc, GetStockObject(SYSTEM_FIXED_FONT));
    SetTextColor(dib.dc, RGB(0, 0, 255));
    TextOutA(dib.dc, 250, 200, text, static_cast<int>(std::strlen(text)));
    return dib.image();
}

void saveBmp(const Image& image, const std::string& path) {
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(image.width) * 3;
    // BMP rows are padded to a multiple of 4 bytes: 750 pixels take 2250 bytes, stored as 2252.
    const std::uint32_t stride = (rowBytes + 3) & ~3u;
    const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + dataSize;
    info.biSize = sizeof info;
    info.biWidth = image.width;
    // A negative height marks the rows as top first, matching the order of the loop below.
    info.biHeight = -image.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = dataSize;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    std::vector<unsigned char> row(stride, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            row[3 * x] = static_cast<unsigned char>(p & 0xFF);
            row[3 * x + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<unsigned char>((p >> 16) & 0xFF);
        }
        out.write(reinterpret_cast<const char*>(row.data()), stride);
    }
    if (!out) {
        fatal("cannot write " + path);
    }
}

Image loadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    in.read(reinterpret_cast<char*>(&file), sizeof file);
    in.read(reinterpret_cast<char*>(&info), sizeof info);
    if (!in || file.bfType != 0x4D42 || info.biCompression != BI_RGB ||
        (info.biBitCount != 24 && info.biBitCount != 32) || info.biWidth <= 0 || info.biWidth > 10000 ||
        info.biHeight == 0 || std::abs(info.biHeight) > 10000) {
        fatal("not a plain 24- or 32-bit BMP: " + path);
    }
    Image image;
    image.width = info.biWidth;
    image.height = std::abs(info.biHeight);
    const std::size_t bytes = info.biBitCount / 8;
    const std::size_t stride =
        (static_cast<std::size_t>(image.width) * bytes + 3) & ~static_cast<std::size_t>(3);
    std::vector<unsigned char> data(stride * image.height);
    // Starting at the offset given in the header skips anything stored between the headers and the
    // pixels.
    in.seekg(file.bfOffBits);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) {
        fatal("short BMP: " + path);
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // A positive height means the bottom row is stored first: with 750 rows, y = 0 reads
        // stored row 749.
        const int row = info.biHeight > 0 ? image.height - 1 - y : y;
        const unsigned char* p = data.data() + stride * row;
        for (int x = 0; x < image.width; ++x, p += bytes) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                (static_cast<std::uint32_t>(p[2]) << 16);
        }
    }
    return image;
}

// Handles only triangles with whole-number coordinates, one per line and written exactly as the
// pattern below; even an indented line is skipped. Later triangles cover earlier ones, so the
// order in the file matters.
Image rasterizeSvg(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        fatal("cannot read " + path);
    }
    Dib dib(750, 750);
    RECT all{0, 0, 750, 750};
    FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Polygon() outlines with the current pen; the null pen leaves just the fill.
    HPEN pen = CreatePen(PS_NULL, 1, 0);
    HGDIOBJ oldPen = SelectObject(dib.dc, pen);
    std::string line;
    long count = 0;
    while (std::getline(in, line)) {
        POINT p[3];
        unsigned colour = 0;
        long v[6];
        // Seven conversions mean six coordinates and a colour; fewer mean the line is something
        // else.
        if (std::sscanf(line.c_str(), "<polygon points=\"%ld,%ld %ld,%ld %ld,%ld\" fill=\"#%6x\"", &v[0],
                        &v[1], &v[2], &v[3], &v[4], &v[5], &colour) != 7) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            p[i] = {v[2 * i], v[2 * i + 1]};
        }
        HBRUSH brush = CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        HGDIOBJ oldBrush = SelectObject(dib.dc, brush);
        Polygon(dib.dc, p, 3);
        SelectObject(dib.dc, oldBrush);
        DeleteObject(brush);
        ++count;
    }
    SelectObject(dib.dc, oldPen);
    DeleteObject(pen);
    std::printf("%ld polygons from %s\n", count, path.c_str());
    return dib.image();
}

// Right and bottom lie one past the last non-white pixel, so a single one at (3, 5) gives left 3,
// right 4 and a width of 1. In an all-white picture left and top stay at the image's width and
// height, so the sides have meaning only when nonWhite is above 0.
Extent extentOf(const Image& image) {
    Extent e;
    e.left = image.width;
    e.top = image.height;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != 0xFFFFFF) {
                ++e.nonWhite;
                e.left = std::min(e.left, x);
                e.top = std::min(e.top, y);
                e.right = std::max(e.right, x + 1);
                e.bottom = std::max(e.bottom, y + 1);
            }
        }
    }
    return e;
}

}  // namespace morvane::e2e

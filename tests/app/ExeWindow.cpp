#include "tests/app/ExeWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace morvane::e2e {

namespace {
int failureCount = 0;
constexpr char mainClass[] = "Morvane by Torlan";
constexpr UINT syncTimeoutMs = 60000;
}  // namespace

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++failureCount;
    }
}

int failures() {
    return failureCount;
}

void fatal(const std::string& what) {
    std::printf("FAIL: %s (cannot go on)\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

double nowSeconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Viewer startViewer(const std::string& exe, const std::string& workingDirectory) {
    Viewer viewer;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDirectory.c_str(), &startup, &viewer.process)) {
        fatal("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    }
    const bool found = waitUntil(
        [&] {
            viewer.hwnd = FindWindowA(mainClass, mainClass);
            return viewer.hwnd != nullptr && IsWindowVisible(viewer.hwnd);
        },
        60);
    if (!found) {
        TerminateProcess(viewer.process.hProcess, 99);
        fatal("the main window did not appear");
    }
    settle(viewer.hwnd);
    return viewer;
}

long waitForExit(Viewer& viewer, double timeoutSeconds) {
    DWORD code = 0;
    if (WaitForSingleObject(viewer.process.hProcess, static_cast<DWORD>(timeoutSeconds * 1000)) !=
        WAIT_OBJECT_0) {
        TerminateProcess(viewer.process.hProcess, 99);
        WaitForSingleObject(viewer.process.hProcess, 5000);
        return -1;
    }
    GetExitCodeProcess(viewer.process.hProcess, &code);
    CloseHandle(viewer.process.hProcess);
    CloseHandle(viewer.process.hThread);
    viewer.process = {};
    return static_cast<long>(code);
}

void sync(HWND hwnd) {
    // A sent message is handled before the posted ones the same GetMessage call returns, so the
    // first reply may come before our posts are handled; the second comes after them.
    for (int i = 0; i < 2; ++i) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, syncTimeoutMs, &result)) {
            fatal("the viewer did not answer within a minute");
        }
    }
}

void settle(HWND hwnd) {
    sync(hwnd);
    if (!waitUntil([&] { return !GetUpdateRect(hwnd, nullptr, FALSE); }, 30)) {
        fatal("the viewer did not repaint within 30 s");
    }
    sync(hwnd);  // BeginPaint empties the update region; this returns once the paint is done
}

void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PostMessageA(hwnd, message, wParam, lParam)) {
        fatal("PostMessage failed");
    }
}

void command(HWND hwnd, std::int32_t number) {
    post(hwnd, WM_COMMAND, static_cast<WPARAM>(number), 0);
}

void rightClick(HWND hwnd) {
    post(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 300));
    post(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(300, 300));
}

void leftClick(HWND hwnd) {
    post(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
    post(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
}

HWND findDialog(HWND owner, const char* caption) {
    HWND dialog = FindWindowA("#32770", caption);
    if (dialog != nullptr && GetWindow(dialog, GW_OWNER) == owner && IsWindowVisible(dialog)) {
        return dialog;
    }
    return nullptr;
}

HWND waitForDialog(HWND owner, const char* caption) {
    HWND dialog = nullptr;
    waitUntil([&] { return (dialog = findDialog(owner, caption)) != nullptr; }, 15);
    if (dialog == nullptr) {
        fatal(std::string("the dialog \"") + caption + "\" did not appear");
    }
    sync(dialog);
    return dialog;
}

bool waitDialogGone(HWND dialog) {
    return waitUntil([&] { return !IsWindow(dialog); }, 15);
}

std::string windowText(HWND hwnd) {
    // WM_GETTEXT crosses the process boundary; GetWindowText would not ask another process.
    char buffer[1024] = {};
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                        syncTimeoutMs, nullptr);
    return buffer;
}

std::string className(HWND hwnd) {
    char buffer[256] = {};
    GetClassNameA(hwnd, buffer, sizeof buffer);
    return buffer;
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> list;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        list.push_back(child);
    }
    return list;
}

HWND focusOf(HWND hwnd) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

namespace {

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
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    Image image() const {
        GdiFlush();
        Image result;
        result.width = width;
        result.height = height;
        result.pixels.assign(bits, bits + static_cast<std::size_t>(width) * height);
        for (auto& p : result.pixels) {
            p &= 0xFFFFFF;
        }
        return result;
    }
};

}  // namespace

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
    const std::uint32_t stride = (rowBytes + 3) & ~3u;
    const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + dataSize;
    info.biSize = sizeof info;
    info.biWidth = image.width;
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
    in.seekg(file.bfOffBits);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) {
        fatal("short BMP: " + path);
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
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

Image rasterizeSvg(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        fatal("cannot read " + path);
    }
    Dib dib(750, 750);
    RECT all{0, 0, 750, 750};
    FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN pen = CreatePen(PS_NULL, 1, 0);
    HGDIOBJ oldPen = SelectObject(dib.dc, pen);
    std::string line;
    long count = 0;
    while (std::getline(in, line)) {
        POINT p[3];
        unsigned colour = 0;
        long v[6];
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

namespace {

// Reads the template's variable-length fields: WORDs, aligned as the resource compiler lays them out.
struct TemplateReader {
    const unsigned char* base;
    std::size_t size;
    std::size_t at = 0;

    WORD word() {
        if (at + 2 > size) {
            fatal("dialog template ends early");
        }
        WORD w;
        std::memcpy(&w, base + at, 2);
        at += 2;
        return w;
    }
    DWORD dword() {
        const WORD low = word();
        const WORD high = word();
        return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
    }
    short signedWord() { return static_cast<short>(word()); }
    std::string string() {
        std::string text;
        for (WORD c = word(); c != 0; c = word()) {
            text.push_back(c < 128 ? static_cast<char>(c) : '?');
        }
        return text;
    }
    // A name or an ordinal: 0 (none), 0xFFFF then an ordinal, or a string.
    std::string nameOrOrdinal(WORD* ordinal) {
        const WORD first = word();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            *ordinal = word();
            return {};
        }
        at -= 2;
        return string();
    }
    void alignDword() { at = (at + 3) & ~static_cast<std::size_t>(3); }
};

}  // namespace

DialogTemplate loadDialogTemplate(HMODULE module, int id) {
    DialogTemplate result;
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (resource == nullptr) {
        return result;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    TemplateReader r{static_cast<const unsigned char*>(LockResource(loaded)),
                     SizeofResource(module, resource)};
    result.found = true;
    const DWORD first = r.dword();
    if (first == 0xFFFF0001) {  // DIALOGEX: not what the script declares
        result.extended = true;
        return result;
    }
    result.style = first;
    result.exStyle = r.dword();
    const WORD count = r.word();
    result.x = r.signedWord();
    result.y = r.signedWord();
    result.cx = r.signedWord();
    result.cy = r.signedWord();
    WORD ordinal = 0;
    r.nameOrOrdinal(&ordinal);  // menu
    r.nameOrOrdinal(&ordinal);  // class
    result.caption = r.string();
    if (result.style & DS_SETFONT) {
        result.pointSize = r.word();
        result.font = r.string();
    }
    for (WORD i = 0; i < count; ++i) {
        r.alignDword();
        DialogItem item;
        item.style = r.dword();
        item.exStyle = r.dword();
        item.x = r.signedWord();
        item.y = r.signedWord();
        item.cx = r.signedWord();
        item.cy = r.signedWord();
        item.id = r.word();
        r.nameOrOrdinal(&item.classAtom);
        WORD textOrdinal = 0;
        item.text = r.nameOrOrdinal(&textOrdinal);
        const WORD extra = r.word();
        r.at += extra;
        result.items.push_back(item);
    }
    return result;
}

}  // namespace morvane::e2e

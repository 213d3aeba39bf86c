// The end-to-end driver: a second Win32 program that starts morvane.exe and drives it through the
// platform's own messages, as a user's clicks and keys would reach it.
//
//   morvane-driver shell   VIEWER.exe WORKDIR OUTDIR
//   morvane-driver picture VIEWER.exe WORKDIR OUTDIR OPERATION=N...
//   morvane-driver demo    VIEWER.exe WORKDIR OUTDIR
//   morvane-driver failure FAILING-VIEWER.exe WORKDIR OUTDIR
//   morvane-driver storm   VIEWER.exe WORKDIR OUTDIR
//   morvane-driver geometry
//   morvane-driver rasterize FRAME.svg OUT.bmp
//   morvane-driver compare CAPTURE.bmp REFERENCE.bmp MIN-PERCENT any|edges
//   morvane-driver compare-strict CAPTURE.bmp REFERENCE.bmp NEAR-FILLS.txt
//
// WORKDIR holds surf40.dat; OUTDIR receives the captured client areas as BMP files. The exit code
// is 0 when every check passed.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/resource.h"
#include "scene/Commands.h"
#include "tests/app/ExeWindow.h"
#include "tests/app/WindowImages.h"

using namespace morvane;
using namespace morvane::e2e;

namespace {

constexpr char mainTitle[] = "Morvane by Torlan";
const char* const helpTexts[10] = {
    "File::Open  Open a file from hard disk and display it. It just return when error occors in opening",
    "Operations::TranslationX  user can move object to left(by left button) or right(by right button)",
    "Operations::TranslationY  user can move object down(by left button) or up(by right button)",
    "Operations::RotateObserverAzimuth user can rotate the viewpoint around the y axis",
    "Operations::RotateLightElevation user can rotate the light around the x axis",
    "Operations::RotateObserverElevation user can rotate the viewpoint around the x axis",
    "Operations::RotateLightAzimuth user can rotate the light around the y axis",
    "Operations::Zoom  user can zoom out(left button) and zoom in(right button)",
    "Operations::Reset user can reset the object",
    "Additional::Demo After user open a file, it automatically demo all the functions",
};

// ---- resources, read from the .exe itself -------------------------------------------------------

struct MenuEntry {
    int depth;         // 0: pop-up on the bar, 1: item of the pop-up above
    const char* text;  // null: separator
    UINT id;
};

const MenuEntry expectedMenu[] = {
    {0, "File", 0},
    {1, "Open", 40001},
    {1, nullptr, 0},
    {1, "Exit", 40003},
    {0, "Operations", 0},
    {1, "TranslationX", 501},
    {1, "TranslationY", 502},
    {1, "TranslationZ", 40024},
    {1, nullptr, 0},
    {1, "RotateObserverAzimuth", 40015},
    {1, "RotateObserverElevation", 40017},
    {1, nullptr, 0},
    {1, "RotateLightAzimuth", 40018},
    {1, "RotateLightElevation", 40019},
    {1, nullptr, 0},
    {1, "Zoom", 40020},
    {1, nullptr, 0},
    {1, "Reset", 40023},
    {0, "Additional", 0},
    {1, "Demo", 40026},
    {0, "Help", 0},
    {1, "Contents", 40021},
    {1, "About", 40022},
};

std::vector<MenuEntry> readMenu(HMENU bar, std::vector<std::string>& texts) {
    std::vector<MenuEntry> entries;
    texts.clear();
    texts.reserve(64);  // the entries point into it
    auto readLevel = [&](auto& self, HMENU menu, int depth) -> void {
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
            info.dwTypeData = text;
            info.cch = sizeof text;
            if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) {
                check(false, "GetMenuItemInfo on item " + std::to_string(i));
                continue;
            }
            const bool separator = (info.fType & MFT_SEPARATOR) != 0;
            if (!separator) {
                check(info.fState == MFS_ENABLED, std::string("\"") + text + "\" is enabled and unchecked");
                check(std::strchr(text, '&') == nullptr, std::string("\"") + text + "\" has no mnemonic");
            }
            texts.emplace_back(text);
            entries.push_back(
                {depth, separator ? nullptr : texts.back().c_str(), info.hSubMenu ? 0 : info.wID});
            if (info.hSubMenu != nullptr) {
                self(self, info.hSubMenu, depth + 1);
            }
        }
    };
    readLevel(readLevel, bar, 0);
    return entries;
}

void checkMenu(HMODULE module) {
    HMENU bar = LoadMenuA(module, MAKEINTRESOURCEA(IDR_MAINMENU));
    if (bar == nullptr) {
        check(false, "menu resource 101 exists");
        return;
    }
    std::vector<std::string> texts;
    const std::vector<MenuEntry> got = readMenu(bar, texts);
    const std::size_t expectedCount = sizeof expectedMenu / sizeof expectedMenu[0];
    check(got.size() == expectedCount,
          "menu 101 has " + std::to_string(expectedCount) + " entries, pop-ups included");
    for (std::size_t i = 0; i < got.size() && i < expectedCount; ++i) {
        const MenuEntry& e = expectedMenu[i];
        const MenuEntry& g = got[i];
        const std::string name = e.text ? e.text : "separator";
        const bool textOk = (e.text == nullptr) ? (g.text == nullptr)
                                                : (g.text != nullptr && std::strcmp(g.text, e.text) == 0);
        check(g.depth == e.depth && textOk && g.id == e.id,
              "menu entry " + std::to_string(i) + ": " + name + (e.id ? " = " + std::to_string(e.id) : ""));
    }
    DestroyMenu(bar);
}

struct ExpectedItem {
    WORD classAtom;  // 0x80 button, 0x81 edit, 0x82 static
    DWORD style;
    WORD id;
    const char* text;
    int x, y, cx, cy;
};

constexpr DWORD child = WS_CHILD | WS_VISIBLE;
constexpr DWORD dialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD defButton = child | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD button = child | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD edit = child | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD label = child | WS_GROUP | SS_LEFT;
constexpr DWORD groupBox = child | BS_GROUPBOX;
constexpr WORD none = 0xFFFF;

void checkTemplate(HMODULE module, int id, const char* caption, int cx, int cy,
                   const std::vector<ExpectedItem>& expected) {
    const DialogTemplate t = loadDialogTemplate(module, id);
    const std::string name = "dialog " + std::to_string(id);
    check(t.found && !t.extended, name + " is a plain dialog template");
    if (!t.found || t.extended) {
        return;
    }
    check(t.style == dialogStyle && t.exStyle == 0,
          name + " style modal frame, set font, popup, visible, caption, system menu");
    check(t.x == 0 && t.y == 0 && t.cx == cx && t.cy == cy,
          name + " at 0,0 size " + std::to_string(cx) + "x" + std::to_string(cy));
    check(t.caption == caption, name + " caption \"" + caption + "\"");
    check(t.pointSize == 8 && t.font == "MS Sans Serif", name + " font 8 pt MS Sans Serif");
    check(t.items.size() == expected.size(), name + " has " + std::to_string(expected.size()) + " controls");
    for (std::size_t i = 0; i < t.items.size() && i < expected.size(); ++i) {
        const DialogItem& g = t.items[i];
        const ExpectedItem& e = expected[i];
        char style[16];
        std::snprintf(style, sizeof style, "%08lx", static_cast<unsigned long>(g.style));
        check(g.classAtom == e.classAtom && g.style == e.style && g.exStyle == 0 && g.id == e.id &&
                  g.text == e.text && g.x == e.x && g.y == e.y && g.cx == e.cx && g.cy == e.cy,
              name + " control " + std::to_string(i) + " \"" + e.text + "\" (style " + style + ")");
    }
}

void checkTemplates(HMODULE module) {
    checkTemplate(module, IDD_FILEOPEN, "File Open", 225, 127,
                  {
                      {0x80, defButton, IDOK, "Open", 63, 86, 39, 14},
                      {0x80, button, IDCANCEL, "Cancel", 131, 87, 39, 14},
                      {0x81, edit, IDC_FILENAME, "", 23, 53, 180, 12},
                      {0x82, label, none, "Please enter your file name here:", 23, 21, 183, 16},
                  });
    checkTemplate(module, IDD_HELP, "Help", 351, 210,
                  {
                      {0x80, defButton, IDOK, "OK", 145, 178, 50, 14},
                      {0x80, groupBox, none, "Contents", 24, 17, 307, 140},
                      {0x82, label, none, helpTexts[0], 29, 43, 294, 8},
                      {0x82, label, none, helpTexts[1], 29, 55, 286, 8},
                      {0x82, label, none, helpTexts[2], 29, 63, 281, 8},
                      {0x82, label, none, helpTexts[3], 29, 72, 262, 8},
                      {0x82, label, none, helpTexts[4], 29, 101, 236, 8},
                      {0x82, label, none, helpTexts[5], 29, 80, 267, 8},
                      {0x82, label, none, helpTexts[6], 29, 94, 232, 8},
                      {0x82, label, none, helpTexts[7], 29, 110, 234, 8},
                      {0x82, label, none, helpTexts[8], 29, 121, 138, 8},
                      {0x82, label, none, helpTexts[9], 30, 133, 242, 8},
                  });
    const DialogTemplate about = loadDialogTemplate(module, IDD_ABOUT);
    const std::string notice = about.items.size() == 2 ? about.items[1].text : "";
    checkTemplate(module, IDD_ABOUT, "About Morvane", 162, 79,
                  {
                      {0x80, defButton, IDOK, "OK", 46, 44, 50, 14},
                      {0x82, label, none, notice.c_str(), 27, 19, 116, 18},
                  });
    check(!notice.empty(), "the About notice is not empty");
}

// ---- the running program ---------------------------------------------------------------------------

POINT clientOrigin(HWND hwnd) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return origin;
}

HWND openFileDialog(HWND main) {
    command(main, cmd::Open);
    return waitForDialog(main, "File Open");
}

std::string editText(HWND dialog) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, IDC_FILENAME, text, sizeof text);
    return text;
}

void setEditText(HWND dialog, const std::string& text) {
    SetDlgItemTextA(dialog, IDC_FILENAME, text.c_str());
    sync(dialog);
}

void clickButton(HWND dialog, int id) {
    HWND buttonWindow = GetDlgItem(dialog, id);
    if (buttonWindow == nullptr) {
        fatal("no button " + std::to_string(id));
    }
    post(buttonWindow, BM_CLICK);
    if (!waitDialogGone(dialog)) {
        fatal("the dialog did not close");
    }
}

// A key pressed on a dialog's control, as the keyboard delivers it to the focused window.
void pressKey(HWND control, WPARAM key) {
    if (control == nullptr) {
        fatal("no control for the key");
    }
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16;
    post(control, WM_KEYDOWN, key, scan | 1);
    post(control, WM_KEYUP, key, static_cast<LPARAM>(static_cast<unsigned long>(scan) | 0xC0000001ul));
}

// Opens the named file through File > Open and waits for the new picture.
Image openFile(HWND main, const std::string& name) {
    HWND dialog = openFileDialog(main);
    setEditText(dialog, name);
    clickButton(dialog, IDOK);
    settle(main);
    return captureClient(main);
}

void checkWindow(const Viewer& viewer) {
    HWND h = viewer.hwnd;
    check(className(h) == mainTitle, "window class \"Morvane by Torlan\"");
    check(windowText(h) == mainTitle, "window title \"Morvane by Torlan\"");
    RECT r{};
    GetWindowRect(h, &r);
    check(r.left == 0 && r.top == 0 && r.right == 750 && r.bottom == 750,
          "window at (0, 0), outer size 750 x 750 (got " + std::to_string(r.left) + "," +
              std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
              std::to_string(r.bottom - r.top) + ")");
    const DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    const DWORD wanted = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    check((style & ~(WS_VISIBLE | WS_CLIPSIBLINGS)) == wanted,
          "window style overlapped window with clip children");
    // The system adds WS_EX_WINDOWEDGE to every window with a caption; nothing else may be set.
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
    check((exStyle & ~static_cast<DWORD>(WS_EX_WINDOWEDGE)) == 0, "no extended window style of its own");
    const DWORD classStyle = GetClassLongA(h, GCL_STYLE);
    check(classStyle == (CS_HREDRAW | CS_VREDRAW),
          "class style redraws on width and height changes, no double clicks");
    check(GetMenu(h) != nullptr, "the window has a menu bar");
}

void checkFileOpenDialog(HWND main, HWND dialog) {
    // Template coordinates place the dialog's client area, relative to the owner's client area.
    const POINT at = clientOrigin(dialog);
    const POINT origin = clientOrigin(main);
    check(at.x == origin.x && at.y == origin.y,
          "File Open's client area starts at the main window's client corner (" + std::to_string(at.x) + "," +
              std::to_string(at.y) + " for " + std::to_string(origin.x) + "," + std::to_string(origin.y) +
              ")");
    const std::vector<HWND> controls = children(dialog);
    const char* classes[] = {"Button", "Button", "Edit", "Static"};
    const int ids[] = {IDOK, IDCANCEL, IDC_FILENAME, 0xFFFF};
    check(controls.size() == 4, "File Open has four controls");
    for (std::size_t i = 0; i < controls.size() && i < 4; ++i) {
        check(className(controls[i]) == classes[i] && (GetDlgCtrlID(controls[i]) & 0xFFFF) == ids[i],
              "File Open control " + std::to_string(i) + " is " + classes[i] + " " + std::to_string(ids[i]));
    }
    if (controls.size() == 4) {
        check(windowText(controls[0]) == "Open" && windowText(controls[1]) == "Cancel" &&
                  windowText(controls[3]) == "Please enter your file name here:",
              "File Open texts \"Open\", \"Cancel\", \"Please enter your file name here:\"");
    }
    check(focusOf(dialog) == GetDlgItem(dialog, IDOK), "the focus is on the Open button");
}

// The menu and the dialog templates, read from the .exe as data.
void checkResources(const std::string& exe) {
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        fatal("cannot read the resources of " + exe);
    }
    checkMenu(module);
    checkTemplates(module);
    FreeLibrary(module);
}

// File > Open shows the default name, and Open draws that file: the picture the later checks
// compare with.
Image checkDefaultOpen(HWND main, const std::string& outDir) {
    HWND dialog = openFileDialog(main);
    checkFileOpenDialog(main, dialog);
    check(editText(dialog) == "surf40.dat", "edit box 1007 shows \"surf40.dat\"");
    clickButton(dialog, IDOK);
    settle(main);
    const Image opened = captureClient(main);
    saveBmp(opened, outDir + "/shell-opened.bmp");
    const Extent openedExtent = extentOf(opened);
    check(openedExtent.nonWhite > 10000,
          "Open draws the surface (" + std::to_string(openedExtent.nonWhite) + " pixels)");
    return opened;
}

// Cancel opens nothing and keeps the name typed; so do Escape and the close box (WM_CLOSE).
void checkFileOpenDismissed(HWND main, const Image& opened) {
    HWND dialog = openFileDialog(main);
    setEditText(dialog, "no-such-surface.dat");
    clickButton(dialog, IDCANCEL);
    settle(main);
    check(captureClient(main) == opened, "Cancel keeps the current surface");
    dialog = openFileDialog(main);
    check(editText(dialog) == "no-such-surface.dat", "the next File Open shows the name typed before Cancel");
    post(dialog, WM_CLOSE);
    check(waitDialogGone(dialog), "the close box ends File Open");
    settle(main);
    check(captureClient(main) == opened, "the close box opens nothing");
    dialog = openFileDialog(main);
    pressKey(GetDlgItem(dialog, IDOK), VK_ESCAPE);
    check(waitDialogGone(dialog), "Escape ends File Open");
    settle(main);
    check(captureClient(main) == opened, "Escape opens nothing");
}

// OK takes any name: a missing file gives an empty surface and a white picture, and a name of 300
// characters is cut after its 255th, which name a copy of the surface.
void checkNamesOpened(HWND main, const Image& opened) {
    const Image missing = openFile(main, "no-such-surface.dat");
    check(extentOf(missing).nonWhite == 0, "opening a missing file draws nothing");

    std::string longName;
    for (int i = 0; i < 4; ++i) {
        longName += std::string(49, static_cast<char>('a' + i)) + "/";
    }
    longName += std::string(51, 's') + ".dat";
    const std::string typed = longName + std::string(45, 'Z');
    HWND dialog = openFileDialog(main);
    setEditText(dialog, typed);
    check(editText(dialog) == typed, "the edit box holds all 300 characters");
    clickButton(dialog, IDOK);
    settle(main);
    check(captureClient(main) == opened, "Open with 300 characters opens the file named by the first 255");
    dialog = openFileDialog(main);
    check(editText(dialog) == longName, "the kept name is the first 255 characters");
    clickButton(dialog, IDCANCEL);
    settle(main);
}

// Help: the ten texts in template order, letter for letter; OK and Enter close it. About: an OK
// button and a notice; OK and Escape close it.
void checkHelpAndAbout(HWND main, const Image& opened) {
    command(main, cmd::Contents);
    HWND dialog = waitForDialog(main, "Help");
    std::vector<HWND> controls = children(dialog);
    check(controls.size() == 12, "Help has twelve controls");
    if (controls.size() == 12) {
        check(windowText(controls[0]) == "OK" && windowText(controls[1]) == "Contents",
              "Help: \"OK\" and \"Contents\"");
        for (int i = 0; i < 10; ++i) {
            const std::string text = windowText(controls[2 + i]);
            check(className(controls[2 + i]) == "Static" && text == helpTexts[i],
                  "Help text " + std::to_string(i + 1) + ": \"" + text + "\"");
        }
    }
    check(focusOf(dialog) == GetDlgItem(dialog, IDOK), "the focus is on the Help OK button");
    clickButton(dialog, IDOK);
    settle(main);
    check(captureClient(main) == opened, "closing Help leaves the picture as it was");
    command(main, cmd::Contents);
    dialog = waitForDialog(main, "Help");
    pressKey(GetDlgItem(dialog, IDOK), VK_RETURN);
    check(waitDialogGone(dialog), "Enter closes Help");

    command(main, cmd::About);
    dialog = waitForDialog(main, "About Morvane");
    controls = children(dialog);
    check(controls.size() == 2 && windowText(controls[0]) == "OK" && !windowText(controls[1]).empty(),
          "About Morvane: an OK button and a notice");
    clickButton(dialog, IDOK);
    settle(main);
    command(main, cmd::About);
    dialog = waitForDialog(main, "About Morvane");
    pressKey(GetDlgItem(dialog, IDOK), VK_ESCAPE);
    check(waitDialogGone(dialog), "Escape closes About too");
    settle(main);
}

// Choosing Zoom redraws nothing; a right click enlarges, a left click shrinks, Reset restores.
void checkZoomClicks(HWND main, const Image& opened, const std::string& outDir) {
    const Extent openedExtent = extentOf(opened);
    command(main, cmd::Zoom);
    settle(main);
    check(captureClient(main) == opened, "choosing Zoom changes nothing on screen");
    rightClick(main);
    settle(main);
    const Image zoomed = captureClient(main);
    saveBmp(zoomed, outDir + "/shell-zoomed.bmp");
    const Extent z = extentOf(zoomed);
    check(z.right - z.left > openedExtent.right - openedExtent.left &&
              z.bottom - z.top > openedExtent.bottom - openedExtent.top,
          "a right click with Zoom enlarges the picture");
    leftClick(main);
    leftClick(main);
    settle(main);
    const Extent s = extentOf(captureClient(main));
    check(s.right - s.left < openedExtent.right - openedExtent.left,
          "two left clicks make it smaller than at first");
    command(main, cmd::Reset);
    settle(main);
    check(captureClient(main) == opened, "Reset restores the first picture");
    rightClick(main);
    settle(main);
    check(captureClient(main) == opened, "a click after Reset changes nothing");
}

// Resizing moves nothing: the picture keeps its place and size.
void checkResize(HWND main, const Image& opened) {
    MoveWindow(main, 0, 0, 900, 760, TRUE);
    settle(main);
    const Image wide = captureClient(main);
    bool same = wide.width >= opened.width && wide.height >= opened.height;
    for (int y = 0; same && y < opened.height; ++y) {
        for (int x = 0; x < opened.width; ++x) {
            if (wide.at(x, y) != opened.at(x, y)) {
                same = false;
                break;
            }
        }
    }
    check(same, "after resizing the picture stands at the same place, the same size");
    MoveWindow(main, 0, 0, 750, 750, TRUE);
    settle(main);
}

// File > Exit ends the program, and so does closing the window of a second one, with exit code 0.
void checkEnding(Viewer& viewer, const std::string& exe, const std::string& workDir) {
    command(viewer.hwnd, cmd::Exit);
    check(waitForExit(viewer, 20) == 0, "File > Exit ends the program with exit code 0");

    Viewer second = startViewer(exe, workDir);
    post(second.hwnd, WM_CLOSE);
    check(waitForExit(second, 20) == 0, "closing the window ends the program with exit code 0");
}

// The window, its menu and dialogs, opening files by name, zoom clicks, resizing and the two ways
// to end the program.
int shell(const std::string& exe, const std::string& workDir, const std::string& outDir) {
    checkResources(exe);
    Viewer viewer = startViewer(exe, workDir);
    HWND main = viewer.hwnd;
    checkWindow(viewer);
    const Image blank = captureClient(main);
    check(extentOf(blank).nonWhite == 0, "the first paint leaves the client area white");

    const Image opened = checkDefaultOpen(main, outDir);
    checkFileOpenDismissed(main, opened);
    checkNamesOpened(main, opened);
    checkHelpAndAbout(main, opened);
    checkZoomClicks(main, opened, outDir);
    checkResize(main, opened);
    checkEnding(viewer, exe, workDir);
    return failures() == 0 ? 0 : 1;
}

int picture(const std::string& exe, const std::string& workDir, const std::string& outDir,
            const std::vector<std::string>& steps) {
    Viewer viewer = startViewer(exe, workDir);
    HWND main = viewer.hwnd;
    HWND dialog = openFileDialog(main);
    clickButton(dialog, IDOK);
    settle(main);
    Image frame = captureClient(main);
    saveBmp(frame, outDir + "/frame-0.bmp");
    std::printf("client %d %d\n", frame.width, frame.height);
    int index = 0;
    for (const std::string& step : steps) {
        const std::size_t equals = step.find('=');
        const std::string name = step.substr(0, equals);
        const int count = equals == std::string::npos ? 0 : std::atoi(step.c_str() + equals + 1);
        std::int32_t number = 0;
        for (const OperationName& op : operations) {
            if (name == op.menuText) {
                number = op.command;
            }
        }
        if (number == 0 || count == 0) {
            fatal("bad step " + step);
        }
        command(main, number);
        for (int i = 0; i < std::abs(count); ++i) {
            count > 0 ? rightClick(main) : leftClick(main);
        }
        // A busy viewer may not have taken the first click yet, and settle would find nothing to
        // wait for: an update region of our own is painted only once the posted clicks are handled.
        InvalidateRect(main, nullptr, FALSE);
        settle(main);
        frame = captureClient(main);
        saveBmp(frame, outDir + "/frame-" + std::to_string(++index) + ".bmp");
    }
    post(main, WM_CLOSE);
    check(waitForExit(viewer, 20) == 0, "the viewer ends with exit code 0");
    return failures() == 0 ? 0 : 1;
}

// The lines of the viewer's trace (MORVANE_TRACE, written by the Win32 back end) so far.
std::vector<std::string> traceLines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        fatal("no trace at " + path);
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    std::fclose(file);
    return lines;
}

// What one demonstration did by the program's own account and clock: unlike watching the screen,
// it cannot miss a caption on a busy machine.
struct DemoTrace {
    std::vector<std::string> captions;
    std::uint64_t pausedMs = 0;  // the sum of the pauses asked for
    double sleptMs = 0;          // and how long they took
    int frames = 0;              // paint cycles that filled triangles
    int wholeFrames = 0;         // of them, those that painted the whole client area
    int captionsThenFrame = 0;   // captions whose next paint cycle was a frame of the whole area
};

DemoTrace readDemoTrace(const std::vector<std::string>& lines, std::size_t first, const RECT& client) {
    DemoTrace trace;
    // After a caption's text comes its own paint cycle, and then the cycle that decides.
    enum { None, CaptionCycle, NextCycle } afterCaption = None;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        long left = 0, top = 0, right = 0, bottom = 0;
        long long fills = 0;
        unsigned long ms = 0;
        double slept = 0;
        if (line.rfind("text ", 0) == 0) {
            trace.captions.push_back(line.substr(5));
            afterCaption = CaptionCycle;
        } else if (std::sscanf(line.c_str(), "pause %lu slept %lf", &ms, &slept) == 2) {
            trace.pausedMs += ms;
            trace.sleptMs += slept;
        } else if (std::sscanf(line.c_str(), "paint %ld %ld %ld %ld fills %lld", &left, &top, &right, &bottom,
                               &fills) == 5) {
            const bool whole = left == 0 && top == 0 && right == client.right && bottom == client.bottom;
            if (fills > 0) {
                ++trace.frames;
                trace.wholeFrames += whole ? 1 : 0;
            }
            if (afterCaption == NextCycle && fills > 0 && whole) {
                ++trace.captionsThenFrame;
            }
            afterCaption = afterCaption == CaptionCycle ? NextCycle : None;
        } else {
            fatal("unknown trace line: " + line);
        }
    }
    return trace;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all.append(all.empty() ? "\"" : ", \"").append(text).append("\"");
    }
    return all;
}

// Sends the command rather than posting it, so this returns once the viewer has handled it: a posted
// command and a later sent message are not handled in a fixed order.
void commandAndWait(HWND hwnd, std::int32_t number) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, WM_COMMAND, static_cast<WPARAM>(number), 0, SMTO_NORMAL, 180000,
                             &result)) {
        fatal("the viewer did not handle the command within 3 minutes");
    }
}

int demo(const std::string& exe, const std::string& workDir, const std::string& outDir) {
    std::vector<std::string> wanted;
    for (const OperationName& op : operations) {
        wanted.push_back(std::string("Demo ") + op.menuText);
    }
    wanted.push_back("Demo Finished!");

    const std::string tracePath = outDir + "\\trace.txt";
    SetEnvironmentVariableA("MORVANE_TRACE", tracePath.c_str());
    Viewer viewer = startViewer(exe, workDir);
    SetEnvironmentVariableA("MORVANE_TRACE", nullptr);
    HWND main = viewer.hwnd;
    RECT client{};
    GetClientRect(main, &client);

    std::size_t first = traceLines(tracePath).size();
    double start = nowSeconds();
    commandAndWait(main, cmd::Demo);
    double seconds = nowSeconds() - start;
    const DemoTrace empty = readDemoTrace(traceLines(tracePath), first, client);
    check(empty.captions == std::vector<std::string>{"Please Open A file first"} && empty.frames == 0,
          "with no file the demonstration says \"Please Open A file first\" and draws nothing (" +
              joined(empty.captions) + ")");
    check(empty.pausedMs == 1010 && seconds >= 1.0, "and pauses 1.01 s (" + std::to_string(empty.pausedMs) +
                                                        " ms asked, " + std::to_string(seconds) +
                                                        " s taken)");

    first = traceLines(tracePath).size();
    HWND dialog = openFileDialog(main);
    clickButton(dialog, IDOK);
    // The surface is open once its first frame is painted.
    if (!waitUntil([&] { return readDemoTrace(traceLines(tracePath), first, client).frames > 0; }, 60)) {
        fatal("no frame after File Open");
    }
    settle(main);
    const Image opened = captureClient(main);

    first = traceLines(tracePath).size();
    start = nowSeconds();
    commandAndWait(main, cmd::Demo);
    seconds = nowSeconds() - start;
    const DemoTrace run = readDemoTrace(traceLines(tracePath), first, client);
    check(run.captions == wanted, "the captions in order, \"Demo TranslationX\" to \"Demo Finished!\" (" +
                                      std::to_string(run.captions.size()) + " seen: " + joined(run.captions) +
                                      ")");
    check(run.frames == 81 && run.wholeFrames == 81, "81 frames, each painting the whole client area (" +
                                                         std::to_string(run.frames) + " frames, " +
                                                         std::to_string(run.wholeFrames) + " whole)");
    // The first frame after a caption is painted outside a paint request; a lost one leaves the
    // caption up for another frame.
    check(run.captionsThenFrame == 8, "each operation's caption is followed by its first frame (" +
                                          std::to_string(run.captionsThenFrame) + " of 8)");
    std::printf("demonstration %.3f s: pauses %.3f s asked, %.3f s slept\n", seconds, run.pausedMs / 1000.0,
                run.sleptMs / 1000.0);
    check(run.pausedMs == 20290, "the pauses add up to 20.29 s (" + std::to_string(run.pausedMs) + " ms)");
    check(run.sleptMs >= 0.99 * 20290 && seconds >= 20.0, "and the program waited them out");
    check(captureClient(main) == captionImage(client.right, client.bottom, "Demo Finished!"),
          "after the demonstration \"Demo Finished!\" stands alone on the window");
    InvalidateRect(main, nullptr, TRUE);
    settle(main);
    check(captureClient(main) == opened, "the next repaint shows the reset view");

    post(main, WM_CLOSE);
    check(waitForExit(viewer, 20) == 0, "the viewer ends with exit code 0");
    return failures() == 0 ? 0 : 1;
}

// ---- ending on a failure ----------------------------------------------------------------------

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<BoxSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->processId && IsWindowVisible(hwnd) && className(hwnd) == "#32770" &&
        windowText(hwnd) == mainTitle) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A message box (dialog class #32770) under the program's name that the process shows, or null.
HWND findMessageBox(DWORD processId) {
    BoxSearch search{processId, nullptr};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of a message box's static controls, the message among them.
std::string staticTexts(HWND box) {
    std::string texts;
    for (HWND control : children(box)) {
        if (className(control) == "Static" && !windowText(control).empty()) {
            texts += (texts.empty() ? "" : " | ") + windowText(control);
        }
    }
    return texts;
}

// The test build of the viewer fails every allocation once the driver says so; the program must
// then end on its own: a message box with the reason, and exit code 1, not std::terminate.
void failureCase(const std::string& exe, const std::string& workDir, bool insideFileOpen) {
    const std::string what = insideFileOpen ? "painting while File Open is open" : "painting";
    const std::string name = "morvane-fail-new-" + std::to_string(GetCurrentProcessId());
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name.c_str());
    auto* trigger =
        mapping ? static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)))
                : nullptr;
    if (trigger == nullptr) {
        fatal("cannot make the shared trigger");
    }
    *trigger = 0;
    SetEnvironmentVariableA("MORVANE_FAIL_NEW", name.c_str());
    Viewer viewer = startViewer(exe, workDir);
    SetEnvironmentVariableA("MORVANE_FAIL_NEW", nullptr);
    HWND main = viewer.hwnd;
    HWND dialog = openFileDialog(main);
    clickButton(dialog, IDOK);
    settle(main);
    check(extentOf(captureClient(main)).nonWhite > 10000, what + ": the surface is drawn before the failure");
    if (insideFileOpen) {
        dialog = openFileDialog(main);
    }
    InterlockedExchange(const_cast<LONG*>(trigger), 1);
    InvalidateRect(main, nullptr, TRUE);
    HWND box = nullptr;
    waitUntil([&] { return (box = findMessageBox(viewer.process.dwProcessId)) != nullptr; }, 30);
    check(box != nullptr, what + ": a message box under the program's name appears");
    if (box != nullptr) {
        const std::string text = staticTexts(box);
        // The solver's own message while it allocates its matrix, or the bad_alloc of any other
        // allocation on the way.
        const bool reason =
            text.find("Morvane has to end: memory alloc failure in createMat().") != std::string::npos ||
            text.find("Morvane has to end: out of memory.") != std::string::npos;
        check(reason, what + ": a message box under the program's name gives the reason (\"" + text + "\")");
        check(!IsWindow(main), what + ": the main window is gone");
        check(!insideFileOpen || !IsWindow(dialog), what + ": the dialog is gone");
        post(box, WM_COMMAND, IDOK);
    }
    const long code = waitForExit(viewer, 20);
    check(code == 1, what + ": then the program ends with exit code 1 (got " + std::to_string(code) + ")");
    UnmapViewOfFile(const_cast<LONG*>(trigger));
    CloseHandle(mapping);
}

int failure(const std::string& exe, const std::string& workDir) {
    failureCase(exe, workDir, false);
    failureCase(exe, workDir, true);
    return failures() == 0 ? 0 : 1;
}

// ---- storms -------------------------------------------------------------------------------------

// GDI objects the process holds, or 0 where the system does not say (Wine 8 does not).
DWORD gdiObjects(const Viewer& viewer) {
    return GetGuiResources(viewer.process.hProcess, GR_GDIOBJECTS);
}

// The process's private memory in megabytes. A GDI bitmap is memory of the process too, so this
// also shows what the GDI count would where it is not reported.
double privateMegabytes(const Viewer& viewer) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(viewer.process.hProcess, &counters, sizeof counters)) {
        return 0;
    }
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

bool alive(const Viewer& viewer) {
    DWORD code = 0;
    return GetExitCodeProcess(viewer.process.hProcess, &code) && code == STILL_ACTIVE;
}

// A square surface far larger than the sample, written into the working folder.
void writeLargeSurface(const std::string& path, int n) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fatal("cannot write " + path);
    }
    std::fprintf(file, "0.3 1 0.6\n%d %d\n", n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            std::fprintf(file, "%d%c", (i * 7 + j * 13) % 97 - 20, j + 1 < n ? ' ' : '\n');
        }
    }
    std::fclose(file);
}

// The viewer's GDI objects and memory as they stood after the first opening, against which each
// storm checks that the viewer is alive and steady.
class Steadiness {
public:
    explicit Steadiness(const Viewer& viewer)
        : viewer_(viewer), gdiStart_(gdiObjects(viewer)), memoryStart_(privateMegabytes(viewer)) {
        // Where the GDI count is not reported, the memory check stands in: a bitmap kept per paint
        // cycle grows the process by the frame's size each time.
        std::printf("after opening: %lu GDI objects%s, %.1f MB private memory\n",
                    static_cast<unsigned long>(gdiStart_), gdiStart_ == 0 ? " (not reported here)" : "",
                    memoryStart_);
    }

    void check(const std::string& when, double allowedMegabytes) const {
        e2e::check(alive(viewer_), "the viewer is alive " + when);
        const DWORD now = gdiObjects(viewer_);
        if (gdiStart_ != 0) {
            e2e::check(now <= gdiStart_ + 4, "GDI objects stay steady " + when + " (" +
                                                 std::to_string(gdiStart_) + " then " + std::to_string(now) +
                                                 ")");
        }
        const double memory = privateMegabytes(viewer_);
        e2e::check(memory <= memoryStart_ + allowedMegabytes, "memory stays steady " + when + " (" +
                                                                  std::to_string(memoryStart_) + " MB then " +
                                                                  std::to_string(memory) + " MB)");
    }

private:
    const Viewer& viewer_;
    DWORD gdiStart_;
    double memoryStart_;
};

// A thousand clicks of every operation, of Reset and of a command that is none, in batches between
// which the viewer must answer; then Reset draws the surface as opened.
void clickStorm(HWND main, const Image& opened, const Steadiness& steadiness) {
    constexpr int clicksPerOperation = 1000;
    constexpr int batch = 100;  // clicks posted between two checks that the viewer answers
    std::vector<std::int32_t> numbers;
    for (const OperationName& op : operations) {
        numbers.push_back(op.command);
    }
    numbers.push_back(cmd::Reset);
    numbers.push_back(12345);  // no operation
    const double start = nowSeconds();
    int clicks = 0;
    for (std::int32_t number : numbers) {
        command(main, number);
        for (int i = 0; i < clicksPerOperation; i += batch) {
            for (int k = 0; k < batch; ++k) {
                (k % 3 == 0) ? leftClick(main) : rightClick(main);
                ++clicks;
            }
            sync(main);  // fatal if the viewer stops answering
        }
    }
    settle(main);
    std::printf("%d clicks of %zu commands in %.1f s\n", clicks, numbers.size(), nowSeconds() - start);
    steadiness.check("after " + std::to_string(clicks) + " clicks", 16);
    command(main, cmd::Reset);
    settle(main);
    check(captureClient(main) == opened, "after the click storm Reset draws the surface as opened");
}

// Clicks made during the demonstration wait, and zoom (its last operation) once it has ended:
// a left and a right click together make the surface smaller.
void clicksDuringDemo(HWND main, const Image& opened, const Steadiness& steadiness) {
    command(main, cmd::Demo);
    for (int k = 0; k < 200; ++k) {
        (k % 2 == 0) ? leftClick(main) : rightClick(main);
    }
    sync(main);
    settle(main);
    steadiness.check("after the demonstration with 200 clicks", 16);
    const Extent shrunk = extentOf(captureClient(main));
    const Extent full = extentOf(opened);
    check(shrunk.right - shrunk.left < full.right - full.left,
          "the clicks made during the demonstration zoom out once it has ended");
}

// Each new client size makes the drawing's bitmap again: one kept per size would show here.
void resizeStorm(HWND main, const Steadiness& steadiness) {
    for (int i = 0; i < 40; ++i) {
        MoveWindow(main, 0, 0, i % 2 == 0 ? 900 : 750, i % 2 == 0 ? 760 : 750, TRUE);
        settle(main);
    }
    steadiness.check("after 40 resizes", 16);
    check(extentOf(captureClient(main)).nonWhite > 1000, "the picture is drawn after the resizes");
}

// The large surface opened four times, then the sample again, which draws as at first.
void repeatedOpenings(HWND main, const Image& opened, const Steadiness& steadiness) {
    const double openStart = nowSeconds();
    for (int i = 0; i < 4; ++i) {
        const Image large = openFile(main, "large.dat");
        check(extentOf(large).nonWhite > 10000,
              "the large surface is drawn, opening " + std::to_string(i + 1));
        // The 200 x 200 surface itself takes about 10 MB.
        steadiness.check("after opening the large file " + std::to_string(i + 1) + " times", 48);
    }
    std::printf("four openings of a 200 x 200 surface in %.1f s\n", nowSeconds() - openStart);
    check(openFile(main, "surf40.dat") == opened, "the sample opened again draws as at first");
    steadiness.check("after opening the sample again", 32);
}

// Thousands of clicks of every operation, clicks during the demonstration, and repeated opening of
// a large file: the viewer must keep answering, keep its GDI objects and its memory steady, draw
// what the same steps draw after a Reset, and end with exit code 0.
int storm(const std::string& exe, const std::string& workDir) {
    writeLargeSurface(workDir + "\\large.dat", 200);
    Viewer viewer = startViewer(exe, workDir);
    HWND main = viewer.hwnd;
    const Image opened = openFile(main, "surf40.dat");
    const Steadiness steadiness(viewer);
    clickStorm(main, opened, steadiness);
    clicksDuringDemo(main, opened, steadiness);
    resizeStorm(main, steadiness);
    repeatedOpenings(main, opened, steadiness);

    post(main, WM_CLOSE);
    check(waitForExit(viewer, 20) == 0, "after the storms the viewer ends with exit code 0");
    return failures() == 0 ? 0 : 1;
}

// Compares a captured client area with the same corner of a reference frame. A pixel that differs
// counts as an edge pixel when each picture's colour there occurs in the other within one pixel:
// the two agree on the triangles and differ only in which side of an edge the pixel went to.
int compareFrames(const std::string& capturePath, const std::string& referencePath, double minimumPercent,
                  bool edgesOnly) {
    const Image capture = loadBmp(capturePath);
    const Image reference = loadBmp(referencePath);
    if (reference.width < capture.width || reference.height < capture.height) {
        fatal("the reference is smaller than the capture");
    }
    auto around = [](const Image& image, int x, int y, std::uint32_t colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height &&
                    image.at(nx, ny) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    long differ = 0;
    long edge = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const std::uint32_t c = capture.at(x, y);
            const std::uint32_t r = reference.at(x, y);
            if (c != r) {
                ++differ;
                if (around(reference, x, y, c) && around(capture, x, y, r)) {
                    ++edge;
                }
            }
        }
    }
    const long total = static_cast<long>(capture.width) * capture.height;
    const double percent = 100.0 * static_cast<double>(total - differ) / static_cast<double>(total);
    std::printf("%.3f%% of %ld pixels equal; %ld differ, %ld of them on triangle edges\n", percent, total,
                differ, edge);
    const bool ok = percent >= minimumPercent && (!edgesOnly || edge == differ);
    return ok ? 0 : 1;
}

// Every pixel must be equal, except beside the fills listed in the file, one a line as
// "x0 y0 x1 y1 x2 y2 CORNERS": those with a corner (bit k of CORNERS for corner k) that the native
// build places within 1e-9 of a whole pixel, which this build's maths library may truncate to the
// next pixel. Moving a corner by a pixel changes only a sliver along its two edges, so a differing
// pixel is let through only within 1.5 pixels of an edge at such a corner; the fills that explain
// a difference are named.
int compareStrict(const std::string& capturePath, const std::string& referencePath,
                  const std::string& nearPath) {
    const Image capture = loadBmp(capturePath);
    const Image reference = loadBmp(referencePath);
    if (reference.width < capture.width || reference.height < capture.height) {
        fatal("the reference is smaller than the capture");
    }
    struct NearFill {
        long p[3][2];
        unsigned corners;
        long explained;
    };
    std::vector<NearFill> nearFills;
    FILE* in = std::fopen(nearPath.c_str(), "r");
    if (in == nullptr) {
        fatal("cannot read " + nearPath);
    }
    NearFill f{};
    while (std::fscanf(in, "%ld %ld %ld %ld %ld %ld %u", &f.p[0][0], &f.p[0][1], &f.p[1][0], &f.p[1][1],
                       &f.p[2][0], &f.p[2][1], &f.corners) == 7) {
        nearFills.push_back(f);
    }
    std::fclose(in);
    // Distance from (x, y) to the segment a-b, in pixels.
    auto distance = [](double x, double y, const long(&a)[2], const long(&b)[2]) {
        const double dx = static_cast<double>(b[0] - a[0]);
        const double dy = static_cast<double>(b[1] - a[1]);
        const double length2 = dx * dx + dy * dy;
        double t =
            length2 > 0
                ? ((x - static_cast<double>(a[0])) * dx + (y - static_cast<double>(a[1])) * dy) / length2
                : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = static_cast<double>(a[0]) + t * dx - x;
        const double ey = static_cast<double>(a[1]) + t * dy - y;
        return std::sqrt(ex * ex + ey * ey);
    };
    long differ = 0;
    long unexplained = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            if (capture.at(x, y) == reference.at(x, y)) {
                continue;
            }
            ++differ;
            bool explained = false;
            for (NearFill& n : nearFills) {
                for (int k = 0; k < 3; ++k) {
                    if (((n.corners >> k) & 1u) != 0 && (distance(x, y, n.p[k], n.p[(k + 1) % 3]) <= 1.5 ||
                                                         distance(x, y, n.p[k], n.p[(k + 2) % 3]) <= 1.5)) {
                        ++n.explained;
                        explained = true;
                        break;
                    }
                }
            }
            if (!explained && ++unexplained <= 10) {
                std::printf("pixel (%d,%d) differs: 0x%06x here, 0x%06x in the reference\n", x, y,
                            static_cast<unsigned>(capture.at(x, y)),
                            static_cast<unsigned>(reference.at(x, y)));
            }
        }
    }
    std::printf(
        "%ld pixels differ, %ld of them away from the %zu fills with a corner within 1e-9 of a whole "
        "pixel natively\n",
        differ, unexplained, nearFills.size());
    for (const NearFill& n : nearFills) {
        if (n.explained > 0) {
            std::printf("  accepted %ld pixels beside the fill (%ld,%ld) (%ld,%ld) (%ld,%ld)\n", n.explained,
                        n.p[0][0], n.p[0][1], n.p[1][0], n.p[1][1], n.p[2][0], n.p[2][1]);
        }
    }
    return unexplained == 0 ? 0 : 1;
}

// Prints where the main window's client area stands on the screen, for captures made from X.
int geometry() {
    HWND main = FindWindowA(mainTitle, mainTitle);
    if (main == nullptr) {
        fatal("no main window");
    }
    RECT client{};
    GetClientRect(main, &client);
    const POINT origin = clientOrigin(main);
    std::printf("%ld %ld %ld %ld\n", client.right, client.bottom, origin.x, origin.y);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "geometry") {
        return geometry();
    }
    if (args.size() == 3 && args[0] == "rasterize") {
        saveBmp(rasterizeSvg(args[1]), args[2]);
        return 0;
    }
    if (args.size() == 4 && args[0] == "compare-strict") {
        return compareStrict(args[1], args[2], args[3]);
    }
    if (args.size() == 5 && args[0] == "compare") {
        return compareFrames(args[1], args[2], std::atof(args[3].c_str()), args[4] == "edges");
    }
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: morvane-driver shell|picture|demo VIEWER.exe WORKDIR OUTDIR [OPERATION=N...]\n");
        return 2;
    }
    if (args[0] == "shell") {
        return shell(args[1], args[2], args[3]);
    }
    if (args[0] == "picture") {
        return picture(args[1], args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    }
    if (args[0] == "demo") {
        return demo(args[1], args[2], args[3]);
    }
    if (args[0] == "failure") {
        return failure(args[1], args[2]);
    }
    if (args[0] == "storm") {
        return storm(args[1], args[2]);
    }
    std::fprintf(stderr, "unknown scenario %s\n", args[0].c_str());
    return 2;
}

// The shell scenario: the window, its menu and dialogs, opening files by name, zoom clicks,
// resizing and the two ways to end the program.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/app/Driver.h"

namespace morvane::e2e {
namespace {

std::string editText(HWND dialog) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, IDC_FILENAME, text, sizeof text);
    return text;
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
                  std::string("Help text ") + std::to_string(i + 1) + ": \"" + text + "\"");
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

}  // namespace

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

}  // namespace morvane::e2e

#pragma once

// What the end-to-end driver's scenarios share: the viewer's names and texts, and the steps of
// File > Open. Each scenario is in a file of its own; main in Driver.cpp picks one.
#include <windows.h>

#include <string>
#include <vector>

#include "app/resource.h"
#include "scene/Commands.h"
#include "tests/app/ExeWindow.h"
#include "tests/app/WindowImages.h"

namespace morvane::e2e {

inline constexpr char mainTitle[] = "Morvane by Torlan";
inline const char* const helpTexts[10] = {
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

inline POINT clientOrigin(HWND hwnd) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return origin;
}

inline HWND openFileDialog(HWND main) {
    command(main, cmd::Open);
    return waitForDialog(main, "File Open");
}

inline void setEditText(HWND dialog, const std::string& text) {
    SetDlgItemTextA(dialog, IDC_FILENAME, text.c_str());
    sync(dialog);
}

inline void clickButton(HWND dialog, int id) {
    HWND buttonWindow = GetDlgItem(dialog, id);
    if (buttonWindow == nullptr) {
        fatal(std::string("no button ") + std::to_string(id));
    }
    post(buttonWindow, BM_CLICK);
    if (!waitDialogGone(dialog)) {
        fatal("the dialog did not close");
    }
}

// Opens the named file through File > Open and waits for the new picture.
inline Image openFile(HWND main, const std::string& name) {
    HWND dialog = openFileDialog(main);
    setEditText(dialog, name);
    clickButton(dialog, IDOK);
    settle(main);
    return captureClient(main);
}

// The scenarios, each the exit code of the driver: 0 when every check passed.
// The menu and the dialog templates, read from the .exe as data (ShellResources.cpp).
void checkResources(const std::string& exe);
int shell(const std::string& exe, const std::string& workDir, const std::string& outDir);
int demo(const std::string& exe, const std::string& workDir, const std::string& outDir);
int failure(const std::string& exe, const std::string& workDir);
int storm(const std::string& exe, const std::string& workDir);
int compareFrames(const std::string& capturePath, const std::string& referencePath, double minimumPercent,
                  bool edgesOnly);
int compareStrict(const std::string& capturePath, const std::string& referencePath,
                  const std::string& nearPath);

}  // namespace morvane::e2e

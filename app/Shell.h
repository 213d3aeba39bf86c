#pragma once

#include <windows.h>

#include <memory>

#include "platform/win32/Win32Window.h"
#include "scene/Scene.h"

namespace morvane {

// The program-wide state of the Windows shell: one main window, its Scene, and the file name the
// File Open dialog keeps from one opening to the next.
extern std::unique_ptr<Scene> mainScene;
extern platform::Window mainWindow;
// At most 255 characters and the terminating zero.
extern char fileNameBuffer[256];

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK fileOpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK infoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace morvane

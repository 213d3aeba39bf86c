#include "app/Shell.h"
#include "app/resource.h"

namespace morvane {

char fileNameBuffer[256] = "surf40.dat";

INT_PTR CALLBACK fileOpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextA(dialog, IDC_FILENAME, fileNameBuffer);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    EndDialog(dialog, 0);
                    break;
                case IDCANCEL:
                    EndDialog(dialog, 1);
                    break;
                case IDC_FILENAME:
                    // The box notifies on every change, so the buffer always holds what it shows;
                    // a longer text is cut after its 255th character.
                    GetDlgItemTextA(dialog, IDC_FILENAME, fileNameBuffer, sizeof fileNameBuffer);
                    break;
                default:
                    break;
            }
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK infoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            // Escape and the caption's close box (command 2) close the page as OK does.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace morvane

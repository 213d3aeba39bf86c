#include "app/Failure.h"
#include "app/Shell.h"
#include "app/resource.h"

namespace morvane {

char fileNameBuffer[256] = "surf40.dat";

namespace {

INT_PTR fileOpenMessage(HWND dialog, UINT message, WPARAM wParam) {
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

INT_PTR infoMessage(HWND dialog, UINT message, WPARAM wParam) {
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

// After a failure, here or in the main window, the dialog ends at once as if cancelled (-1), and
// the system's dialog processing handles what remains.
template <class Body>
INT_PTR guardedDialog(HWND dialog, Body body) {
    const INT_PTR result = failed() ? FALSE : guarded(INT_PTR{TRUE}, body);
    if (failed()) {
        EndDialog(dialog, -1);
    }
    return result;
}

}  // namespace

INT_PTR CALLBACK fileOpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    return guardedDialog(dialog, [&] { return fileOpenMessage(dialog, message, wParam); });
}

INT_PTR CALLBACK infoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    return guardedDialog(dialog, [&] { return infoMessage(dialog, message, wParam); });
}

}  // namespace morvane

/*
 * Drives a viewer in another process from outside, using window messages, and reads dialog
 * templates out of a module's resources. startViewer launches the process, polls for its main
 * window and hands it over once it is painted; scenarios then post input, call sync or settle to
 * let it take effect, and finish with waitForExit. Posting returns at once, so nothing may be read
 * from a window until one of those waits has passed. Waits are bounded: most end the run through
 * fatal on a timeout, while check only adds to a shared failure count that the exit code is later
 * taken from.
 */
#include "tests/app/ExeWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvane::e2e {

namespace {
int failureCount = 0;
// Used both as class name and as title when startViewer looks for the main window.
constexpr char mainClass[] = "Morvane by Torlan";
// Limit for one reply, not for a whole wait; the text of the fatal message in sync says a minute
// and has to change with it.
constexpr UINT syncTimeoutMs = 60000;
}  // namespace

// Flushed line by line, so the results so far are visible even if the run stops abruptly
// afterwards.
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

// Leaves through std::exit, so destructors of the callers' locals do not run; whatever must be
// undone has to be done before the call.
void fatal(const std::string& what) {
    std::printf("FAIL: %s (cannot go on)\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

double nowSeconds() {
    // The counter's frequency is fixed while the system runs, so it is asked for once, on the
    // first call.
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
    // The quotes keep a path with spaces together as one argument. CreateProcessA takes a
    // non-const buffer, hence a string of our own and data().
    std::string commandLine = "\"" + exe + "\"";
    // The null environment lets the viewer inherit the driver's, which is how failureCase passes
    // MORVANE_FAIL_NEW to it.
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDirectory.c_str(), &startup, &viewer.process)) {
        fatal("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    }
    // CreateProcessA returns before the new program has made its window, so the window is polled
    // for until it exists and is visible.
    const bool found = waitUntil(
        [&] {
            viewer.hwnd = FindWindowA(mainClass, mainClass);
            return viewer.hwnd != nullptr && IsWindowVisible(viewer.hwnd);
        },
        60);
    if (!found) {
        // fatal does not return, so the process has to be ended first or it would outlive the
        // driver.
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
        // TerminateProcess only starts the ending; this gives the process up to 5 s to be really
        // gone.
        WaitForSingleObject(viewer.process.hProcess, 5000);
        return -1;
    }
    GetExitCodeProcess(viewer.process.hProcess, &code);
    CloseHandle(viewer.process.hProcess);
    CloseHandle(viewer.process.hThread);
    // Clears the closed handles so that the Viewer no longer carries stale values.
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
    // With a null rectangle GetUpdateRect only tells whether an update region exists, and FALSE
    // keeps it from erasing the background.
    if (!waitUntil([&] { return !GetUpdateRect(hwnd, nullptr, FALSE); }, 30)) {
        fatal("the viewer did not repaint within 30 s");
    }
    sync(hwnd);  // BeginPaint empties the update region; this returns once the paint is done
}

// Does not wait for the receiver, so a command that opens a modal dialog cannot block the driver.
// Failure means the message was not queued, and later waits would be meaningless.
void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PostMessageA(hwnd, message, wParam, lParam)) {
        fatal("PostMessage failed");
    }
}

void command(HWND hwnd, std::int32_t number) {
    // A zero high word and a zero lParam are what a menu choice sends, as opposed to a control or
    // an accelerator.
    post(hwnd, WM_COMMAND, static_cast<WPARAM>(number), 0);
}

// The point is in client coordinates and travels in the message, so the real cursor does not
// matter. The button flag is set on the press and already clear on the release, as with a real
// mouse.
void rightClick(HWND hwnd) {
    post(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 300));
    post(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(300, 300));
}

void leftClick(HWND hwnd) {
    post(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
    post(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
}

HWND findDialog(HWND owner, const char* caption) {
    // #32770 is the system's class for dialogs. FindWindowA gives one match only, and the owner is
    // tested afterwards.
    HWND dialog = FindWindowA("#32770", caption);
    if (dialog != nullptr && GetWindow(dialog, GW_OWNER) == owner && IsWindowVisible(dialog)) {
        return dialog;
    }
    return nullptr;
}

HWND waitForDialog(HWND owner, const char* caption) {
    HWND dialog = nullptr;
    // The predicate stores what it finds, so a null dialog afterwards means the time ran out and
    // waitUntil's own result is not needed.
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
    // At most 1023 characters and the terminator fit; if no reply comes, the zeroed buffer gives
    // an empty string.
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                        syncTimeoutMs, nullptr);
    return buffer;
}

std::string className(HWND hwnd) {
    char buffer[256] = {};
    GetClassNameA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// Direct children only, in Z order from the top.
std::vector<HWND> children(HWND parent) {
    std::vector<HWND> list;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        list.push_back(child);
    }
    return list;
}

HWND focusOf(HWND hwnd) {
    // GetFocus knows only the calling thread's queue, so the window's own thread is asked. Null
    // means either no focus there or a failed query.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

namespace {

// Reads the template's variable-length fields: WORDs, aligned as the resource compiler lays them out.
struct TemplateReader {
    // Borrowed, not owned: the module must stay loaded while the reader is used. The position
    // counts bytes from here.
    const unsigned char* base;
    std::size_t size;
    std::size_t at = 0;

    WORD word() {
        if (at + 2 > size) {
            fatal("dialog template ends early");
        }
        WORD w;
        // Copied rather than cast, so the position need not be aligned for a WORD.
        std::memcpy(&w, base + at, 2);
        at += 2;
        return w;
    }
    DWORD dword() {
        // Two statements, because the operands of | have no fixed order of evaluation. The low
        // word comes first: 0x0001 then 0xFFFF give 0xFFFF0001.
        const WORD low = word();
        const WORD high = word();
        return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
    }
    short signedWord() { return static_cast<short>(word()); }
    // Consumes the terminating zero too. Characters outside ASCII become '?'.
    std::string string() {
        std::string text;
        for (WORD c = word(); c != 0; c = word()) {
            text.push_back(c < 128 ? static_cast<char>(c) : '?');
        }
        return text;
    }
    // A name or an ordinal: 0 (none), 0xFFFF then an ordinal, or a string.
    std::string nameOrOrdinal(WORD* ordinal) {
        // The ordinal is written only in the 0xFFFF form, so callers set it to 0 beforehand.
        const WORD first = word();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            *ordinal = word();
            return {};
        }
        // This word was the string's first character, so step back and read it again.
        at -= 2;
        return string();
    }
    // Rounds up to a multiple of 4: the 18 bytes of fixed header fields would give 20, and 20
    // stays 20.
    void alignDword() { at = (at + 3) & ~static_cast<std::size_t>(3); }
};

}  // namespace

DialogTemplate loadDialogTemplate(HMODULE module, int id) {
    DialogTemplate result;
    // The id is a number carried in a pointer, not text. The cast makes RT_DIALOG fit the A
    // function whether or not UNICODE is defined.
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (resource == nullptr) {
        return result;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    TemplateReader r{static_cast<const unsigned char*>(LockResource(loaded)),
                     SizeofResource(module, resource)};
    result.found = true;
    const DWORD first = r.dword();
    // An extended template begins with version 1 and signature 0xFFFF, and its fields are laid out
    // differently. It counts as found, with the other fields left at their defaults.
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
    // Both are read only to move past them; the caption cannot be located otherwise.
    r.nameOrOrdinal(&ordinal);  // menu
    r.nameOrOrdinal(&ordinal);  // class
    result.caption = r.string();
    // The font fields exist only with this style bit; reading them without it would eat into the
    // first control.
    if (result.style & DS_SETFONT) {
        result.pointSize = r.word();
        result.font = r.string();
    }
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary, whatever length the preceding strings had.
        r.alignDword();
        DialogItem item;
        item.style = r.dword();
        item.exStyle = r.dword();
        item.x = r.signedWord();
        item.y = r.signedWord();
        item.cx = r.signedWord();
        item.cy = r.signedWord();
        item.id = r.word();
        // Predefined classes are stored as ordinals; a class given by name leaves classAtom at 0.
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

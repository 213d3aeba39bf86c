// The shell scenario's resources: the menu and the dialog templates as the .exe holds them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/Driver.h"

namespace morvane::e2e {
namespace {

// ---- resources, read from the .exe itself -------------------------------------------------------

struct MenuEntry {
    int depth;         // 0: pop-up on the bar, 1: item of the pop-up above
    // Not owned: points to a literal in the expected table or into the strings that readMenu
    // fills.
    const char* text;  // null: separator
    // 0 for a pop-up, which has a submenu instead of a command number.
    UINT id;
};

// Listed depth first, each pop-up directly before its items, since checkMenu compares by position.
// The numbers are written out, so a command renumbered in the .exe fails here.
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

// Walks the menu depth first and returns it flat, in the order of expectedMenu. The caller must
// keep texts alive and unchanged as long as it uses the entries.
std::vector<MenuEntry> readMenu(HMENU bar, std::vector<std::string>& texts) {
    std::vector<MenuEntry> entries;
    texts.clear();
    // Growing the vector would move the strings, and a short string keeps its characters inside
    // the object, so the pointers would dangle. The 23 expected entries fit in 64.
    texts.reserve(64);  // the entries point into it
    // A lambda cannot call itself by name when its type is deduced, so it receives itself as the
    // first argument.
    auto readLevel = [&](auto& self, HMENU menu, int depth) -> void {
        // A failed count is -1, which makes the loop run zero times.
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            // Rebuilt for each item, because the call overwrites cch with the length of the text
            // it found.
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
            info.dwTypeData = text;
            info.cch = sizeof text;
            // TRUE makes i a position; by command number, separators and pop-ups could not be told
            // apart.
            if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) {
                check(false, "GetMenuItemInfo on item " + std::to_string(i));
                // The item is left out of the result, so later entries move up by one and are
                // compared with the wrong rows.
                continue;
            }
            const bool separator = (info.fType & MFT_SEPARATOR) != 0;
            if (!separator) {
                // MFS_ENABLED is zero, so equality also rules out every other state bit, such as
                // checked, grayed or default.
                check(info.fState == MFS_ENABLED, std::string("\"") + text + "\" is enabled and unchecked");
                check(std::strchr(text, '&') == nullptr, std::string("\"") + text + "\" has no mnemonic");
            }
            // Separators add an empty string too, though their entry holds null; null is what
            // tells them apart in checkMenu.
            texts.emplace_back(text);
            entries.push_back(
                {depth, separator ? nullptr : texts.back().c_str(), info.hSubMenu ? 0 : info.wID});
            if (info.hSubMenu != nullptr) {
                // The pop-up's own entry is already in the list, so its items follow it at depth +
                // 1: File at 0, then Open at 1.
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
        // A failed check and not fatal, so the dialog templates are still examined.
        check(false, "menu resource 101 exists");
        return;
    }
    std::vector<std::string> texts;
    const std::vector<MenuEntry> got = readMenu(bar, texts);
    const std::size_t expectedCount = sizeof expectedMenu / sizeof expectedMenu[0];
    check(got.size() == expectedCount,
          std::string("menu 101 has ") + std::to_string(expectedCount) + " entries, pop-ups included");
    // Stops at the shorter list: a wrong count is reported above and the entries both lists have
    // are still compared.
    for (std::size_t i = 0; i < got.size() && i < expectedCount; ++i) {
        const MenuEntry& e = expectedMenu[i];
        const MenuEntry& g = got[i];
        const std::string name = e.text ? e.text : "separator";
        // A separator matches only a separator; strcmp is reached only when both texts are
        // present.
        const bool textOk = (e.text == nullptr) ? (g.text == nullptr)
                                                : (g.text != nullptr && std::strcmp(g.text, e.text) == 0);
        // The number is named only when there is one, as in "menu entry 1: Open = 40001".
        check(g.depth == e.depth && textOk && g.id == e.id,
              "menu entry " + std::to_string(i) + ": " + name + (e.id ? " = " + std::to_string(e.id) : ""));
    }
    // A loaded menu that no window owns must be destroyed by its loader; this takes the pop-ups
    // with it.
    DestroyMenu(bar);
}

// One control as checkTemplate expects it, at the same place in the list as in the template. There
// is no extended style here because it must be 0 for each control.
struct ExpectedItem {
    WORD classAtom;  // 0x80 button, 0x81 edit, 0x82 static
    DWORD style;
    WORD id;
    // Borrowed: the string must last until checkTemplate returns.
    const char* text;
    // In dialog units, which scale with the dialog's font, not in pixels.
    int x, y, cx, cy;
};

// Styles are compared for equality, so these two bits must be part of each control's expected
// value.
constexpr DWORD child = WS_CHILD | WS_VISIBLE;

// DS_SETFONT also decides whether the loader reads a font at all; without it the font check fails
// along with this one.
constexpr DWORD dialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;

// Comes to 0x50010001: child and visible give 0x50000000, the tab stop 0x00010000 and the default
// button 1.
constexpr DWORD defButton = child | WS_TABSTOP | BS_DEFPUSHBUTTON;

// BS_PUSHBUTTON is 0, so this differs from defButton in the lowest bit only.
constexpr DWORD button = child | WS_TABSTOP | BS_PUSHBUTTON;

// Comes to 0x50810080; ES_LEFT is 0 and adds nothing.
constexpr DWORD edit = child | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;

constexpr DWORD label = child | WS_GROUP | SS_LEFT;

constexpr DWORD groupBox = child | BS_GROUPBOX;

// The id -1 as a WORD holds it, the usual one for controls that the program never addresses.
constexpr WORD none = 0xFFFF;

// Compares one template field by field through check, so a single run reports all the differences
// instead of the first.
void checkTemplate(HMODULE module, int id, const char* caption, int cx, int cy,
                   const std::vector<ExpectedItem>& expected) {
    const DialogTemplate t = loadDialogTemplate(module, id);
    const std::string name = "dialog " + std::to_string(id);
    check(t.found && !t.extended, name + " is a plain dialog template");
    // In both cases the loader left the fields at their defaults, and comparing them would only
    // add misleading failures.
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
        // Holds eight hex digits and the terminator. The style found is printed, not the expected
        // one, so a failure line shows what the .exe contains.
        char style[16];
        std::snprintf(style, sizeof style, "%08lx", static_cast<unsigned long>(g.style));
        // All fields are joined in one check, so a failure names the control but of its fields
        // shows only the style.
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
    // The rows follow the template's order, not the screen's: the label at y 101 comes before the
    // one at y 80. The texts come from helpTexts in Driver.h.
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
    // The notice's wording is taken from the template itself, so comparing it below holds by
    // construction; what is tested is its place, size and style. With other than two controls it
    // stays empty, and both the count check and the last check fail.
    const std::string notice = about.items.size() == 2 ? about.items[1].text : "";
    // notice must outlive this call, as the expected row holds only a pointer into it.
    checkTemplate(module, IDD_ABOUT, "About Morvane", 162, 79,
                  {
                      {0x80, defButton, IDOK, "OK", 46, 44, 50, 14},
                      {0x82, label, none, notice.c_str(), 27, 19, 116, 18},
                  });
    check(!notice.empty(), "the About notice is not empty");
}

}  // namespace

// The menu and the dialog templates, read from the .exe as data.
void checkResources(const std::string& exe) {
    // Mapped as data: no code of the viewer runs and its imports are not resolved, but its
    // resources can be read.
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        fatal("cannot read the resources of " + exe);
    }
    checkMenu(module);
    checkTemplates(module);
    // Only after both checks, since templates are read straight from the mapped file; what they
    // return are copies.
    FreeLibrary(module);
}

}  // namespace morvane::e2e

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvane {

// Menu command numbers; the Scene also uses them as operation codes.
namespace cmd {
constexpr std::int32_t noOperation = 0;
constexpr std::int32_t Open = 40001;
constexpr std::int32_t Exit = 40003;
constexpr std::int32_t TranslationX = 501;
constexpr std::int32_t TranslationY = 502;
constexpr std::int32_t TranslationZ = 40024;
constexpr std::int32_t RotateObserverAzimuth = 40015;
constexpr std::int32_t RotateObserverElevation = 40017;
constexpr std::int32_t RotateLightAzimuth = 40018;
constexpr std::int32_t RotateLightElevation = 40019;
constexpr std::int32_t Zoom = 40020;
constexpr std::int32_t Contents = 40021;
constexpr std::int32_t About = 40022;
constexpr std::int32_t Reset = 40023;
constexpr std::int32_t Demo = 40026;
}  // namespace cmd

// One item of the menu bar: the pop-up it is in, its text (for an operation also its name for
// --step), its command number, whether a separator stands above it, and whether it is one of the
// operations a click steps.
struct MenuCommand {
    const char* menu;
    const char* text;
    std::int32_t number;
    bool separatorBefore;
    bool operation;
};

// The one table of the commands, in the menu bar's order: the Win32 resources, the page's menus and
// the tool's --step names are tested against it.
inline constexpr MenuCommand menuCommands[] = {
    {"File", "Open", cmd::Open, false, false},
    {"File", "Exit", cmd::Exit, true, false},
    {"Operations", "TranslationX", cmd::TranslationX, false, true},
    {"Operations", "TranslationY", cmd::TranslationY, false, true},
    {"Operations", "TranslationZ", cmd::TranslationZ, false, true},
    {"Operations", "RotateObserverAzimuth", cmd::RotateObserverAzimuth, true, true},
    {"Operations", "RotateObserverElevation", cmd::RotateObserverElevation, false, true},
    {"Operations", "RotateLightAzimuth", cmd::RotateLightAzimuth, true, true},
    {"Operations", "RotateLightElevation", cmd::RotateLightElevation, false, true},
    {"Operations", "Zoom", cmd::Zoom, true, true},
    {"Operations", "Reset", cmd::Reset, true, false},
    {"Additional", "Demo", cmd::Demo, false, false},
    {"Help", "Contents", cmd::Contents, false, false},
    {"Help", "About", cmd::About, false, false},
};

// The operations a click steps, in menu order: their menu text and command number.
struct OperationName {
    const char* menuText;
    std::int32_t command;
};

constexpr std::size_t operationCount() {
    std::size_t count = 0;
    for (const MenuCommand& c : menuCommands) {
        count += c.operation ? 1 : 0;
    }
    return count;
}

inline constexpr std::array<OperationName, operationCount()> operations = [] {
    std::array<OperationName, operationCount()> list{};
    std::size_t next = 0;
    for (const MenuCommand& c : menuCommands) {
        if (c.operation) {
            list[next++] = OperationName{c.text, c.number};
        }
    }
    return list;
}();

static_assert(operations.size() == 8);

}  // namespace morvane

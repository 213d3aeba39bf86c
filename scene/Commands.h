#pragma once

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

// The eight operations, in menu order: their menu text and command number.
struct OperationName {
    const char* menuText;
    std::int32_t command;
};

inline constexpr OperationName operations[8] = {
    {"TranslationX", cmd::TranslationX},
    {"TranslationY", cmd::TranslationY},
    {"TranslationZ", cmd::TranslationZ},
    {"RotateObserverAzimuth", cmd::RotateObserverAzimuth},
    {"RotateObserverElevation", cmd::RotateObserverElevation},
    {"RotateLightAzimuth", cmd::RotateLightAzimuth},
    {"RotateLightElevation", cmd::RotateLightElevation},
    {"Zoom", cmd::Zoom},
};

}  // namespace morvane

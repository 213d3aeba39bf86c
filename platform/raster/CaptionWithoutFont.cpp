#include "platform/raster/Caption.h"

namespace morvane::platform {

// Builds without FreeType (the 32-bit Windows one, whose viewer writes captions through GDI)
// record captions but cannot draw them.
bool drawCaption(Window&, std::int32_t, std::int32_t, std::string_view, Colour, std::string& problem) {
    problem = "this build draws no captions: it has no FreeType";
    return false;
}

bool drawScaledText(Window&, double, double, std::string_view, double, Colour, std::string& problem) {
    problem = "this build draws no captions: it has no FreeType";
    return false;
}

}  // namespace morvane::platform

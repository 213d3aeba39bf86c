#include "platform/raster/RasterWindow.h"

namespace morvane::platform {

// A frame in memory has nobody watching it: there is nothing to wait for, but a watcher (an
// animation being recorded) learns how long the frame stays. Its own file: the web back end,
// which shares the rest of this back end, waits instead (platform/web/).
void pause(Window& window, std::uint32_t milliseconds) {
    if (window.onPause) {
        window.onPause(window, milliseconds);
    }
}

}  // namespace morvane::platform

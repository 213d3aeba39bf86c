#pragma once

// What the paint tests share: the names of the recorded events, and the fills the definition of
// painting one triangle gives for a whole frame.
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/support/SceneFixtures.h"

namespace morvane {

using platform::Event;
using platform::WindowPoint;
using test::same;
using Kind = Event::Kind;

// The fills drawTriangle, the definition of painting one triangle, gives for the triangles as
// stored, in paint order (column by column, each column row by row): what the frame's bulk fills
// must equal.
inline std::vector<Event> fillsOfTheDefinition(const Scene& scene) {
    const Surface& s = *scene.surface;
    platform::Window window;
    platform::DrawContext& context = platform::beginPaint(window);
    for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            scene.drawTriangle(context, s.triangleGrid()[r][c]);
        }
    }
    platform::endPaint(window, context);
    return window.paintCycles().at(0).fills;
}

}  // namespace morvane

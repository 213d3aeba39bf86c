#include <cstring>
#include <string>

#include "scene/Scene.h"

namespace morvane {

namespace {

constexpr std::uint32_t timeUnit = 50;                // ms
constexpr std::uint32_t captionWait = 30 * timeUnit;  // before an operation's first step
constexpr std::uint32_t frameWait = 2 * timeUnit;     // after each frame
constexpr std::uint32_t messageWait = 10;             // at the end of every caption
constexpr std::uint32_t noSurfaceWait = 1000;         // after "Please Open A file first"
constexpr std::uint32_t finishedWait = 200;           // after "Demo Finished!"
constexpr int framesPerDirection = 5;
constexpr platform::Colour captionColour = 0x00FF0000;  // pure blue, 0x00BBGGRR
constexpr std::int32_t captionX = 250;
constexpr std::int32_t captionY = 200;

}  // namespace

void Scene::demo(platform::Window& window) {
    if (!surface) {
        platform::invalidate(window);
        showMessage(window, "Please Open A file first");
        platform::pause(window, noSurfaceWait);
        return;
    }
    reset();
    paint(window);
    platform::invalidate(window);
    for (const OperationName& op : operations) {
        const std::string caption = std::string("Demo ") + op.menuText;
        showMessage(window, caption.c_str());
        demoOperation(op.command, window);
    }
    showMessage(window, "Demo Finished!");
    platform::pause(window, finishedWait);
    reset();
}

void Scene::demoOperation(std::int32_t number, platform::Window& window) {
    operation = number;
    platform::pause(window, captionWait);
    // Five frames forward from the default view, then five backward from it; no reset after.
    for (const StepKind kind : {DemoStepUp, DemoStepDown}) {
        reset();
        for (int i = 0; i < framesPerDirection; ++i) {
            step(kind);
            paint(window);
            platform::invalidate(window);
            platform::pause(window, frameWait);
        }
    }
}

void Scene::showMessage(platform::Window& window, const char* text) {
    platform::DrawContext& context = platform::beginPaint(window);
    platform::drawText(context, captionX, captionY, std::string_view(text, std::strlen(text)), captionColour);
    platform::endPaint(window, context);
    platform::pause(window, messageWait);
}

}  // namespace morvane

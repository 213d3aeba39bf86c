#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Platform.h"

// The recording back end: the whole seam of Platform.h, with nothing drawn. Every call through it
// (invalidate, the paint cycles, each fill, bulk fills as one fill each, texts, pauses) is kept in
// order as an Event, so that tests can read what a frame or the demonstration did. Pauses advance
// a virtual clock instead of sleeping.
//
// It also checks the seam's contract: drawing outside a paint cycle, a cycle begun inside another,
// or an endPaint without its beginPaint is a fault in the calling code, never a failure a user can
// meet (those are morvane::Error), so it throws std::logic_error, the project's type for a broken
// contract, where the fault happens.
namespace morvane::platform {

// The only font the viewer writes with.
enum class Font { SystemFixed };

// Declared before Event, whose defaulted == compares its corners with it.
inline bool operator==(WindowPoint a, WindowPoint b) {
    return a.x == b.x && a.y == b.y;
}

struct Event {
    enum class Kind { Invalidate, BeginPaint, EndPaint, Fill, Text, Pause };

    Kind kind = Kind::Invalidate;
    bool erased = false;             // BeginPaint: an invalidated area was cleared to white first
    WindowPoint corners[3] = {};     // Fill
    Colour colour = 0;               // Fill, Text
    WindowPoint position = {};       // Text: its top-left corner
    std::string text = {};           // Text
    Font font = Font::SystemFixed;   // Text
    std::uint32_t milliseconds = 0;  // Pause

    bool operator==(const Event&) const = default;
};

// One line per event, e.g. "fill (1,2) (3,4) (5,6) 0x0000ff00"; also how GoogleTest prints events.
std::ostream& operator<<(std::ostream& out, const Event& event);

// Everything that happened between one beginPaint and its endPaint.
struct PaintCycle {
    bool erased = false;
    std::vector<Event> fills;
    std::vector<Event> texts;
};

struct Window;

// Handed out by beginPaint; drawing through it outside its cycle breaks the contract and throws.
struct DrawContext {
    Window* window = nullptr;
    bool open = false;
    std::vector<Fill> pending;  // reserved by reserveFills, recorded by drawFills
};

struct Window {
    std::vector<Event> events;
    bool invalidated = false;  // marked for repaint with erase, not yet painted
    std::uint64_t clock = 0;   // virtual milliseconds, advanced only by pause
    DrawContext context{this, false, {}};
    // Called after each event is recorded, so a test can look at the Scene at that moment.
    std::function<void(const Event&)> onEvent;

    Window() = default;
    Window(const Window&) = delete;  // the context points back at its window
    Window& operator=(const Window&) = delete;

    void record(Event event);
    void clearLog();  // forgets the events; the clock and the invalidated state stay

    std::size_t count(Event::Kind kind) const;
    std::vector<PaintCycle> paintCycles() const;
    // Cycles that filled at least one triangle.
    std::vector<PaintCycle> frames() const;
    std::vector<std::string> captions() const;
    std::uint64_t pausedMilliseconds() const;  // the sum of the recorded pauses
};

}  // namespace morvane::platform

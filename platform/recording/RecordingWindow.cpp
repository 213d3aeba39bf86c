/*
 * Keeps a window's whole history as one ordered list of events and draws nothing. The seam
 * functions at the end check that the call is allowed, update the window's state and then append
 * an event through record, which also tells the listener. The query methods hold no state of their
 * own: each walks the list again, so its answer covers only what happened since the last clearLog.
 */
#include "platform/recording/RecordingWindow.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace morvane::platform {

namespace {

// The one way a misuse of the seam is reported (see RecordingWindow.h).
[[noreturn]] void contractBroken(const std::string& what) {
    throw std::logic_error(what);
}

// Returns the context it was given, so a caller can check it and reach its window in one
// expression. A context with no window is refused like a closed one, which keeps the later
// dereference valid.
DrawContext& openContext(DrawContext& context, const char* what) {
    if (context.window == nullptr || !context.open) {
        contractBroken(std::string(what) + " outside a paint cycle");
    }
    return context;
}

std::ostream& operator<<(std::ostream& out, WindowPoint p) {
    return out << '(' << p.x << ',' << p.y << ')';
}

std::string hex(Colour colour) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(colour));
    return buffer;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Event& e) {
    switch (e.kind) {
        case Event::Kind::Invalidate:
            return out << "invalidate";
        case Event::Kind::BeginPaint:
            return out << (e.erased ? "begin paint, erased" : "begin paint");
        case Event::Kind::EndPaint:
            return out << "end paint";
        case Event::Kind::Fill:
            return out << "fill " << e.corners[0] << ' ' << e.corners[1] << ' ' << e.corners[2] << ' '
                       << hex(e.colour);
        case Event::Kind::Text:
            return out << "text " << e.position << ' ' << hex(e.colour) << " system-fixed \"" << e.text
                       << '"';
        case Event::Kind::Pause:
            return out << "pause " << e.milliseconds << " ms";
    }
    return out << "unknown event";
}

// The event is stored before the listener runs, so the listener finds it in events. Its reference
// points into that vector and lasts only until the next record or clearLog.
void Window::record(Event event) {
    events.push_back(std::move(event));
    if (onEvent) {
        onEvent(events.back());
    }
}

void Window::clearLog() {
    events.clear();
}

std::size_t Window::count(Event::Kind kind) const {
    std::size_t n = 0;
    for (const Event& e : events) {
        n += e.kind == kind ? 1 : 0;
    }
    return n;
}

// A fill or text belongs to the latest BeginPaint before it; EndPaint is not looked at, so a cycle
// still open is returned too. Fills and texts with no BeginPaint before them, as after a clearLog
// in mid-cycle, are left out.
std::vector<PaintCycle> Window::paintCycles() const {
    std::vector<PaintCycle> cycles;
    for (const Event& e : events) {
        if (e.kind == Event::Kind::BeginPaint) {
            cycles.push_back(PaintCycle{e.erased, {}, {}});
        } else if (e.kind == Event::Kind::Fill && !cycles.empty()) {
            cycles.back().fills.push_back(e);
        } else if (e.kind == Event::Kind::Text && !cycles.empty()) {
            cycles.back().texts.push_back(e);
        }
    }
    return cycles;
}

std::vector<PaintCycle> Window::frames() const {
    std::vector<PaintCycle> result;
    for (PaintCycle& cycle : paintCycles()) {
        if (!cycle.fills.empty()) {
            result.push_back(std::move(cycle));
        }
    }
    return result;
}

std::vector<std::string> Window::captions() const {
    std::vector<std::string> result;
    for (const Event& e : events) {
        if (e.kind == Event::Kind::Text) {
            result.push_back(e.text);
        }
    }
    return result;
}

// Summed in 64 bits, as many 32-bit pauses can exceed 32. After clearLog this starts again from 0
// while clock keeps its value.
std::uint64_t Window::pausedMilliseconds() const {
    std::uint64_t total = 0;
    for (const Event& e : events) {
        total += e.kind == Event::Kind::Pause ? e.milliseconds : 0;
    }
    return total;
}

// The seam.

void invalidate(Window& window) {
    window.invalidated = true;
    window.record(Event{.kind = Event::Kind::Invalidate});
}

DrawContext& beginPaint(Window& window) {
    if (window.context.open) {
        contractBroken("beginPaint inside a paint cycle");
    }
    // As with a real window: the marked area is erased and the window no longer awaits a repaint.
    const bool erased = std::exchange(window.invalidated, false);
    // The state changes before the event is recorded, so a listener may already draw through the
    // context. Two invalidates followed by two paint cycles give one erased cycle, then one that
    // is not.
    window.context.open = true;
    window.record(Event{.kind = Event::Kind::BeginPaint, .erased = erased});
    return window.context;
}

void endPaint(Window& window, DrawContext& context) {
    // Compared by address: a copy of the context, or another window's, is refused even if it is
    // open.
    if (&context != &window.context || !context.open) {
        contractBroken("endPaint without its beginPaint");
    }
    context.open = false;
    window.record(Event{.kind = Event::Kind::EndPaint});
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    openContext(context, "fillTriangle")
        .window->record(Event{
            .kind = Event::Kind::Fill, .corners = {corners[0], corners[1], corners[2]}, .colour = colour});
}

// The caller writes its fills through the returned pointer, which holds until the next
// reserveFills or drawFills. The count replaces the earlier one: reserving 3 and then 5 leaves 5
// pending, not 8.
Fill* reserveFills(DrawContext& context, std::size_t count) {
    openContext(context, "reserveFills").pending.resize(count);
    return context.pending.data();
}

// One Fill event per triangle, as if each had come through fillTriangle.
void drawFills(DrawContext& context) {
    // Checked here as well as in fillTriangle, since with nothing pending the loop would never
    // reach that check.
    openContext(context, "drawFills");
    for (const Fill& f : context.pending) {
        fillTriangle(context, f.corners, f.colour);
    }
    // Without this, a second drawFills would record the same triangles again.
    context.pending.clear();
}

void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    openContext(context, "drawText")
        .window->record(Event{.kind = Event::Kind::Text,
                              .colour = colour,
                              .position = {x, y},
                              .text = std::string(text),
                              .font = Font::SystemFixed});
}

void pause(Window& window, std::uint32_t milliseconds) {
    // Advanced first, so a listener reads the time at the pause's end. A pause needs no open paint
    // cycle.
    window.clock += milliseconds;
    window.record(Event{.kind = Event::Kind::Pause, .milliseconds = milliseconds});
}

}  // namespace morvane::platform

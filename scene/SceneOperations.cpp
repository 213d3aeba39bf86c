/*
 * Applies numbered commands to the scene: one call stores the chosen operation, and later steps
 * apply it, by a size their kind selects, to the surface, its light, or the observer and screen
 * point. A visible step that moves vertices or the viewpoint runs inside a greens pass, so the
 * next frame can reuse the shades. Unseen translations, zooms and observer turns skip the greens
 * until showUnseenSteps takes them in a single pass. Both ways of stepping share the two angle
 * totals, which hold the observer's turns within 45 degrees either way.
 */
#include "scene/Scene.h"

#include <cstring>

#include "geometry/Rotation.h"

namespace morvane {

namespace {

constexpr double quarterPi = 0.7853981633974483;

// Each operation uses just one of the three: translations the distance, turns the angle, Zoom the
// factor.
struct StepSizes {
    int distance;
    double angle;
    double zoom;
};

// A demo step turns and zooms as much as two clicks but moves four times as far.
bool sizesOf(StepKind kind, StepSizes& sizes) {
    // The angles are 5 degrees for a click and 10 for a demo step. Zoom factors multiply, so up
    // then down does not restore the size: 1.1 * 0.9 = 0.99.
    switch (kind) {
        case StepDown:
            sizes = {-100, -0.08726646259971647, 0.9};
            return true;
        case StepUp:
            sizes = {100, 0.08726646259971647, 1.1};
            return true;
        case DemoStepUp:
            sizes = {400, 0.17453292519943295, 1.1 * 1.1};
            return true;
        case DemoStepDown:
            sizes = {-400, -0.17453292519943295, 0.81};
            return true;
    }
    // Reached for a value outside the enum; sizes is left as the caller set it.
    return false;
}

// Bit for bit: a turn by 0 may still change a zero's sign.
bool sameBits(const Point3& a, const Point3& b) {
    // Comparing with == would take 0.0 and -0.0 for equal and miss that change.
    return std::memcmp(&a, &b, sizeof(Point3)) == 0;
}

}  // namespace

void Scene::command(std::int32_t number, platform::Window& window) {
    // Every number is kept, Reset and Demo too: a click after them does nothing.
    operation = number;
    if (number == cmd::Reset) {
        reset();
        platform::invalidate(window);
    }
    if (number == cmd::Demo) {
        demo(window);
    }
}

void Scene::step(StepKind kind) {
    StepSizes sizes{};
    // Cleared before the checks, so a step that is refused reports no change.
    lastStepChanged_ = false;
    if (!surface || !sizesOf(kind, sizes)) {
        return;
    }
    const Point3 observerBefore = observer;
    const Point3 screenPointBefore = screenPoint;
    const double distance = static_cast<double>(sizes.distance);
    Surface& s = *surface;
    // A click that touches the triangles brings their lighting up to date where it copies the
    // corners, and the next frame's greens are taken there too, while each row is at hand.
    using RowVisitor = Surface::RowVisitor;
    switch (operation) {
        case cmd::TranslationX:
            greens.takeDuring(s, [&](RowVisitor eachRow) { s.translateX(distance, eachRow); });
            break;
        case cmd::TranslationY:
            greens.takeDuring(s, [&](RowVisitor eachRow) { s.translateY(distance, eachRow); });
            break;
        case cmd::TranslationZ:
            greens.takeDuring(s, [&](RowVisitor eachRow) { s.translateZ(distance, eachRow); });
            break;
        case cmd::RotateObserverAzimuth:
        case cmd::RotateObserverElevation: {
            const bool azimuth = operation == cmd::RotateObserverAzimuth;
            // clampAngle also moves the total, so it is called exactly once a step, before the
            // pass, and both points turn by the same applied angle.
            const double applied = clampAngle(sizes.angle, azimuth ? azimuthTotal : elevationTotal);
            greens.takeDuring(s, [&](RowVisitor eachRow) {
                if (azimuth) {
                    s.rotateObserverAzimuth(applied, screenPoint, observer, eachRow);
                } else {
                    s.rotateObserverElevation(applied, screenPoint, observer, eachRow);
                }
            });
            // At the limit the applied angle is 0, and only a changed bit in either point then
            // counts as a change.
            lastStepChanged_ = applied != 0 || !sameBits(observer, observerBefore) ||
                               !sameBits(screenPoint, screenPointBefore);
            return;
        }
        case cmd::RotateLightAzimuth:
        case cmd::RotateLightElevation: {
            // Turning the light moves no corner, so no greens are taken here; prepareFrame takes
            // them again once the Surface's lighting is no longer current.
            const Point3 lightBefore = s.light;
            if (operation == cmd::RotateLightAzimuth) {
                s.rotateLightAzimuth(sizes.angle);
            } else {
                s.rotateLightElevation(sizes.angle);
            }
            lastStepChanged_ = !sameBits(s.light, lightBefore);
            return;
        }
        case cmd::Zoom:
            greens.takeDuring(s, [&](RowVisitor eachRow) { s.zoom(sizes.zoom, eachRow); });
            break;
        default:
            // Reset, Demo and unknown numbers end here with lastStepChanged_ still false.
            return;
    }
    // The moves of every vertex.
    lastStepChanged_ = true;
}

void Scene::stepUnseen(StepKind kind, std::int64_t times) {
    StepSizes sizes{};
    // Without a surface or a known kind, step is still called each time, so that lastStepChanged_
    // is cleared as usual; with times at 0 it keeps its value.
    if (!surface || !sizesOf(kind, sizes)) {
        for (std::int64_t k = 0; k < times; ++k) {
            step(kind);
        }
        return;
    }
    Surface& s = *surface;
    const double distance = static_cast<double>(sizes.distance);
    switch (operation) {
        case cmd::TranslationX:
        case cmd::TranslationY:
        case cmd::TranslationZ:
            if (times > 0) {
                // The axis goes in as 0, 1 or 2 for X, Y or Z, and one call covers all the steps.
                s.translateVertices(operation == cmd::TranslationX   ? 0
                                    : operation == cmd::TranslationY ? 1
                                                                     : 2,
                                    distance, times);
            }
            break;
        case cmd::Zoom:
            if (times > 0) {
                s.zoomVertices(sizes.zoom, times);
            }
            break;
        case cmd::RotateObserverAzimuth:
            // The turns of Surface::rotateObserverAzimuth and Elevation, whose pass over the
            // triangles changes no corner.
            for (std::int64_t k = 0; k < times; ++k) {
                // Clamped anew on each turn, since the total grows: from 0, about nine clicks up
                // reach the limit and later ones apply next to nothing.
                const double applied = clampAngle(sizes.angle, azimuthTotal);
                rotateAzimuth(applied, screenPoint);
                rotateAzimuth(applied, observer);
            }
            break;
        case cmd::RotateObserverElevation:
            for (std::int64_t k = 0; k < times; ++k) {
                const double applied = clampAngle(sizes.angle, elevationTotal);
                rotateElevation(applied, screenPoint);
                rotateElevation(applied, observer);
            }
            break;
        default:
            for (std::int64_t k = 0; k < times; ++k) {
                step(kind);
            }
            // Returns early so that the result of the last step stays in lastStepChanged_.
            return;
    }
    if (times > 0) {
        lastStepChanged_ = true;
    }
}

void Scene::showUnseenSteps() {
    if (surface) {
        Surface& s = *surface;
        greens.takeDuring(s, [&](Surface::RowVisitor eachRow) { s.refreshTriangles(eachRow); });
    }
}

// Returns the part of step that keeps total within a quarter pi either way, and updates total.
// With total 0.7 and step 0.1745 the sum 0.8745 is too large, so about 0.0854 is applied. At a
// limit total is set to the limit itself, not summed, so rounding cannot carry it past.
double Scene::clampAngle(double step, double& total) {
    const double sum = step + total;
    double applied;
    if (sum > quarterPi) {
        applied = quarterPi - total;
        total = quarterPi;
    } else if (sum < -quarterPi) {
        applied = -quarterPi - total;
        total = -quarterPi;
    } else {
        total = sum;
        applied = step;
    }
    return applied;
}

}  // namespace morvane

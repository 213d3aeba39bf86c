#include "scene/Scene.h"

namespace morvane {

Scene::Scene() {
    surface = nullptr;
    resetView();
    operation = noOperation;
}

Scene::~Scene() = default;

void Scene::resetView() {
    viewWidth = viewSize;
    viewHeight = viewSize;
    // Computed from the view width, with the Surface's own 1.6 grid factor: 4200 and 3450 for 750.
    const double width = static_cast<double>(viewWidth);
    observer = Point3{0, 0, static_cast<double>(4 * viewWidth) + width * 1.6};
    screenPoint = Point3{0, 0, static_cast<double>(3 * viewWidth) + width * 1.6};
    azimuthTotal = 0;
    elevationTotal = 0;
}

void Scene::openSurface(const char* fileName) {
    // The old Surface goes first, so two never exist at once. The view is left as it is.
    surface.reset();
    surface = std::make_unique<Surface>(fileName);
    // Takes effect at the next rebuild (Reset); the grids just built keep the Surface's default.
    surface->setModelSize(viewWidth, viewHeight);
}

void Scene::reset() {
    resetView();
    if (surface) {
        surface->rebuild();
    }
}

}  // namespace morvane

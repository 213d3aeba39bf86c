#pragma once

#include <string>

#include "grid/HeightGrid.h"
#include "scene/Scene.h"

namespace morvane::grid {

// Gives the Scene a Surface made from the grid and the light, the same Surface that the viewer
// builds when it opens a surface data file holding those numbers. The grid's heights are
// released as they are copied. False with a reason when memory for the model runs out.
bool buildModel(HeightGrid& grid, Point3 light, Scene& scene, std::string& error);

}  // namespace morvane::grid

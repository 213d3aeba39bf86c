#pragma once

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "scene/Scene.h"

namespace morvane::grid {

// Gives the Scene a Surface made from the grid and the light, the same Surface that the viewer
// builds when it opens a surface data file holding those numbers. The grid's heights are
// released as they are copied. Fails with a reason when memory for the model runs out.
Error buildModel(HeightGrid& grid, Point3 light, Scene& scene);

}  // namespace morvane::grid

#pragma once

namespace morvane {

// A point or a direction in model space.
struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

}  // namespace morvane

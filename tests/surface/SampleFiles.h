#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "surface/Surface.h"

namespace morvane::test {

// A folder of its own under the temporary folder for the sample surfaces a test writes; removed
// with everything in it when the test ends. Parallel test processes never share one.
class SampleFiles {
public:
    SampleFiles() {
        std::random_device seed;
        const auto suffix = std::to_string(seed()) + "-" +
                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        dir_ = std::filesystem::temp_directory_path() / ("morvane-surface-" + suffix);
        std::filesystem::create_directories(dir_);
    }
    ~SampleFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    SampleFiles(const SampleFiles&) = delete;
    SampleFiles& operator=(const SampleFiles&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        EXPECT_TRUE(out.good()) << "cannot write " << path(name);
        return path(name);
    }

private:
    std::filesystem::path dir_;
};

// The small example surface: light (0, 1, 1), 3 rows, 2 columns, heights 10 to 60.
inline const char* exampleFile = "0 1 1\n3 2\n10 20\n30 40\n50 60\n";

// Exact equality that holds NaN equal to NaN and tells 0 from -0.
inline bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

inline bool samePoint(const Point3& a, const Point3& b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

}  // namespace morvane::test

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "surface/Point3.h"

namespace morvane::testing {

// A folder of its own under the system's temporary folder, removed with everything in it.
// The random part keeps parallel runs of the same test (other presets, other processes) apart.
class SampleFolder {
public:
    SampleFolder() {
        std::random_device random;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::ostringstream name;
        name << "morvane-scene-";
        if (info != nullptr) {
            name << info->test_suite_name() << '-' << info->name() << '-';
        }
        name << random() << random();
        std::string folder = name.str();
        for (char& c : folder) {
            if (c == '/') {
                c = '-';
            }
        }
        path_ = std::filesystem::temp_directory_path() / folder;
        std::filesystem::create_directories(path_);
    }
    ~SampleFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SampleFolder(const SampleFolder&) = delete;
    SampleFolder& operator=(const SampleFolder&) = delete;

    // Writes the text into the folder and returns the file's full name.
    std::string write(const std::string& fileName, const std::string& text) const {
        const std::filesystem::path file = path_ / fileName;
        std::ofstream out(file, std::ios::binary);
        out << text;
        return file.string();
    }
    std::string missing() const { return (path_ / "no-such-file.dat").string(); }

private:
    std::filesystem::path path_;
};

// A surface file: the light, the counts, then one line per grid row.
inline std::string gridText(int rows, int cols, Point3 light, const std::function<double(int, int)>& height) {
    std::ostringstream out;
    out.precision(17);
    out << light.x << ' ' << light.y << ' ' << light.z << '\n' << rows << ' ' << cols << '\n';
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            out << (j == 0 ? "" : " ") << height(i, j);
        }
        out << '\n';
    }
    return out.str();
}

// Three rows of two columns, heights 10 to 60, light (0, 1, 1).
inline const std::string exampleText = "0 1 1\n3 2\n10 20\n30 40\n50 60\n";

// Uneven integer heights, so that no two facets share a plane and none passes through the origin.
inline double bumpyHeight(int i, int j) {
    return 10 + ((i * 7 + j * 13) % 17) + 0.25 * i;
}

inline std::string bumpyGrid(int rows, int cols) {
    return gridText(rows, cols, Point3{0.3, 1, 0.6}, bumpyHeight);
}

}  // namespace morvane::testing

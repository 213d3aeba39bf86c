#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace morvane::test {

// A folder of its own under the system's temporary folder for the sample files a test writes,
// removed with everything in it when the test ends. The test's name and a random part keep
// parallel runs (other presets, other processes) apart.
class SampleFolder {
public:
    SampleFolder() {
        std::random_device random;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::ostringstream name;
        name << "morvane-";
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

    const std::filesystem::path& folder() const { return path_; }
    std::string path(const std::string& fileName) const { return (path_ / fileName).string(); }

    // Writes the text into the folder, byte for byte, and returns the file's full name.
    std::string write(const std::string& fileName, const std::string& text) const {
        std::ofstream out(path_ / fileName, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        EXPECT_TRUE(out.good()) << "cannot write " << path(fileName);
        return path(fileName);
    }

    std::string missing() const { return path("no-such-file.dat"); }

private:
    std::filesystem::path path_;
};

// The files a folder holds, by name, sorted: a temporary file left behind shows here.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file's bytes; empty when it cannot be read.
inline std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace morvane::test

// morvane-golden: writes the golden frame files (--write DIR) or every case's whole list with its
// near marks and decimals (--list DIR), e.g. to diff a digest case against another commit's.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/golden/GoldenFrames.h"

int main(int argc, char** argv) {
    using namespace morvane::test::golden;
    if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--list") != 0)) {
        std::cerr << "usage: morvane-golden --write DIR | --list DIR\n";
        return 2;
    }
    const bool write = std::strcmp(argv[1], "--write") == 0;
    const std::filesystem::path dir = argv[2];
    try {
        std::filesystem::create_directories(dir);
        const std::filesystem::path scratch =
            std::filesystem::temp_directory_path() / "morvane-golden-surfaces";
        std::filesystem::create_directories(scratch);
        for (const GoldenCase& c : goldenCases()) {
            const std::vector<Entry> entries = runCase(c, MORVANE_DATA_DIR, scratch.string());
            const std::filesystem::path file = dir / (write ? fileName(c) : c.name + ".txt");
            std::ofstream out(file, std::ios::binary);
            out << (write ? fileText(c, entries) : listText(c, entries));
            if (!out.good()) {
                std::cerr << "morvane-golden: cannot write " << file << '\n';
                return 1;
            }
            std::cout << file.string() << '\n';
        }
        std::filesystem::remove_all(scratch);
    } catch (const std::exception& e) {
        std::cerr << "morvane-golden: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

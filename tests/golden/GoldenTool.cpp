// morvane-golden: writes the golden frame files (--write DIR) or every case's whole list with its
// near marks and decimals (--list DIR), e.g. to diff a digest case against another commit's.
// --near FILE [--step OPERATION=N]... prints, one per line as "x0 y0 x1 y1 x2 y2 CORNERS", the
// fills of the frame painted after the steps that have a corner within 1e-9 of a whole pixel
// (CORNERS: bit k for corner k), where another build's maths library may put that corner one
// pixel over.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/golden/GoldenFrames.h"

namespace {

using namespace morvane::test::golden;

int printNearFills(int argc, char** argv) {
    GoldenCase c;
    c.name = "near";
    c.sample = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        const std::size_t equals = step.find('=');
        if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) {
            continue;
        }
        if (equals == std::string::npos || equals == 0 || equals + 1 == step.size()) {
            std::cerr << "morvane-golden: a step is OPERATION=N: " << step << '\n';
            return 2;
        }
        const std::string count = step.substr(equals + 1);
        if (count.find_first_not_of("+-0123456789") != std::string::npos) {
            std::cerr << "morvane-golden: a step is OPERATION=N: " << step << '\n';
            return 2;
        }
        const bool down = count[0] == '-';
        c.script += step.substr(0, equals) + (down ? "-" : "+") +
                    count.substr(count[0] == '-' || count[0] == '+') + ' ';
    }
    c.script += "frame";
    const std::vector<Entry> entries = runCase(c, "", "", 1e-9);
    std::size_t last = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == Entry::Kind::Frame) {
            last = i;
        }
    }
    for (std::size_t i = last; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.kind == Entry::Kind::Fill && e.near != 0) {
            // Which corners are near: bit k for corner k, in x or in y.
            const unsigned corners =
                (e.near & 3u ? 1u : 0u) | (e.near & 12u ? 2u : 0u) | (e.near & 48u ? 4u : 0u);
            std::cout << e.corners[0].x << ' ' << e.corners[0].y << ' ' << e.corners[1].x << ' '
                      << e.corners[1].y << ' ' << e.corners[2].x << ' ' << e.corners[2].y << ' ' << corners
                      << '\n';
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--near") == 0) {
        try {
            return printNearFills(argc, argv);
        } catch (const std::exception& e) {
            std::cerr << "morvane-golden: " << e.what() << '\n';
            return 1;
        }
    }
    if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--list") != 0)) {
        std::cerr << "usage: morvane-golden --write DIR | --list DIR | --near FILE [--step OPERATION=N]...\n";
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
            const std::vector<Entry> entries =
                runCase(c, MORVANE_DATA_DIR, scratch.string(), nearWhole, !write);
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

#pragma once

// What the tests of the tool as a whole share: the SVG's polygons, a grid file of distinct heights,
// the viewer's fills for the same clicks, and the fixture that compares the two.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/cli/ToolProcess.h"

namespace morvane {

namespace fs = std::filesystem;

inline const std::string dataFolder = MORVANE_DATA;

struct Polygon {
    platform::WindowPoint corners[3];
    platform::Colour colour = 0;
};

inline std::vector<Polygon> polygons(const std::string& svg) {
    static const std::regex pattern(
        R"re(<polygon points="(-?\d+),(-?\d+) (-?\d+),(-?\d+) (-?\d+),(-?\d+)" fill="#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})"/>)re");
    std::vector<Polygon> result;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        Polygon p;
        for (int k = 0; k < 3; ++k) {
            p.corners[k] = {std::stoi(m[1 + 2 * k]), std::stoi(m[2 + 2 * k])};
        }
        const auto byte = [&m](int i) {
            return static_cast<platform::Colour>(std::stoul(m[i], nullptr, 16));
        };
        p.colour = byte(7) | byte(8) << 8 | byte(9) << 16;  // #rrggbb to 0x00BBGGRR
        result.push_back(p);
    }
    return result;
}

inline std::string describe(const platform::WindowPoint (&c)[3], platform::Colour colour) {
    std::ostringstream text;
    text << "(" << c[0].x << "," << c[0].y << ") (" << c[1].x << "," << c[1].y << ") (" << c[2].x << ","
         << c[2].y << ") colour " << std::hex << colour;
    return text.str();
}

// A surface file of rows x cols with distinct heights, so that triangles differ.
inline std::string gridFile(int rows, int cols) {
    std::ostringstream text;
    text << "0.3 1 0.6\n" << rows << " " << cols << "\n";
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            text << 10 + 3 * i + j * j % 7 << (j + 1 < cols ? " " : "\n");
        }
    }
    return text.str();
}

// What the viewer paints for the same clicks: the same Scene calls, on the recording back end.
// `steps` uses the tool's own arguments ("--step", "Op=N", "--reset").
inline std::vector<platform::Event> viewerFills(const std::string& file,
                                                const std::vector<std::string>& steps) {
    Scene scene;
    platform::Window window;
    scene.openSurface(file.c_str());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == "--reset") {
            scene.command(cmd::Reset, window);
            continue;
        }
        const std::string& step = steps[++i];  // after "--step"
        const std::string name = step.substr(0, step.find('='));
        const long clicks = std::stol(step.substr(step.find('=') + 1));
        for (const OperationName& operation : operations) {
            if (name == operation.menuText) {
                scene.command(operation.command, window);
            }
        }
        for (long k = 0; k < std::labs(clicks); ++k) {
            scene.step(clicks > 0 ? StepUp : StepDown);
            platform::invalidate(window);
        }
    }
    window.clearLog();
    platform::invalidate(window);
    scene.paint(window);
    const auto cycles = window.paintCycles();
    return cycles.empty() ? std::vector<platform::Event>{} : cycles.back().fills;
}

class RenderTool : public ToolRun {
protected:
    // Renders to SVG and expects it to agree, triangle for triangle, with the viewer's frame.
    void expectSameAsViewer(const std::string& file, const std::vector<std::string>& steps,
                            std::size_t expectedCount) {
        std::vector<std::string> arguments{file, "-o", "frame.svg"};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        const Outcome outcome = render(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<Polygon> drawn = polygons(readFile(folder / "frame.svg"));
        const std::vector<platform::Event> viewer = viewerFills(file, steps);
        ASSERT_EQ(drawn.size(), expectedCount);
        ASSERT_EQ(viewer.size(), expectedCount);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            ASSERT_EQ(describe(drawn[i].corners, drawn[i].colour),
                      describe(viewer[i].corners, viewer[i].colour))
                << "triangle " << i << " in paint order";
        }
    }
};

}  // namespace morvane

// The driver's comparisons of a captured client area with a reference frame.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/Driver.h"

namespace morvane::e2e {

// Compares a captured client area with the same corner of a reference frame. A pixel that differs
// counts as an edge pixel when each picture's colour there occurs in the other within one pixel:
// the two agree on the triangles and differ only in which side of an edge the pixel went to.
int compareFrames(const std::string& capturePath, const std::string& referencePath, double minimumPercent,
                  bool edgesOnly) {
    const Image capture = loadBmp(capturePath);
    const Image reference = loadBmp(referencePath);
    if (reference.width < capture.width || reference.height < capture.height) {
        fatal("the reference is smaller than the capture");
    }
    auto around = [](const Image& image, int x, int y, std::uint32_t colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height &&
                    image.at(nx, ny) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    long differ = 0;
    long edge = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const std::uint32_t c = capture.at(x, y);
            const std::uint32_t r = reference.at(x, y);
            if (c != r) {
                ++differ;
                if (around(reference, x, y, c) && around(capture, x, y, r)) {
                    ++edge;
                }
            }
        }
    }
    const long total = static_cast<long>(capture.width) * capture.height;
    const double percent = 100.0 * static_cast<double>(total - differ) / static_cast<double>(total);
    std::printf("%.3f%% of %ld pixels equal; %ld differ, %ld of them on triangle edges\n", percent, total,
                differ, edge);
    const bool ok = percent >= minimumPercent && (!edgesOnly || edge == differ);
    return ok ? 0 : 1;
}

// Every pixel must be equal, except beside the fills listed in the file, one a line as
// "x0 y0 x1 y1 x2 y2 CORNERS": those with a corner (bit k of CORNERS for corner k) that the native
// build places within 1e-9 of a whole pixel, which this build's maths library may truncate to the
// next pixel. Moving a corner by a pixel changes only a sliver along its two edges, so a differing
// pixel is let through only within 1.5 pixels of an edge at such a corner; the fills that explain
// a difference are named.
int compareStrict(const std::string& capturePath, const std::string& referencePath,
                  const std::string& nearPath) {
    const Image capture = loadBmp(capturePath);
    const Image reference = loadBmp(referencePath);
    if (reference.width < capture.width || reference.height < capture.height) {
        fatal("the reference is smaller than the capture");
    }
    struct NearFill {
        long p[3][2];
        unsigned corners;
        long explained;
    };
    std::vector<NearFill> nearFills;
    FILE* in = std::fopen(nearPath.c_str(), "r");
    if (in == nullptr) {
        fatal("cannot read " + nearPath);
    }
    NearFill f{};
    while (std::fscanf(in, "%ld %ld %ld %ld %ld %ld %u", &f.p[0][0], &f.p[0][1], &f.p[1][0], &f.p[1][1],
                       &f.p[2][0], &f.p[2][1], &f.corners) == 7) {
        nearFills.push_back(f);
    }
    std::fclose(in);
    // Distance from (x, y) to the segment a-b, in pixels.
    auto distance = [](double x, double y, const long(&a)[2], const long(&b)[2]) {
        const double dx = static_cast<double>(b[0] - a[0]);
        const double dy = static_cast<double>(b[1] - a[1]);
        const double length2 = dx * dx + dy * dy;
        double t =
            length2 > 0
                ? ((x - static_cast<double>(a[0])) * dx + (y - static_cast<double>(a[1])) * dy) / length2
                : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = static_cast<double>(a[0]) + t * dx - x;
        const double ey = static_cast<double>(a[1]) + t * dy - y;
        return std::sqrt(ex * ex + ey * ey);
    };
    long differ = 0;
    long unexplained = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            if (capture.at(x, y) == reference.at(x, y)) {
                continue;
            }
            ++differ;
            bool explained = false;
            for (NearFill& n : nearFills) {
                for (int k = 0; k < 3; ++k) {
                    if (((n.corners >> k) & 1u) != 0 && (distance(x, y, n.p[k], n.p[(k + 1) % 3]) <= 1.5 ||
                                                         distance(x, y, n.p[k], n.p[(k + 2) % 3]) <= 1.5)) {
                        ++n.explained;
                        explained = true;
                        break;
                    }
                }
            }
            if (!explained && ++unexplained <= 10) {
                std::printf("pixel (%d,%d) differs: 0x%06x here, 0x%06x in the reference\n", x, y,
                            static_cast<unsigned>(capture.at(x, y)),
                            static_cast<unsigned>(reference.at(x, y)));
            }
        }
    }
    std::printf(
        "%ld pixels differ, %ld of them away from the %zu fills with a corner within 1e-9 of a whole "
        "pixel natively\n",
        differ, unexplained, nearFills.size());
    for (const NearFill& n : nearFills) {
        if (n.explained > 0) {
            std::printf("  accepted %ld pixels beside the fill (%ld,%ld) (%ld,%ld) (%ld,%ld)\n", n.explained,
                        n.p[0][0], n.p[0][1], n.p[1][0], n.p[1][1], n.p[2][0], n.p[2][1]);
        }
    }
    return unexplained == 0 ? 0 : 1;
}

}  // namespace morvane::e2e

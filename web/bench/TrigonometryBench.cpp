// The WebAssembly build's sin, cos, sineCosine and atan2 (geometry/WideTrigonometry.cpp) under
// Node.js, on the arguments a frame gives them: the vertices of a rolling 1000 x 1000 surface, turned
// a little and projected as a frame projects them. Prints the minimum and the median over the runs,
// in nanoseconds a call, and a hash of the results' bits, which two builds share when their results
// are the same. Run by hand:
//   node --no-experimental-fetch build/web/web/bench/morvane-trigonometry-bench.js [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/WideTrigonometry.h"
#include "scene/FrameProjection.h"

namespace {

using morvane::Point3;

// Filled by frameArguments with two angles and two atan2 pairs per vertex, so a 1000 x 1000
// surface gives 1,000,000 vertices, 2,000,000 angles and 4,000,000 ordinates.
struct Arguments {
    std::vector<Point3> vertices;
    std::vector<double> angles;     // the azimuths and elevations that fromSpherical turns back
    std::vector<double> ordinates;  // atan2's pairs, y then x
};

// n is the number of points along a side and must be at least 2, as the spacing divides by n - 1.
Arguments frameArguments(int n) {
    const double viewWidth = 1000;
    // The two points work out at z = 5600 and z = 4600; main builds its frame for the project row
    // from the same values, so both must change together.
    const morvane::FrameProjection frame(Point3{0, 0, 4 * viewWidth + viewWidth * 1.6},
                                         Point3{0, 0, 3 * viewWidth + viewWidth * 1.6}, 1000);
    Arguments a;
    // The turn is 0.5 radians in the x-z plane, then 0.3 in the y-z plane, its sines and cosines
    // taken once for all the vertices.
    const double ca = std::cos(0.5);
    const double sa = std::sin(0.5);
    const double ce = std::cos(0.3);
    const double se = std::sin(0.3);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double u = 6.0 * i / n;
            const double v = 6.0 * j / n;
            // The bracket stays within 12 either way, so heights stay within 240, against a side
            // of 1600 running from -800 to 800.
            const double h = (8 * std::sin(u) * std::cos(v) + 4 * std::sin(2 * v)) * 20;
            const double x = (j / (n - 1.0) - 0.5) * 1600;
            const double z = (i / (n - 1.0) - 0.5) * 1600;
            const double x1 = ca * x - sa * z;
            const double z1 = sa * x + ca * z;
            const Point3 p{x1, ce * h - se * z1, se * h + ce * z1};
            a.vertices.push_back(p);
            // q lies on the line through the observer and p: t = 1 would give p itself and t = 0
            // the observer.
            const double den = dot(frame.screenPoint, p) - frame.dotSE;
            const double t = frame.num / den;
            const Point3 e = frame.observer;
            const Point3 q{t * p.x + (1 - t) * e.x, t * p.y + (1 - t) * e.y, t * p.z + (1 - t) * e.z};
            // The first pair gives the direction of q in the z-x plane, the second its elevation
            // above that plane, hence the square root as the second pair's x.
            a.ordinates.insert(a.ordinates.end(), {q.z, q.x, q.y, std::sqrt(q.z * q.z + q.x * q.x)});
            const Point3 s = frame.onScreen(p);
            const Point3 o = frame.observerSpherical;
            a.angles.insert(a.angles.end(), {(s.y + 1.5707963267948966) - o.y, s.z - o.z});
        }
    }
    return a;
}

// Mixes the value's bits, not its rounded text, so even 0.0 and -0.0 hash differently. The result
// depends on the order of the values; the product wraps modulo 2^64.
std::uint64_t hashed(std::uint64_t h, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (h ^ bits) * 0x100000001b3u;
}

struct Figures {
    double least = 0;
    double median = 0;
    std::uint64_t hash = 0;
};

// f over the arguments, runs times; nanoseconds a call.
template <typename F>
Figures timed(int runs, std::size_t calls, F f) {
    std::vector<double> times;
    Figures figures;
    for (int r = 0; r < runs; ++r) {
        // A steady clock, so that an adjustment of the system time cannot distort a run.
        const auto start = std::chrono::steady_clock::now();
        // Keeping the hash makes the results count for something, so the calls cannot be dropped
        // as unused. Each run starts again from 0 over the same arguments, so the last run's hash
        // stands for them all.
        figures.hash = f();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count() / static_cast<double>(calls));
    }
    std::sort(times.begin(), times.end());
    figures.least = times.front();
    // With the default 11 runs this is the sixth smallest time; with an even number it is the
    // upper of the two middle ones.
    figures.median = times[times.size() / 2];
    return figures;
}

void print(const char* name, Figures f) {
    std::printf("%-28s min %7.2f  median %7.2f ns a call  (hash %016llx)\n", name, f.least, f.median,
                static_cast<unsigned long long>(f.hash));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    const Arguments a = frameArguments(1000);
    const std::size_t angles = a.angles.size();
    const std::size_t pairs = a.ordinates.size() / 2;
    // The time includes the loop and the hashing, here and in the rows below, so the rows compare
    // with each other rather than giving the bare cost of a function.
    print("sin", timed(runs, angles, [&] {
              std::uint64_t h = 0;
              for (const double x : a.angles) {
                  h = hashed(h, std::sin(x));
              }
              return h;
          }));
    print("cos", timed(runs, angles, [&] {
              std::uint64_t h = 0;
              for (const double x : a.angles) {
                  h = hashed(h, std::cos(x));
              }
              return h;
          }));
    // One call yields both results but counts once, so this row compares with the sin and cos rows
    // added together.
    print("sineCosine", timed(runs, angles, [&] {
              std::uint64_t h = 0;
              for (const double x : a.angles) {
                  const morvane::SineCosine s = morvane::sineCosine(x);
                  h = hashed(hashed(h, s.sine), s.cosine);
              }
              return h;
          }));
    print("atan2", timed(runs, pairs, [&] {
              std::uint64_t h = 0;
              for (std::size_t i = 0; i < pairs; ++i) {
                  h = hashed(h, std::atan2(a.ordinates[2 * i], a.ordinates[2 * i + 1]));
              }
              return h;
          }));
    // A call takes two angles, yet the time is divided by the angles, giving the cost of one lane.
    // Values are hashed in the sineCosine row's order, so equal results give equal hashes.
    print("sineCosines (a lane)", timed(runs, angles, [&] {
              std::uint64_t h = 0;
              for (std::size_t i = 0; i + 1 < angles; i += 2) {
                  const morvane::SineCosines s = morvane::sineCosines(a.angles[i], a.angles[i + 1]);
                  h = hashed(hashed(hashed(hashed(h, s.first.sine), s.first.cosine), s.second.sine),
                             s.second.cosine);
              }
              return h;
          }));
    print("arcTangents (a lane)", timed(runs, pairs, [&] {
              std::uint64_t h = 0;
              // Two pairs a step, which is one vertex's four ordinates: i = 2 starts at
              // ordinates[4].
              for (std::size_t i = 0; i + 1 < pairs; i += 2) {
                  const double* o = &a.ordinates[2 * i];
                  const morvane::ArcTangents t = morvane::arcTangents(o[0], o[1], o[2], o[3]);
                  h = hashed(hashed(h, t.first), t.second);
              }
              return h;
          }));
    const double viewWidth = 1000;
    const morvane::FrameProjection frame(Point3{0, 0, 4 * viewWidth + viewWidth * 1.6},
                                         Point3{0, 0, 3 * viewWidth + viewWidth * 1.6}, 1000);
    print("project (a vertex)", timed(runs, a.vertices.size(), [&] {
              std::uint64_t h = 0;
              for (const Point3& p : a.vertices) {
                  const Point3 q = frame.project(p);
                  h = hashed(hashed(h, q.x), q.y);
              }
              return h;
          }));
    return 0;
}

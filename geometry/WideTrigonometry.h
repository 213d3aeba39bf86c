#pragma once

// The WebAssembly build's trigonometry beyond the C library's names (WideTrigonometry.cpp): only
// that build has it.
namespace morvane {

struct SineCosine {
    double sine;
    double cosine;
};

// sin x and cos x, each as sin and cos give it, from one reduction of x.
SineCosine sineCosine(double x);

// sineCosine of two arguments, worked out side by side: a frame's vertex has two angles.
struct SineCosines {
    SineCosine first;
    SineCosine second;
};
SineCosines sineCosines(double a, double b);

// atan2(y0, x0) and atan2(y1, x1), worked out side by side.
struct ArcTangents {
    double first;
    double second;
};
ArcTangents arcTangents(double y0, double x0, double y1, double x1);

}  // namespace morvane

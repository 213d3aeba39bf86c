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

}  // namespace morvane

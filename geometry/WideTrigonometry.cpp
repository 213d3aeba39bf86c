// The WebAssembly build's sin, cos and atan2, in place of those of emscripten's C library, which
// differ from glibc's in the last bits of several in a hundred results, enough to move a window
// point of the frame by more than 1e-12. These are computed in the 113-bit long double of
// WebAssembly and rounded once to a double: the correctly rounded result, which glibc's give too
// wherever they are exact. Only the WebAssembly build compiles this file.
extern "C" {

long double sinl(long double);
long double cosl(long double);
long double atan2l(long double, long double);

double sin(double x) {
    return static_cast<double>(sinl(x));
}

double cos(double x) {
    return static_cast<double>(cosl(x));
}

double atan2(double y, double x) {
    return static_cast<double>(atan2l(y, x));
}

}  // extern "C"

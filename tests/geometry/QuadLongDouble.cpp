// The long double functions that geometry/WideTrigonometry.cpp and its test call, for a program
// built with -mlong-double-128, whose long double is WebAssembly's 113-bit one: the C library's
// work on x87's 64-bit one.
#include <quadmath.h>

extern "C" {

long double sinl(long double x) {
    return sinq(x);
}

long double cosl(long double x) {
    return cosq(x);
}

long double atanl(long double x) {
    return atanq(x);
}

long double atan2l(long double y, long double x) {
    return atan2q(y, x);
}

}  // extern "C"

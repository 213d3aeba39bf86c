// The WebAssembly build's sin, cos and atan2, in place of those of emscripten's C library, which
// differ from glibc's in the last bit of several in a hundred results: enough to move a window point
// of the frame by more than 1e-12. These give the correctly rounded result, as glibc's do wherever
// they are exact. Each is first worked out in double-double arithmetic (about 106 bits) with a
// bound on its error; where that bound leaves the rounding in doubt (a few in a thousand), or the
// argument is outside the range the fast way is made for, the result comes from WebAssembly's
// 113-bit long double (software arithmetic, far slower), rounded once. Only the WebAssembly build
// compiles this file.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// hi + lo, |lo| at most half an ulp of hi.
struct Wide {
    double hi;
    double lo;
};

Wide twoSum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// |a| >= |b| or a == 0.
Wide quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's exact product, without a fused multiply-add. Arguments far below 2^996.
void split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

Wide twoProduct(double a, double b) {
    const double p = a * b;
    double ah;
    double al;
    double bh;
    double bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

Wide add(Wide a, Wide b) {
    Wide s = twoSum(a.hi, b.hi);
    const Wide t = twoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = quickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return quickTwoSum(s.hi, s.lo);
}

Wide multiply(Wide a, Wide b) {
    Wide p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quickTwoSum(p.hi, p.lo);
}

Wide negate(Wide a) {
    return {-a.hi, -a.lo};
}

// pi / 2 in three doubles, and 1/6, 1/24 in two.
constexpr double halfPi1 = 0x1.921fb54442d18p+0;
constexpr double halfPi2 = 0x1.1a62633145c07p-54;
constexpr double halfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
constexpr Wide sixth = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
constexpr Wide oneHundredTwentieth = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
constexpr Wide twentyFourth = {0x1.5555555555555p-5, 0x1.5555555555555p-59};

// Arguments beyond this are left to the long double: the reduction below is exact only for small
// multiples of pi / 2 (the frames' angles lie within a few turns).
constexpr double reducedRange = 1 << 20;

// The double nearest the value, which lies within bound of s.hi + s.lo; false when the bound does
// not settle which double that is.
bool roundsSurely(Wide s, double bound, double& result) {
    result = s.hi;
    if (s.hi == 0) {
        return bound == 0;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &s.hi, sizeof bits);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    // The half ulp on the side lo lies: below a power of two it is half as large. Tiny and
    // non-finite results are left to the long double.
    const bool towardZero = (s.lo < 0) != (s.hi < 0);
    const int halfExponent = exponent - ((bits & 0xFFFFFFFFFFFFFu) == 0 && towardZero ? 54 : 53);
    if (exponent == 0x7FF || halfExponent < 1) {
        return false;
    }
    const std::uint64_t halfBits = static_cast<std::uint64_t>(halfExponent) << 52;
    double half;
    std::memcpy(&half, &halfBits, sizeof half);
    return std::fabs(std::fabs(s.lo) - half) > bound;
}

// sin and cos of r, |r| <= pi / 4 + a little, each within 2^-62 of its size: the first terms of
// their series in double-double, the rest in doubles, whose share is small enough for that.
Wide sineSeries(Wide r) {
    const Wide z = multiply(r, r);
    const double x = z.hi;
    // sin r = r - r^3 (1/6 - r^2 / 5! + r^4 (1/7! - r^2 (1/9! - ...))), its 1/6 - r^2 / 5! in
    // double-double too: near pi / 4 a double's rounding there would reach 2^-60.
    const double tail =
        x * x *
        (1.0 / 5040 -
         x * (1.0 / 362880 -
              x * (1.0 / 39916800 -
                   x * (1.0 / 6227020800 -
                        x * (1.0 / 1307674368000 -
                             x * (1.0 / 355687428096000 -
                                  x * (1.0 / 121645100408832000.0 - x * (1.0 / 51090942171709440000.0))))))));
    const Wide leading = add(sixth, negate(multiply(z, oneHundredTwentieth)));
    return add(r, negate(multiply(multiply(z, r), add(leading, Wide{tail, 0}))));
}

Wide cosineSeries(Wide r) {
    const Wide z = multiply(r, r);
    const double x = z.hi;
    // cos r = 1 - r^2 / 2 + r^4 (1/24 - r^2 (1/6! - r^2 (1/8! - ...)))
    const double tail =
        x * (1.0 / 720 -
             x * (1.0 / 40320 -
                  x * (1.0 / 3628800 - x * (1.0 / 479001600 -
                                            x * (1.0 / 87178291200 - x * (1.0 / 20922789888000 -
                                                                          x * (1.0 / 6402373705728000)))))));
    return add(add(Wide{1, 0}, Wide{-z.hi / 2, -z.lo / 2}),
               multiply(multiply(z, z), add(twentyFourth, Wide{-tail, 0})));
}

// x less the nearest multiple k of pi / 2 (near enough: the series hold a little beyond pi / 4),
// and k modulo 4; false beyond the reduced range.
bool reduce(double x, Wide& r, int& quadrant) {
    if (std::fabs(x) <= 0x1.921fb54442d18p-1) {
        r = {x, 0};
        quadrant = 0;
        return true;
    }
    if (!(std::fabs(x) < reducedRange)) {
        return false;
    }
    const double k = std::floor(x * twoOverPi + 0.5);
    r = add(Wide{x, 0}, negate(twoProduct(k, halfPi1)));
    r = add(r, negate(twoProduct(k, halfPi2)));
    r = add(r, Wide{-k * halfPi3, 0});
    quadrant = static_cast<int>(static_cast<long long>(k) & 3);
    return true;
}

// The sine and cosine of the reduced argument, turned to the quadrant.
Wide quadrantSine(Wide r, int quadrant) {
    const Wide v = (quadrant & 1) == 0 ? sineSeries(r) : cosineSeries(r);
    return quadrant >= 2 ? negate(v) : v;
}

Wide quadrantCosine(Wide r, int quadrant) {
    const Wide v = (quadrant & 1) == 0 ? cosineSeries(r) : sineSeries(r);
    return quadrant == 1 || quadrant == 2 ? negate(v) : v;
}

Wide divide(Wide a, Wide b) {
    const double q1 = a.hi / b.hi;
    const Wide r = add(a, negate(multiply(b, Wide{q1, 0})));
    return quickTwoSum(q1, r.hi / b.hi);
}

// atan(k / 64) for k = 0 to 64, worked out once in the long double.
constexpr int arcTangentSteps = 64;
struct ArcTangentTable {
    Wide values[arcTangentSteps + 1];
    ArcTangentTable() {
        for (int k = 0; k <= arcTangentSteps; ++k) {
            const long double wide = atanl(static_cast<long double>(k) / arcTangentSteps);
            values[k].hi = static_cast<double>(wide);
            values[k].lo = static_cast<double>(wide - values[k].hi);
        }
    }
};

// atan2 for finite, non-zero y and x of moderate size: the quotient of the smaller over the larger
// magnitude t in [0, 1], then atan t = atan c + atan((t - c) / (1 + t c)) for the nearest c = k / 64,
// the second by its series, and the octant turned back with pi / 2 and pi in double-double. Within
// 2^-66 of its size.
Wide wideArcTangent(double y, double x) {
    static const ArcTangentTable table;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool swapped = ay > ax;
    const double numerator = swapped ? ax : ay;
    const double denominator = swapped ? ay : ax;
    const Wide t = divide(Wide{numerator, 0}, Wide{denominator, 0});
    const double k = std::floor(t.hi * arcTangentSteps + 0.5);
    const double c = k / arcTangentSteps;
    const Wide difference = add(t, Wide{-c, 0});
    const Wide sum = add(Wide{1, 0}, add(twoProduct(t.hi, c), Wide{t.lo * c, 0}));
    const Wide u = divide(difference, sum);
    // atan u = u (1 - u^2 / 3 + u^4 / 5 - ...), |u| <= 1/128: the bracket less 1 in doubles.
    const double v = u.hi * u.hi;
    const double w = -v * (1.0 / 3 - v * (1.0 / 5 - v * (1.0 / 7 - v * (1.0 / 9 - v * (1.0 / 11)))));
    Wide angle = add(table.values[static_cast<int>(k)], add(u, multiply(u, Wide{w, 0})));
    const Wide halfPi = {halfPi1, halfPi2};
    if (swapped) {
        angle = add(halfPi, negate(angle));
    }
    if (x < 0) {
        angle = add(Wide{2 * halfPi.hi, 2 * halfPi.lo}, negate(angle));
    }
    return y < 0 ? negate(angle) : angle;
}

constexpr double sineCosineError = 0x1p-61;
constexpr double arcTangentError = 0x1p-62;

}  // namespace

extern "C" {

double sin(double x) {
    if (x == 0) {
        return x;  // the zero's sign, which the sums below would lose
    }
    Wide r;
    int quadrant;
    double result;
    if (reduce(x, r, quadrant)) {
        const Wide s = quadrantSine(r, quadrant);
        if (roundsSurely(s, std::fabs(s.hi) * sineCosineError, result)) {
            return result;
        }
    }
    return static_cast<double>(sinl(x));
}

double cos(double x) {
    Wide r;
    int quadrant;
    double result;
    if (reduce(x, r, quadrant)) {
        const Wide c = quadrantCosine(r, quadrant);
        if (roundsSurely(c, std::fabs(c.hi) * sineCosineError, result)) {
            return result;
        }
    }
    return static_cast<double>(cosl(x));
}

double atan2(double y, double x) {
    // Within these bounds every product and quotient above is exact as two doubles.
    const auto moderate = [](double v) { return std::fabs(v) > 0x1p-450 && std::fabs(v) < 0x1p450; };
    if (moderate(x) && moderate(y)) {
        const Wide angle = wideArcTangent(y, x);
        double result;
        if (roundsSurely(angle, std::fabs(angle.hi) * arcTangentError, result)) {
            return result;
        }
    }
    return static_cast<double>(atan2l(y, x));
}

}  // extern "C"

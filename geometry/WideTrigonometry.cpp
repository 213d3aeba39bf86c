// The WebAssembly build's sin, cos and atan2, in place of those of emscripten's C library, which
// differ from glibc's in the last bit of several in a hundred results: enough to move a window point
// of the frame by more than 1e-12. These give the correctly rounded result, as glibc's do wherever
// they are exact. Each is first worked out in double-double arithmetic (about 106 bits) with a
// bound on its error; where that bound leaves the rounding in doubt (about one in a thousand), or the
// argument is outside the range the fast way is made for, the result comes from WebAssembly's
// 113-bit long double (software arithmetic, far slower), rounded once. Only the WebAssembly build
// compiles this file.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "geometry/WideTrigonometry.h"

namespace {

// hi + lo, |lo| at most half an ulp of hi (or an exact sum of two doubles where so said).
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

Wide negate(Wide a) {
    return {-a.hi, -a.lo};
}

// pi / 2 in three doubles.
constexpr double halfPi1 = 0x1.921fb54442d18p+0;
constexpr double halfPi2 = 0x1.1a62633145c07p-54;
constexpr double halfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;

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

// a as two halves of at most 26 bits each (Veltkamp's split), for Dekker's exact product without a
// fused multiply-add; kept beside a constant or a table's value, so that a product with it splits
// only the other factor. Arguments far below 2^996.
struct Halves {
    double hi;
    double lo;
};

constexpr Halves halves(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// The exact product of a whole number k of at most 26 bits with a: Dekker's product with k as its
// own high half.
Wide wholeProduct(double k, Halves a) {
    const double p = k * (a.hi + a.lo);
    return {p, (k * a.hi - p) + k * a.lo};
}

// The exact product of a halved a and any b.
Wide halvedProduct(Halves a, double b) {
    const double p = (a.hi + a.lo) * b;
    const Halves h = halves(b);
    return {p, ((a.hi * h.hi - p) + a.hi * h.lo + a.lo * h.hi) + a.lo * h.lo};
}

constexpr Halves halfPi1Halves = halves(halfPi1);
constexpr Halves halfPi2Halves = halves(halfPi2);

// x less the nearest multiple k of pi / 2, k modulo 4, and a bound on the error of the difference;
// false beyond the reduced range. k has at most 21 bits there, so both products are exact, and
// x - k halfPi1 is exact too (the two lie within a factor of two of each other).
bool reduce(double x, Wide& r, int& quadrant, double& error) {
    if (std::fabs(x) <= 0x1.921fb54442d18p-1) {
        r = {x, 0};
        quadrant = 0;
        error = 0;
        return true;
    }
    if (!(std::fabs(x) < reducedRange)) {
        return false;
    }
    const double k = std::floor(x * twoOverPi + 0.5);
    const Wide p1 = wholeProduct(k, halfPi1Halves);
    const Wide p2 = wholeProduct(k, halfPi2Halves);
    const Wide s = twoSum(x - p1.hi, -p2.hi);
    r = twoSum(s.hi, ((s.lo - p1.lo) - p2.lo) - k * halfPi3);
    quadrant = static_cast<int>(static_cast<long long>(k) & 3);
    // The low sum's roundings, each within 2^-53 of terms below 2^-52 k, and pi / 2 beyond its
    // three parts.
    error = std::fabs(k) * 0x1p-100;
    return true;
}

// sin and cos at c = j / 128, j = 0 to 103 (beyond pi / 4 and the reduction's slack), worked out
// once in the long double, their high parts halved for exact products.
constexpr int sineSteps = 128;
constexpr int sineEntries = 104;
struct SineEntry {
    Wide sine;
    Wide cosine;
    Halves sineHalves;
    Halves cosineHalves;
};
struct SineTable {
    SineEntry values[sineEntries];
    SineTable() {
        for (int j = 0; j < sineEntries; ++j) {
            const long double c = static_cast<long double>(j) / sineSteps;
            const long double s = sinl(c);
            const long double k = cosl(c);
            SineEntry& e = values[j];
            e.sine.hi = static_cast<double>(s);
            e.sine.lo = static_cast<double>(s - e.sine.hi);
            e.cosine.hi = static_cast<double>(k);
            e.cosine.lo = static_cast<double>(k - e.cosine.hi);
            e.sineHalves = halves(e.sine.hi);
            e.cosineHalves = halves(e.cosine.hi);
        }
    }
};

Halves negated(Halves a) {
    return {-a.hi, -a.lo};
}

// sin r and cos r for |r| <= pi / 4 + a little, each within 2^-66 of its size: r = c + d for the
// nearest c = j / 128, |d| <= 1/256, then sin r = sin c (1 + p) + cos c sin d and
// cos r = cos c (1 + p) - sin c sin d, with p = cos d - 1 and sin d = d + d q by their series in
// doubles (p and q are below 2^-17, so a double's rounding there stays below 2^-69 of the result).
void sineCosine(Wide r, Wide& sine, Wide& cosine) {
    static const SineTable table;
    // Rounded exactly (|r.hi| sineSteps is exact, and nearbyint rounds it once), so that
    // |r.hi| >= c / 2.
    const double scaled = std::nearbyint(std::fabs(r.hi) * sineSteps);
    const int j = static_cast<int>(scaled);
    const double c = std::copysign(scaled / sineSteps, r.hi);
    // r.hi - c is exact: both lie within a factor of two of each other, or c is 0.
    const Wide d = twoSum(r.hi - c, r.lo);
    const double z = d.hi * d.hi + 2 * d.hi * d.lo;
    const double p = z * (-0.5 + z * (1.0 / 24 - z * (1.0 / 720 - z * (1.0 / 40320 - z * (1.0 / 3628800)))));
    const double q = z * (-1.0 / 6 + z * (1.0 / 120 - z * (1.0 / 5040 - z * (1.0 / 362880))));
    const Wide sd = quickTwoSum(d.hi, d.lo + d.hi * q);
    const SineEntry& e = table.values[j];
    const bool negative = r.hi < 0;
    const Wide s = negative ? negate(e.sine) : e.sine;
    const Halves sh = negative ? negated(e.sineHalves) : e.sineHalves;
    const Wide k = e.cosine;
    // cos c sin d and sin c sin d, exactly as two doubles but for the low parts' products.
    Wide ks = halvedProduct(e.cosineHalves, sd.hi);
    ks.lo += k.hi * sd.lo + k.lo * sd.hi;
    Wide ss = halvedProduct(sh, sd.hi);
    ss.lo += s.hi * sd.lo + s.lo * sd.hi;
    const Wide sineHead = twoSum(s.hi, ks.hi);
    sine = quickTwoSum(sineHead.hi, sineHead.lo + (ks.lo + (s.lo + s.hi * p)));
    const Wide cosineHead = twoSum(k.hi, -ss.hi);
    cosine = quickTwoSum(cosineHead.hi, cosineHead.lo + (-ss.lo + (k.lo + k.hi * p)));
}

// The sine and cosine of x from those of the reduced argument.
void quadrantSineCosine(Wide r, int quadrant, Wide& sine, Wide& cosine) {
    Wide s;
    Wide k;
    sineCosine(r, s, k);
    switch (quadrant) {
        case 0:
            sine = s;
            cosine = k;
            break;
        case 1:
            sine = k;
            cosine = negate(s);
            break;
        case 2:
            sine = negate(s);
            cosine = negate(k);
            break;
        default:
            sine = negate(k);
            cosine = s;
            break;
    }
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

// atan2 for finite, non-zero y and x of moderate size: with n / m the smaller over the larger
// magnitude, atan(n / m) = atan c + atan u, u = (n - c m) / (m + c n), for the nearest c = k / 64;
// atan u by its series, and the octant turned back with pi / 2 and pi in double-double. Within
// 2^-65 of its size.
Wide wideArcTangent(double y, double x) {
    static const ArcTangentTable table;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool swapped = ay > ax;
    const double n = swapped ? ax : ay;
    const double m = swapped ? ay : ax;
    // The nearest step, but the first one only from a little past its lower edge: the quotient's
    // rounding must not take n / m below c / 2 (see the difference below).
    const double k = std::floor(n / m * arcTangentSteps + (0.5 - 0x1p-20));
    const double c = k / arcTangentSteps;
    // c has at most 7 bits, so its products with the halves of n and m are exact.
    const Halves mh = halves(m);
    const Halves nh = halves(n);
    // n - c mh.hi is exact: the two lie within a factor of two of each other, or c is 0.
    const Wide numerator = twoSum(n - c * mh.hi, -(c * mh.lo));
    // c n <= m; the low half's product below 2^-27 m, its sum's rounding far below what matters.
    const Wide partial = quickTwoSum(m, c * nh.hi);
    const Wide denominator = quickTwoSum(partial.hi, partial.lo + c * nh.lo);
    const double u1 = numerator.hi / denominator.hi;
    const Wide back = halvedProduct(halves(denominator.hi), u1);
    const double u2 =
        (((numerator.hi - back.hi) - back.lo) + numerator.lo - u1 * denominator.lo) / denominator.hi;
    // atan u = u (1 - u^2 / 3 + u^4 / 5 - ...), |u| <= 1/128 and a little: the bracket less 1 in
    // doubles.
    const double v = u1 * u1;
    const double w = -v * (1.0 / 3 - v * (1.0 / 5 - v * (1.0 / 7 - v * (1.0 / 9 - v * (1.0 / 11)))));
    const Wide& base = table.values[static_cast<int>(k)];
    const Wide head = twoSum(base.hi, u1);
    const double tail = head.lo + (base.lo + (u2 + u1 * w));
    // The octant: pi / 2 - a, pi - a or pi / 2 + a, each at least as large as a, so the low
    // parts' sum loses nothing that matters.
    double turnHi = 0;
    double turnLo = 0;
    double sign = 1;
    if (swapped) {
        turnHi = halfPi1;
        turnLo = halfPi2;
        sign = x < 0 ? 1 : -1;
    } else if (x < 0) {
        turnHi = 2 * halfPi1;
        turnLo = 2 * halfPi2;
        sign = -1;
    }
    const Wide turned = twoSum(turnHi, sign * head.hi);
    const Wide angle = quickTwoSum(turned.hi, turned.lo + (turnLo + sign * tail));
    return y < 0 ? negate(angle) : angle;
}

constexpr double sineCosineError = 0x1p-64;
constexpr double arcTangentError = 0x1p-63;

}  // namespace

namespace morvane {

SineCosine sineCosine(double x) {
    Wide r;
    int quadrant;
    double reductionError;
    if (std::fabs(x) > 0x1p-500 && reduce(x, r, quadrant, reductionError)) {
        Wide s;
        Wide c;
        quadrantSineCosine(r, quadrant, s, c);
        SineCosine result;
        if (!roundsSurely(s, std::fabs(s.hi) * sineCosineError + reductionError, result.sine)) {
            result.sine = static_cast<double>(sinl(x));
        }
        if (!roundsSurely(c, std::fabs(c.hi) * sineCosineError + reductionError, result.cosine)) {
            result.cosine = static_cast<double>(cosl(x));
        }
        return result;
    }
    return {sin(x), cos(x)};
}

}  // namespace morvane

extern "C" {

double sin(double x) {
    if (x == 0) {
        return x;  // the zero's sign, which the sums below would lose
    }
    Wide r;
    int quadrant;
    double reductionError;
    double result;
    if (std::fabs(x) > 0x1p-500 && reduce(x, r, quadrant, reductionError)) {
        Wide s;
        Wide c;
        quadrantSineCosine(r, quadrant, s, c);
        if (roundsSurely(s, std::fabs(s.hi) * sineCosineError + reductionError, result)) {
            return result;
        }
    }
    return static_cast<double>(sinl(x));
}

double cos(double x) {
    Wide r;
    int quadrant;
    double reductionError;
    double result;
    if (std::fabs(x) > 0x1p-500 && reduce(x, r, quadrant, reductionError)) {
        Wide s;
        Wide c;
        quadrantSineCosine(r, quadrant, s, c);
        if (roundsSurely(c, std::fabs(c.hi) * sineCosineError + reductionError, result)) {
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

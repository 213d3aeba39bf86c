// The WebAssembly build's sin, cos and atan2, in place of those of emscripten's C library, which
// differ from glibc's in the last bit of several in a hundred results: enough to move a window point
// of the frame by more than 1e-12. These give the correctly rounded result, as glibc's do wherever
// they are exact. Each is first worked out in double-double arithmetic (about 106 bits) with a
// bound on its error; where that bound leaves the rounding in doubt (about one in a thousand), or the
// argument is outside the range the fast way is made for, the result comes from WebAssembly's
// 113-bit long double (software arithmetic, far slower), rounded once. Only the WebAssembly build
// compiles this file.
//
// The fast way is written once for a lone double and for a pair in WebAssembly's SIMD
// (WideArithmetic.h): a frame's vertex has two angles to turn into sines and cosines and two
// atan2 to work out, and the pair's two lanes cost little more than one. Branches are selections
// lane by lane, so every lane goes through the same operations in the same order as a lone double.
#include <cmath>
#include <cstdint>
#include <utility>

#include "geometry/Conversion.h"
#include "geometry/WideArithmetic.h"
#include "geometry/WideTrigonometry.h"

namespace {

using morvane::absolute;
using morvane::both;
using morvane::Doubles2;
using morvane::either;
using morvane::halvedProduct;
using morvane::halves;
using morvane::LaneTraits;
using morvane::negatedWhere;
using morvane::Pair;
using morvane::quickTwoSum;
using morvane::select;
using morvane::splat;
using morvane::Truth;
using morvane::twoSum;

template <typename V>
constexpr int laneCount = morvane::LaneTraits<V>::count;

template <typename V>
double laneOf(V v, int i) {
    return morvane::LaneTraits<V>::get(v, i);
}

template <typename V>
bool isTrue(Truth<V> t, int i) {
    return morvane::LaneTraits<V>::isTrue(t, i);
}

// pi / 2 in three doubles.
constexpr double halfPi1 = 0x1.921fb54442d18p+0;
constexpr double halfPi2 = 0x1.1a62633145c07p-54;
constexpr double halfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;

// Arguments beyond this are left to the long double: the reduction below is exact only for small
// multiples of pi / 2 (the frames' angles lie within a few turns).
constexpr double reducedRange = 1 << 20;

// Per lane, whether the double nearest the value, which lies within bound of s.hi + s.lo, is
// surely s.hi: false where the bound does not settle which double that is.
template <typename V>
Truth<V> roundsSurely(Pair<V> s, V bound) {
    // The power of two at or below |s.hi|, its exponent bits alone: infinity where s.hi is not
    // finite, zero where it is subnormal.
    const V power = morvane::fromBits<V>(morvane::bitsOf(s.hi) & 0x7FF0000000000000);
    // The half ulp on the side lo lies: below a power of two it is half as large. Tiny and
    // non-finite results are left to the long double; the product is exact where it counts.
    const Truth<V> towardZero = (s.lo < 0) ^ (s.hi < 0);
    const Truth<V> below = both(absolute(s.hi) == power, towardZero);
    const V half = power * select(below, splat<V>(0x1p-54), splat<V>(0x1p-53));
    const Truth<V> sure =
        both(both(power < HUGE_VAL, half >= 0x1p-1022), absolute(absolute(s.lo) - half) > bound);
    return either(both(s.hi == 0, bound == 0), both(s.hi != 0, sure));
}

// The same test for a lone double, in its exponent's bits: there a choice between two doubles
// costs a branch that the sign of lo leaves to chance, a choice between two integers none.
template <>
bool roundsSurely(Pair<double> s, double bound) {
    if (s.hi == 0) {
        return bound == 0;
    }
    const std::int64_t bits = morvane::bitsOf(s.hi);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const bool towardZero = (s.lo < 0) != (s.hi < 0);
    const int halfExponent = exponent - ((bits & 0xFFFFFFFFFFFFF) == 0 && towardZero ? 54 : 53);
    if (exponent == 0x7FF || halfExponent < 1) {
        return false;
    }
    const double half = morvane::fromBits<double>(std::int64_t{halfExponent} << 52);
    return std::fabs(std::fabs(s.lo) - half) > bound;
}

// The exact product of a whole number k of at most 26 bits with a: Dekker's product with k as its
// own high half.
template <typename V>
Pair<V> wholeProduct(V k, Pair<double> a) {
    const V p = k * (a.hi + a.lo);
    return {p, (k * a.hi - p) + k * a.lo};
}

constexpr Pair<double> halfPi1Halves = halves(halfPi1);
constexpr Pair<double> halfPi2Halves = halves(halfPi2);

// x less the nearest multiple k of pi / 2, k modulo 4, and a bound on the error of the difference,
// for |x| below the reduced range. k has at most 21 bits there, so both products are exact, and
// x - k halfPi1 is exact too (the two lie within a factor of two of each other). Up to pi / 4, x
// itself, k 0.
template <typename V>
struct Reduced {
    Pair<V> r;
    V quadrant;
    V error;
};

template <typename V>
Reduced<V> reduce(V x) {
    const Truth<V> unreduced = absolute(x) <= 0x1.921fb54442d18p-1;
    const V k = select(unreduced, splat<V>(0), morvane::floor(x * twoOverPi + 0.5));
    const Pair<V> p1 = wholeProduct(k, halfPi1Halves);
    const Pair<V> p2 = wholeProduct(k, halfPi2Halves);
    const Pair<V> s = twoSum(x - p1.hi, -p2.hi);
    const Pair<V> r = twoSum(s.hi, ((s.lo - p1.lo) - p2.lo) - k * halfPi3);
    // The low sum's roundings, each within 2^-53 of terms below 2^-52 k, and pi / 2 beyond its
    // three parts.
    return {{select(unreduced, x, r.hi), select(unreduced, splat<V>(0), r.lo)},
            k - 4 * morvane::floor(k * 0.25),
            absolute(k) * 0x1p-100};
}

// A lone double's reduction out of line: the whole of sin in one function runs markedly slower
// under WebAssembly's compilers (so also its table step and atan2's below).
[[gnu::noinline]] Reduced<double> reduceLone(double x) {
    return reduce(x);
}

template <typename V>
Reduced<V> reduceOf(V x) {
    if constexpr (laneCount<V> == 1) {
        return reduceLone(x);
    } else {
        return reduce(x);
    }
}

// The table entries of each lane's index, side by side.
template <typename V, std::size_t... lane>
Pair<V> gathered(const Pair<double>* table, V index, std::index_sequence<lane...>) {
    const int j[] = {morvane::toInt(laneOf(index, lane))...};
    return {morvane::LaneTraits<V>::of(table[j[lane]].hi...),
            morvane::LaneTraits<V>::of(table[j[lane]].lo...)};
}

template <typename V>
Pair<V> gathered(const Pair<double>* table, V index) {
    return gathered(table, index, std::make_index_sequence<laneCount<V>>());
}

// sin and cos at c = j / 128, j = 0 to 103 (beyond pi / 4 and the reduction's slack), worked out
// once in the long double.
constexpr int sineSteps = 128;
constexpr int sineEntries = 104;
struct SineTable {
    Pair<double> sine[sineEntries];
    Pair<double> cosine[sineEntries];
    SineTable() {
        for (int j = 0; j < sineEntries; ++j) {
            const long double c = static_cast<long double>(j) / sineSteps;
            const long double s = sinl(c);
            const long double k = cosl(c);
            sine[j].hi = static_cast<double>(s);
            sine[j].lo = static_cast<double>(s - sine[j].hi);
            cosine[j].hi = static_cast<double>(k);
            cosine[j].lo = static_cast<double>(k - cosine[j].hi);
        }
    }
};

// sin r and cos r for |r| <= pi / 4 + a little, each within 2^-66 of its size: r = c + d for the
// nearest c = j / 128, |d| <= 1/256, then sin r = sin c (1 + p) + cos c sin d and
// cos r = cos c (1 + p) - sin c sin d, with p = cos d - 1 and sin d = d + d q by their series in
// doubles (p and q are below 2^-17, so a double's rounding there stays below 2^-69 of the result).
// d^2 <= 2^-16, so the series stop where their next terms, d^8 / 8! and d^8 / 9!, are below 2^-79.
template <typename V>
void sineCosine(Pair<V> r, Pair<V>& sine, Pair<V>& cosine) {
    static const SineTable table;
    // Rounded exactly (|r.hi| sineSteps is exact, and nearest rounds it once), so that
    // |r.hi| >= c / 2.
    const V scaled = morvane::nearest(absolute(r.hi) * sineSteps);
    const V c = morvane::copySign(scaled / sineSteps, r.hi);
    // r.hi - c is exact: both lie within a factor of two of each other, or c is 0.
    const Pair<V> d = twoSum(r.hi - c, r.lo);
    const V z = d.hi * d.hi + 2 * d.hi * d.lo;
    const V p = z * (-0.5 + z * (1.0 / 24 - z * (1.0 / 720)));
    const V q = z * (-1.0 / 6 + z * (1.0 / 120 - z * (1.0 / 5040)));
    const Pair<V> sd = quickTwoSum(d.hi, d.lo + d.hi * q);
    const Truth<V> negative = r.hi < 0;
    // The table's high parts halved here: cheaper than two more entries a lane.
    const Pair<V> sineC = gathered(table.sine, scaled);
    const Pair<V> s = negatedWhere(negative, sineC);
    const Pair<V> sh = negatedWhere(negative, halves(sineC.hi));
    const Pair<V> k = gathered(table.cosine, scaled);
    // cos c sin d and sin c sin d, exactly as two doubles but for the low parts' products.
    Pair<V> ks = halvedProduct(halves(k.hi), sd.hi);
    ks.lo = ks.lo + (k.hi * sd.lo + k.lo * sd.hi);
    Pair<V> ss = halvedProduct(sh, sd.hi);
    ss.lo = ss.lo + (s.hi * sd.lo + s.lo * sd.hi);
    const Pair<V> sineHead = twoSum(s.hi, ks.hi);
    sine = quickTwoSum(sineHead.hi, sineHead.lo + (ks.lo + (s.lo + s.hi * p)));
    const Pair<V> cosineHead = twoSum(k.hi, -ss.hi);
    cosine = quickTwoSum(cosineHead.hi, cosineHead.lo + (-ss.lo + (k.lo + k.hi * p)));
}

[[gnu::noinline]] void sineCosineLone(Pair<double> r, Pair<double>& sine, Pair<double>& cosine) {
    sineCosine(r, sine, cosine);
}

template <typename V>
void sineCosineOf(Pair<V> r, Pair<V>& sine, Pair<V>& cosine) {
    if constexpr (laneCount<V> == 1) {
        sineCosineLone(r, sine, cosine);
    } else {
        sineCosine(r, sine, cosine);
    }
}

constexpr double sineCosineError = 0x1p-64;

// Each lane's sine and cosine as far as the fast way settles them: the rounded values, and per
// lane whether each is sure.
template <typename V>
struct SineCosineEstimate {
    V sine;
    V cosine;
    Truth<V> sineSure;
    Truth<V> cosineSure;
};

template <typename V>
SineCosineEstimate<V> estimateSineCosine(V x) {
    const Truth<V> fast = both(absolute(x) > 0x1p-500, absolute(x) < reducedRange);
    // The other lanes' work is thrown away; a small argument keeps the table's index in range.
    const Reduced<V> reduced = reduceOf(select(fast, x, splat<V>(1)));
    Pair<V> s;
    Pair<V> k;
    sineCosineOf(reduced.r, s, k);
    // The quadrant's turn: sin and cos of r, or cos and -sin, -sin and -cos, -cos and sin.
    const V n = reduced.quadrant;
    const Truth<V> odd = either(n == 1, n == 3);
    const Pair<V> sine = negatedWhere(n >= 2, Pair<V>{select(odd, k.hi, s.hi), select(odd, k.lo, s.lo)});
    const Pair<V> cosine =
        negatedWhere(either(n == 1, n == 2), Pair<V>{select(odd, s.hi, k.hi), select(odd, s.lo, k.lo)});
    return {sine.hi, cosine.hi,
            both(fast, roundsSurely(sine, absolute(sine.hi) * sineCosineError + reduced.error)),
            both(fast, roundsSurely(cosine, absolute(cosine.hi) * sineCosineError + reduced.error))};
}

// The long double's, where the fast way leaves a result in doubt.
double wideSine(double x) {
    return x == 0 ? x : static_cast<double>(sinl(x));  // the zero's sign, which the sums would lose
}

double wideCosine(double x) {
    return static_cast<double>(cosl(x));
}

// Lane i of sineCosine over the lanes x.
template <typename V>
morvane::SineCosine sineCosineLane(const SineCosineEstimate<V>& e, int i, V x) {
    const double xi = laneOf(x, i);
    return {isTrue<V>(e.sineSure, i) ? laneOf(e.sine, i) : wideSine(xi),
            isTrue<V>(e.cosineSure, i) ? laneOf(e.cosine, i) : wideCosine(xi)};
}

// atan(k / 64) for k = 0 to 64, worked out once in the long double.
constexpr int arcTangentSteps = 64;
struct ArcTangentTable {
    Pair<double> values[arcTangentSteps + 1];
    ArcTangentTable() {
        for (int k = 0; k <= arcTangentSteps; ++k) {
            const long double wide = atanl(static_cast<long double>(k) / arcTangentSteps);
            values[k].hi = static_cast<double>(wide);
            values[k].lo = static_cast<double>(wide - values[k].hi);
        }
    }
};

// atan(n / m) for 0 <= n <= m: atan c + atan u, u = (n - c m) / (m + c n), for the nearest
// c = k / 64; atan u = u (1 - u^2 / 3 + u^4 / 5 - ...), |u| <= 1/128 and a little, the bracket less
// 1 in doubles, to u^8 / 9: the next term, u^10 / 11, is below 2^-73 of u.
template <typename V>
Pair<V> firstOctantArcTangent(V n, V m) {
    static const ArcTangentTable table;
    // The nearest step, but the first one only from a little past its lower edge: the quotient's
    // rounding must not take n / m below c / 2 (see the difference below).
    const V k = morvane::floor(n / m * arcTangentSteps + (0.5 - 0x1p-20));
    const V c = k / arcTangentSteps;
    // c has at most 7 bits, so its products with the halves of n and m are exact.
    const Pair<V> mh = halves(m);
    const Pair<V> nh = halves(n);
    // n - c mh.hi is exact: the two lie within a factor of two of each other, or c is 0.
    const Pair<V> numerator = twoSum(n - c * mh.hi, -(c * mh.lo));
    // c n <= m; the low half's product below 2^-27 m, its sum's rounding far below what matters.
    const Pair<V> partial = quickTwoSum(m, c * nh.hi);
    const Pair<V> denominator = quickTwoSum(partial.hi, partial.lo + c * nh.lo);
    const V u1 = numerator.hi / denominator.hi;
    const Pair<V> back = halvedProduct(halves(denominator.hi), u1);
    const V u2 = (((numerator.hi - back.hi) - back.lo) + numerator.lo - u1 * denominator.lo) / denominator.hi;
    const V v = u1 * u1;
    const V w = -v * (1.0 / 3 - v * (1.0 / 5 - v * (1.0 / 7 - v * (1.0 / 9))));
    const Pair<V> base = gathered(table.values, k);
    const Pair<V> head = twoSum(base.hi, u1);
    return {head.hi, head.lo + (base.lo + (u2 + u1 * w))};
}

[[gnu::noinline]] Pair<double> firstOctantArcTangentLone(double n, double m) {
    return firstOctantArcTangent(n, m);
}

template <typename V>
Pair<V> firstOctantArcTangentOf(V n, V m) {
    if constexpr (laneCount<V> == 1) {
        return firstOctantArcTangentLone(n, m);
    } else {
        return firstOctantArcTangent(n, m);
    }
}

// atan2 for finite, non-zero y and x of moderate size, with n / m the smaller over the larger
// magnitude, the octant turned back with pi / 2 and pi in double-double. Within 2^-65 of its size.
template <typename V>
Pair<V> wideArcTangent(V y, V x) {
    const V ax = absolute(x);
    const V ay = absolute(y);
    const Truth<V> swapped = ay > ax;
    const Pair<V> a = firstOctantArcTangentOf(select(swapped, ax, ay), select(swapped, ay, ax));
    // The octant: pi / 2 - a, pi - a or pi / 2 + a, each at least as large as a, so the low
    // parts' sum loses nothing that matters.
    const Truth<V> left = x < 0;
    const V turnHi = select(swapped, splat<V>(halfPi1), select(left, splat<V>(2 * halfPi1), splat<V>(0)));
    const V turnLo = select(swapped, splat<V>(halfPi2), select(left, splat<V>(2 * halfPi2), splat<V>(0)));
    const V sign = select(swapped ^ left, splat<V>(-1), splat<V>(1));
    const Pair<V> turned = twoSum(turnHi, sign * a.hi);
    const Pair<V> angle = quickTwoSum(turned.hi, turned.lo + (turnLo + sign * a.lo));
    return negatedWhere(y < 0, angle);
}

constexpr double arcTangentError = 0x1p-63;

// Each lane's atan2 where the fast way settles it; elsewhere the long double's.
template <typename V>
V arcTangent(V y, V x) {
    // Within these bounds every product and quotient above is exact as two doubles.
    const auto moderate = [](V v) { return both(absolute(v) > 0x1p-450, absolute(v) < 0x1p450); };
    const Truth<V> fast = both(moderate(x), moderate(y));
    const Pair<V> angle = wideArcTangent(select(fast, y, splat<V>(1)), select(fast, x, splat<V>(1)));
    const Truth<V> sure = both(fast, roundsSurely(angle, absolute(angle.hi) * arcTangentError));
    V result = angle.hi;
    for (int i = 0; i < laneCount<V>; ++i) {
        if (!isTrue<V>(sure, i)) {
            morvane::LaneTraits<V>::set(result, i, static_cast<double>(atan2l(laneOf(y, i), laneOf(x, i))));
        }
    }
    return result;
}

}  // namespace

namespace morvane {

SineCosine sineCosine(double x) {
    return sineCosineLane(estimateSineCosine(x), 0, x);
}

SineCosines sineCosines(double a, double b) {
    const Doubles2 x{a, b};
    const SineCosineEstimate<Doubles2> e = estimateSineCosine(x);
    return {sineCosineLane(e, 0, x), sineCosineLane(e, 1, x)};
}

ArcTangents arcTangents(double y0, double x0, double y1, double x1) {
    const Doubles2 angles = arcTangent(Doubles2{y0, y1}, Doubles2{x0, x1});
    return {angles[0], angles[1]};
}

}  // namespace morvane

extern "C" {

double sin(double x) {
    const SineCosineEstimate<double> e = estimateSineCosine(x);
    return e.sineSure ? e.sine : wideSine(x);
}

double cos(double x) {
    const SineCosineEstimate<double> e = estimateSineCosine(x);
    return e.cosineSure ? e.cosine : wideCosine(x);
}

double atan2(double y, double x) {
    return arcTangent(y, x);
}

}  // extern "C"

#pragma once

// Double-double arithmetic for WideTrigonometry.cpp on a lone double or on two at once, in the
// lanes of a vector (WebAssembly's f64x2 in a build with SIMD). Every operation is the IEEE one of
// each lane, and the code is the same for either, so a lane's result is that of a lone double, bit
// for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace morvane {

typedef double Doubles2 __attribute__((vector_size(16)));

// What a width's lanes need beyond +, -, * and /: its truth values (all ones or zero a lane for a
// vector, bool for a lone double) and its bits as integers.
template <typename V>
struct LaneTraits {
    using Truth = decltype(V{} < V{});
    using Bits = Truth;
    static constexpr int count = sizeof(V) / sizeof(double);
    static double get(V v, int i) { return v[i]; }
    static void set(V& v, int i, double x) { v[i] = x; }
    static bool isTrue(Truth t, int i) { return t[i] != 0; }
    template <typename... D>
    static V of(D... d) {
        return V{d...};
    }
    static V select(Truth m, V a, V b) {
        Bits x;
        Bits y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        const Bits r = (m & x) | (~m & y);
        V v;
        std::memcpy(&v, &r, sizeof v);
        return v;
    }
};

template <>
struct LaneTraits<double> {
    using Truth = bool;
    using Bits = std::int64_t;
    static constexpr int count = 1;
    static double get(double v, int) { return v; }
    static void set(double& v, int, double x) { v = x; }
    static bool isTrue(bool t, int) { return t; }
    static double select(bool m, double a, double b) { return m ? a : b; }
    static double of(double d) { return d; }
};

// Both true, either true, lane by lane.
template <typename T>
T both(T x, T y) {
    return x & y;
}
inline bool both(bool x, bool y) {
    return x && y;
}
template <typename T>
T either(T x, T y) {
    return x | y;
}
inline bool either(bool x, bool y) {
    return x || y;
}

template <typename V>
using Truth = typename LaneTraits<V>::Truth;
template <typename V>
using Bits = typename LaneTraits<V>::Bits;

template <typename V>
V select(Truth<V> m, V a, V b) {
    return LaneTraits<V>::select(m, a, b);
}

// x in every lane.
template <typename V>
V splat(double x) {
    if constexpr (LaneTraits<V>::count == 1) {
        return x;
    } else {
        return V{x, x};
    }
}

template <typename V>
Bits<V> bitsOf(V v) {
    Bits<V> bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

template <typename V>
V fromBits(Bits<V> bits) {
    V v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

constexpr std::int64_t signBit = INT64_MIN;

template <typename V>
V absolute(V v) {
    return fromBits<V>(bitsOf(v) & ~signBit);
}

// The magnitude of m with the sign of s, as std::copysign.
template <typename V>
V copySign(V m, V s) {
    return fromBits<V>((bitsOf(m) & ~signBit) | (bitsOf(s) & signBit));
}

// A lone double's own instructions: its bits would cross to the integer unit and back.
inline double absolute(double v) {
    return std::fabs(v);
}

inline double copySign(double m, double s) {
    return std::copysign(m, s);
}

// Lane by lane; WebAssembly's own instruction for a pair of lanes in a build with SIMD.
#ifdef __wasm_simd128__
inline Doubles2 floor(Doubles2 v) {
    return reinterpret_cast<Doubles2>(wasm_f64x2_floor(reinterpret_cast<v128_t>(v)));
}
inline Doubles2 nearest(Doubles2 v) {
    return reinterpret_cast<Doubles2>(wasm_f64x2_nearest(reinterpret_cast<v128_t>(v)));
}
#endif

template <typename V>
V floor(V v) {
    for (int i = 0; i < LaneTraits<V>::count; ++i) {
        LaneTraits<V>::set(v, i, std::floor(LaneTraits<V>::get(v, i)));
    }
    return v;
}

// To the nearest whole number, ties to even, as std::nearbyint in the default rounding.
template <typename V>
V nearest(V v) {
    for (int i = 0; i < LaneTraits<V>::count; ++i) {
        LaneTraits<V>::set(v, i, std::nearbyint(LaneTraits<V>::get(v, i)));
    }
    return v;
}

// hi + lo, |lo| at most half an ulp of hi (or an exact sum of two doubles where so said).
template <typename V>
struct Pair {
    V hi;
    V lo;
};

template <typename V>
Pair<V> twoSum(V a, V b) {
    const V s = a + b;
    const V v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// |a| >= |b| or a == 0.
template <typename V>
Pair<V> quickTwoSum(V a, V b) {
    const V s = a + b;
    return {s, b - (s - a)};
}

// Per lane, a or its negative.
template <typename V>
Pair<V> negatedWhere(Truth<V> m, Pair<V> a) {
    return {select(m, -a.hi, a.hi), select(m, -a.lo, a.lo)};
}

// Alone, the sign bits flipped where m holds: a choice between two doubles would cost a branch
// that m, often a sign, leaves to chance.
inline Pair<double> negatedWhere(bool m, Pair<double> a) {
    const std::int64_t flip = static_cast<std::int64_t>(static_cast<std::uint64_t>(m) << 63);
    return {fromBits<double>(bitsOf(a.hi) ^ flip), fromBits<double>(bitsOf(a.lo) ^ flip)};
}

// a as two halves of at most 26 bits each (Veltkamp's split), for Dekker's exact product without a
// fused multiply-add; kept beside a constant or a table's value, so that a product with it splits
// only the other factor. Arguments far below 2^996.
template <typename V>
constexpr Pair<V> halves(V a) {
    const V c = 134217729.0 * a;  // 2^27 + 1
    const V hi = c - (c - a);
    return {hi, a - hi};
}

// The exact product of a halved a and any b.
template <typename V>
Pair<V> halvedProduct(Pair<V> a, V b) {
    const V p = (a.hi + a.lo) * b;
    const Pair<V> h = halves(b);
    return {p, ((a.hi * h.hi - p) + a.hi * h.lo + a.lo * h.hi) + a.lo * h.lo};
}

}  // namespace morvane

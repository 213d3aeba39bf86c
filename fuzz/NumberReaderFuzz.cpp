// The number reader on any bytes: each read must give the same result whatever the size of its
// buffer (so refills in the middle of a number change nothing), a real read is finite, and a failed
// read leaves its target alone and fails every read after it; reals read in bulk are the reals read
// one by one.
//
// Input: one byte that chooses which reads are integers (its bits, in turn), one byte for the small
// buffer's size, then the text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "numbers/NumberReader.h"

namespace {

struct Read {
    bool ok;
    double real;
    std::int32_t integer;
    std::int64_t line;
    std::int64_t column;
};

std::vector<Read> readAll(const std::uint8_t* text, std::size_t size, std::uint8_t pattern,
                          std::size_t buffer) {
    std::vector<Read> reads;
    std::FILE* file =
        size > 0 ? fmemopen(const_cast<std::uint8_t*>(text), size, "rb") : std::fopen("/dev/null", "rb");
    if (file == nullptr) {
        std::abort();
    }
    morvane::NumberReader reader(file, buffer);
    // Every read that succeeds takes at least one byte, so this many reads reach the end.
    for (std::size_t k = 0; k <= size + 1; ++k) {
        Read r{false, -7.5, -7, 0, 0};
        const bool integer = (pattern >> (k % 8)) & 1;
        r.ok = integer ? reader.readInt(r.integer) : reader.readReal(r.real);
        r.line = reader.startLine();
        r.column = reader.startColumn();
        if (!r.ok && (r.real != -7.5 || r.integer != -7)) {
            std::fprintf(stderr, "a failed read changed its target\n");
            std::abort();
        }
        if (r.ok && !integer && !std::isfinite(r.real)) {
            std::fprintf(stderr, "a real read gave %g\n", r.real);
            std::abort();
        }
        if (!reads.empty() && !reads.back().ok && r.ok) {
            std::fprintf(stderr, "a read after a failed one succeeded\n");
            std::abort();
        }
        reads.push_back(r);
        if (!r.ok) {
            break;
        }
    }
    std::fclose(file);
    return reads;
}

// The reals of the text read in chunks of readReals (so in blocks split across the cores where the
// buffer is large enough) must be those read one by one: the same values, as many of them, and the
// failed read at the same place with the same system error.
void compareBulk(const std::uint8_t* text, std::size_t size, std::uint8_t pattern, std::size_t buffer) {
    auto open = [&] {
        std::FILE* file =
            size > 0 ? fmemopen(const_cast<std::uint8_t*>(text), size, "rb") : std::fopen("/dev/null", "rb");
        if (file == nullptr) {
            std::abort();
        }
        return file;
    };
    std::vector<double> one;
    std::FILE* a = open();
    morvane::NumberReader byOne(a, morvane::NumberReader::defaultBufferSize);
    for (double v = 0; byOne.readReal(v);) {
        one.push_back(v);
    }
    std::fclose(a);
    std::vector<double> many(size + 2, -7.5);
    std::FILE* b = open();
    morvane::NumberReader inBulk(b, buffer);
    std::size_t got = 0;
    for (std::size_t k = 0; got < many.size(); ++k) {
        const std::size_t chunk =
            std::min<std::size_t>(1 + ((pattern >> (k % 8)) & 1) * 97, many.size() - got);
        const std::size_t read = inBulk.readReals(many.data() + got, chunk);
        got += read;
        if (read < chunk) {
            break;
        }
    }
    std::fclose(b);
    const bool same =
        got == one.size() && (got == 0 || std::memcmp(many.data(), one.data(), got * sizeof(double)) == 0) &&
        many[got] == -7.5 && inBulk.startLine() == byOne.startLine() &&
        inBulk.startColumn() == byOne.startColumn() && inBulk.systemError() == byOne.systemError();
    if (!same) {
        std::fprintf(
            stderr,
            "in bulk with a buffer of %zu: %zu reals, failed at %lld:%lld; one by one: %zu, at %lld:%lld\n",
            buffer, got, static_cast<long long>(inBulk.startLine()),
            static_cast<long long>(inBulk.startColumn()), one.size(),
            static_cast<long long>(byOne.startLine()), static_cast<long long>(byOne.startColumn()));
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t pattern = data[0];
    const std::size_t small = morvane::NumberReader::minBufferSize + data[1] % 61;
    const std::vector<Read> a = readAll(data + 2, size - 2, pattern, small);
    const std::vector<Read> b =
        readAll(data + 2, size - 2, pattern, morvane::NumberReader::defaultBufferSize);
    if (a.size() != b.size()) {
        std::fprintf(stderr, "%zu reads with a buffer of %zu, %zu with the default\n", a.size(), small,
                     b.size());
        std::abort();
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const bool same = a[k].ok == b[k].ok && std::memcmp(&a[k].real, &b[k].real, sizeof(double)) == 0 &&
                          a[k].integer == b[k].integer && a[k].line == b[k].line &&
                          a[k].column == b[k].column;
        if (!same) {
            std::fprintf(stderr,
                         "read %zu differs with a buffer of %zu: %d %.17g %d at %lld:%lld against %d %.17g "
                         "%d at %lld:%lld\n",
                         k, small, a[k].ok, a[k].real, a[k].integer, static_cast<long long>(a[k].line),
                         static_cast<long long>(a[k].column), b[k].ok, b[k].real, b[k].integer,
                         static_cast<long long>(b[k].line), static_cast<long long>(b[k].column));
            std::abort();
        }
    }
    compareBulk(data + 2, size - 2, pattern, (data[1] & 0x80) != 0 ? 2048 : small);
    return 0;
}

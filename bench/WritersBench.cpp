#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parallel/Workers.h"
#include "platform/raster/RasterWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "writers/SvgWriter.h"
#include "writers/png/Palette.h"
#include "writers/png/PngWriter.h"

namespace {

using morvane::platform::Colour;
using morvane::platform::Window;

// The viewer's frame of data/surf40.dat at size x size pixels, zoomed: after a few clicks, the
// observer raised, the surface zoomed across the whole frame and the light turned; otherwise the
// first view, white above and below the surface.
const Window& frameOfSurf40(std::int32_t size, bool zoomed = true) {
    static std::vector<std::pair<bool, std::unique_ptr<Window>>> frames;
    for (const auto& [z, frame] : frames) {
        if (frame->width == size && z == zoomed) {
            return *frame;
        }
    }
    morvane::Scene scene;
    scene.frameScale = static_cast<double>(size) / static_cast<double>(morvane::Scene::viewSize);
    auto window = std::make_unique<Window>(size, size);
    scene.openSurface((std::string(MORVANE_DATA) + "/surf40.dat").c_str());
    const std::pair<std::int32_t, int> clicks[] = {{morvane::cmd::RotateObserverElevation, 3},
                                                   {morvane::cmd::Zoom, 2},
                                                   {morvane::cmd::RotateLightAzimuth, 2}};
    for (const auto& [operation, times] : clicks) {
        if (!zoomed) {
            break;
        }
        scene.command(operation, *window);
        for (int i = 0; i < times; ++i) {
            scene.step(morvane::StepUp);
        }
    }
    morvane::platform::invalidate(*window);
    scene.paint(*window);
    frames.emplace_back(zoomed, std::move(window));
    return *frames.back().second;
}

// The second argument is the number of threads; 0 means one per core.
void useThreads(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(1));
    morvane::Workers::setSharedThreads(threads > 0 ? threads : morvane::Workers::cores());
    // Reports the count the pool really has, so a run with argument 0 shows its number of threads.
    state.counters["threads"] = morvane::Workers::shared().threadCount();
}

// Our encoder: the palette and the strips on the cores, then the chunks.
void pngOurs(benchmark::State& state) {
    useThreads(state);
    const Window& window = frameOfSurf40(static_cast<std::int32_t>(state.range(0)), state.range(2) == 1);
    std::vector<unsigned char> png;
    for (auto _ : state) {
        if (const morvane::Error error = morvane::writers::encodePng(window, png)) {
            state.SkipWithError(error.message().c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}

// libpng on one thread, as it runs, with the frame's palette (libpng chooses none) gathered and
// numbered as ours does. Same settings: indexed colour, the Sub filter, zlib's fastest level with
// run-length matches and memory level 6. Library defaults: the same indices, libpng's choice of
// filters and zlib's default level.
enum LibpngSettings { Same, Defaults };

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    // The pointer is the vector given to png_set_write_fn; libpng hands over the file piece by
    // piece, and each piece goes at the end.
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

bool libpngEncode(const Window& window, LibpngSettings settings, std::vector<unsigned char>& out) {
    // The caller passes the same vector on every pass and appendBytes only appends, so without
    // this the files would pile up in it.
    out.clear();
    morvane::writers::Palette palette;
    if (!morvane::writers::gatherPalette(window.pixels.data(), window.width, window.height, palette)) {
        return false;
    }
    palette.number(morvane::writers::Palette::Order::ByValue);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info stands for either creation having failed, and it is tested first so that
    // png_jmpbuf is never applied to a null png.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    if (settings == Same) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_set_compression_mem_level(png, 6);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(window.width), static_cast<png_uint_32>(window.height),
                 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // Entry i must be the colour whose index is i, so the palette is numbered before this table
    // and the rows below are built from it.
    std::vector<png_color> entries(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Colour c = palette.colour(i);
        entries[i] = {morvane::platform::redOf(c), morvane::platform::greenOf(c),
                      morvane::platform::blueOf(c)};
    }
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    // Writes the header and the palette, so both must be set by now; the rows can only follow it.
    png_write_info(png, info);
    const auto width = static_cast<std::size_t>(window.width);
    std::vector<png_byte> row(width);
    for (std::int32_t y = 0; y < window.height; ++y) {
        const Colour* in = window.pixels.data() + static_cast<std::size_t>(y) * width;
        // Advances by whole runs, with one palette lookup for each. A row A A A B B A gives runs
        // of 3, 2 and 1, at x = 0, 3 and 5; at the last pixel runOf is given a length of 0. A run
        // is at least 1, so the loop ends.
        for (std::size_t x = 0; x < width;) {
            const Colour colour = morvane::platform::channelsOf(in[x]);
            const std::size_t run = 1 + morvane::writers::runOf(in + x + 1, width - x - 1, colour);
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(x), run, palette.index(colour));
            x += run;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void pngLibpng(benchmark::State& state) {
    // The shared thread count outlives the benchmark that set it, so it is set here again rather
    // than inherited from an earlier run.
    morvane::Workers::setSharedThreads(1);
    const Window& window = frameOfSurf40(static_cast<std::int32_t>(state.range(0)));
    const auto settings = static_cast<LibpngSettings>(state.range(1));
    std::vector<unsigned char> png;
    for (auto _ : state) {
        // The palette is gathered anew inside each timed pass, so its cost is part of libpng's
        // figure.
        if (!libpngEncode(window, settings, png)) {
            state.SkipWithError("libpng failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}

// The palette alone, as the PNG and the GIF writers gather it: numbered by value for the one, the
// most frequent first for the other.
void paletteOfFrame(benchmark::State& state) {
    useThreads(state);
    const Window& window = frameOfSurf40(static_cast<std::int32_t>(state.range(0)));
    std::size_t colours = 0;
    for (auto _ : state) {
        // A new palette on each pass, so that every pass gathers from nothing.
        morvane::writers::Palette palette;
        if (!morvane::writers::gatherPalette(window.pixels.data(), window.width, window.height, palette)) {
            state.SkipWithError("more than 256 colours");
            return;
        }
        palette.number(morvane::writers::Palette::Order::MostFrequentFirst);
        colours = palette.size();
        benchmark::DoNotOptimize(palette);
    }
    state.counters["colours"] = static_cast<double>(colours);
}

// The SVG document of the zoomed frame's fills (3042 polygons at any size).
void svgOfFrame(benchmark::State& state) {
    const Window& window = frameOfSurf40(750);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = morvane::writers::svgDocument(window);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(window.fills.size()));
}

// zoomed:0 is the first view, most of whose strips are white.
BENCHMARK(pngOurs)
    ->ArgNames({"size", "threads", "zoomed"})
    ->ArgsProduct({{750, 2048}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(pngLibpng)
    ->ArgNames({"size", "settings"})
    ->ArgsProduct({{750, 2048}, {Same, Defaults}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(svgOfFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(paletteOfFrame)
    ->ArgNames({"size", "threads"})
    ->ArgsProduct({{750, 2048}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/Error.h"
#include "geometry/Point3.h"
#include "grid/HeightGrid.h"
#include "grid/binary/GridBinary.h"
#include "grid/colour/HeightColours.h"

// view.html: the viewer page of the web build with one surface inside it, so that the file alone,
// opened from the disk, shows that surface and turns it as the viewer does.
namespace morvane::writers {

// One item of the steps the page replays before its first frame, as the window's procedure takes
// them: a menu command (Reset too), then its clicks (> 0 right clicks, < 0 left clicks).
struct ViewStep {
    std::int32_t command = 0;
    std::int64_t clicks = 0;
};

// What the page opens at: the grid and its light exactly as drawn, the frame's side in pixels, the
// colour map by name, and the steps.
struct ViewPage {
    const grid::HeightGrid* grid = nullptr;
    Point3 light;
    std::int32_t size = 750;
    std::string colour = "green";
    std::vector<ViewStep> steps;
    // The input's file name, which the page's title and status line show; empty for none.
    std::string name;
    // The colour bar, when one is asked for: its heights as read and whether they are metres.
    std::optional<grid::HeightRange> bar;
    bool barMetres = false;
    // An input other than a surface data file: the page paints the underside grey, as the picture.
    bool greyUnderside = false;
    // Where the heights take a colour map's colours, for an input other than a surface data file
    // (whose colours span the grid's heights): the page colours as the picture, in any map.
    std::optional<grid::ColourPlace> place = std::nullopt;
};

// A name as an HTML attribute carries it whatever its bytes: every byte but ASCII letters, digits,
// '.', '-' and '_' as %XX, which the page decodes as UTF-8 (decodeURIComponent).
std::string percentEncoded(std::string_view name);

// Where the page the surface goes into is: MORVANE_VIEWER_PAGE when set, else the page installed
// with the program (installedViewerPage of the running program's path). Fails, saying how to build
// it, when none is there.
Error findViewerPage(std::string& path);

// The page beside a program at `programPath` as the install lays them out: PREFIX/bin/NAME's page
// is PREFIX/share/morvane/viewer.html. A build folder links its own page there, so the same rule
// finds the web build's page for a program run from the build tree.
std::string installedViewerPage(const std::string& programPath);

// The page's text of some bytes, which an HTML file declared windows-1252 carries unchanged in a
// script element: every byte is one character, except the four the HTML parser would change or end
// the element at (NUL, carriage return, '<') and the escape itself, each written as the escape
// 0x1B and the byte + 0x40. About 1.6 % larger than the bytes, where base64 is a third larger.
std::string pageBytes(const unsigned char* data, std::size_t size);

// The data block of the page, as the page's program opens a view's heights (grid/binary/GridBinary.h),
// deflated (zlib format) when that is smaller; `deflated` tells which. A grid with a
// count beyond 32 bits, or more heights than the program can address, is refused.
Error surfaceBytes(const ViewPage& page, std::vector<unsigned char>& bytes, bool& deflated);

// The page template with the surface put in place of its marker <!--morvane-surface-->; the
// template must carry the marker once.
Error viewPageDocument(std::string_view pageTemplate, const ViewPage& page, std::string& document);

// Reads the template found by findViewerPage and writes the document atomically to `output`.
Error writeViewPage(const std::string& output, const ViewPage& page);

}  // namespace morvane::writers

/*
 * Writes the words that go around the option list in the help, and gives the whole help as one
 * string. helpText goes through a parse of --help, so the option list comes from the same
 * definitions that read a real command line. usageDescription and usageFooter only build text:
 * they share no state, can be called in any order, and take several figures from named constants.
 * Line breaks are set by hand, except in the list of operations, which is wrapped as it is built.
 */
#include "cli/Usage.h"

#include <string_view>

#include "cli/Arguments.h"
#include "cli/Options.h"
#include "geometry/Conversion.h"
#include "grid/Relief.h"
#include "grid/ReliefRule.h"
#include "readers/InputFile.h"
#include "readers/RasterReader.h"
#include "scene/Commands.h"
#include "surface/Surface.h"

namespace morvane::cli {

using readers::maxRasterCells;

namespace {

// A share as the help writes it: 0.25 as "25%".
std::string fraction(double share) {
    // The added 0.5 rounds to the nearest whole percent. It matters even for shares that look
    // whole: 0.29 * 100 is 28.999999999999996 in a double, which would show as 28% if its fraction
    // were simply dropped. A share of 0.125 becomes 12.5 + 0.5 = 13 and shows as 13%.
    return std::to_string(toInt(share * 100 + 0.5)) + "%";
}

}  // namespace

// parseArguments defines the options, CLI11 stops at --help by throwing CallForHelp, and the
// handler there puts app.help() into text. That help is laid out by helpOf, which defineOptions
// sets as the formatter. The handler returns before checkCommandLine, so the missing FILE and
// output raise no complaint. Nothing that helpOf calls may call helpText, or the two would call
// each other without end.
std::string helpText() {
    // Only text is used, and a wrong command line would put its error message there too, so the
    // argument must stay a spelling that set_help_flag registers.
    return parseArguments({"--help"}).text;
}

// The default size appears twice because the frame is square. There is no line break at the end,
// so whoever joins this to other text adds one; usageFooter does end its last line.
std::string usageDescription() {
    // Adjacent literals merge into one before the first +, and the std::string from to_string is
    // what makes that + join text: two bare literals with a + between them would not compile.
    return "Draws the height grid FILE as the viewer shows it after the given clicks, in\n"
           "the order given, and writes the frame (" +
           std::to_string(defaultFrameSize) + " x " + std::to_string(defaultFrameSize) +
           " unless --size) as a picture\n"
           "chosen by OUT's extension or --format, or an animation of the demonstration\n"
           "or of the clicks.";
}

// Builds the list of operations from the operations table, so a new entry there shows up here by
// itself, then appends the fixed text in one go. An empty table would leave the heading alone on
// its line.
std::string usageFooter() {
    std::string text = "OPERATION is one of:";
    // The width used so far on the current line. The heading takes 20 columns, so an operation of
    // 10 letters brings it to 20 + 1 + 10 = 31.
    std::size_t column = text.size();
    for (const OperationName& operation : operations) {
        const std::size_t length = std::string_view(operation.menuText).size();
        // The 1 is the space put before each name. A line may fill 78 columns exactly: at column
        // 70 a name of 7 letters gives 78 and stays, one of 8 gives 79 and moves down. A name is
        // never split, so one longer than 76 would run past the limit on a line of its own.
        if (column + 1 + length > 78) {
            // One space goes in here and the usual one before the name follows, so continued lines
            // are indented by two.
            text += "\n ";
            column = 1;
        }
        text += std::string(" ") + operation.menuText;
        column += 1 + length;
    }
    // The opening line break ends the list, wherever its last line stopped. Figures joined with +
    // follow their constants, but the rest are plain words: the 5 and 45 degrees, the 16383 pixels
    // and the 64-pixel strip have to be edited here by hand when the behaviour changes. A constant
    // with more digits lengthens its line, as nothing wraps this part. The stream limit is shifted
    // right by 30 bits, a division by 1024 * 1024 * 1024 that drops the remainder, so a limit of
    // 2.5 GiB would read as 2.
    text +=
        "\n"
        "N > 0 gives N right clicks (one step up each), N < 0 gives -N left clicks\n"
        "(one step down each); a step has at most " +
        std::to_string(maxClicksPerStep) + " clicks, the whole sequence at most\n" +
        std::to_string(maxClicksInAll) +
        " (a --reset counts as one). A click of RotateObserverAzimuth or\n"
        "RotateObserverElevation turns the observer 5 degrees; each turn stops at 45\n"
        "degrees either way of the default view, and a click past the stop changes\n"
        "nothing (--animate draws no frame for it).\n"
        "\n"
        "--demo plays the viewer's demonstration: its captions, its frames and its\n"
        "pauses as the frames' delays (about 20 s). --animate shows the starting view,\n"
        "then one frame per click that changes the view and per --reset. Both write\n"
        "OUT.gif (at most 256 colours a frame: a frame with more keeps the 256 most\n"
        "frequent and the nearest of them for the rest; delays in hundredths of a\n"
        "second) or OUT.webp (lossless, every frame exact; at most 16383 pixels a\n"
        "side). --size scales the window positions by N / " +
        std::to_string(defaultFrameSize) +
        " before they become whole\n"
        "pixels; the default, " +
        std::to_string(defaultFrameSize) +
        ", is the viewer's frame exactly.\n"
        "\n"
        "OUT.html is the viewer as one web page holding the surface's heights exactly,\n"
        "opening at the view after the steps with the last step's operation chosen,\n"
        "coloured as the picture; it needs the web build's viewer page (or one named by\n"
        "MORVANE_VIEWER_PAGE).\n"
        "\n"
        "--colour gives each triangle the colour of the mean of its corners' heights\n"
        "(as read, voids at the lowest): terrain (blue sea, green lowlands, brown, white\n"
        "peaks; the default for rasters), viridis, grey, or green (the viewer's; the\n"
        "default for the other inputs). terrain takes 0 as sea level, in metres or any\n"
        "other unit: blues only below 0, from the deepest to the coast, and the land's\n"
        "colours from 0 up to the highest; data all above 0 takes the land's colours\n"
        "alone, from its lowest, data all below 0 the sea's. A dat file's heights have\n"
        "no sea level: terrain spans them whole, as the other maps span any range. Each\n"
        "colour is shaded by the light as the viewer shades its green. --colour-bar adds\n"
        "a strip below the frame (64 pixels high at the default size, scaled with\n"
        "--size, its text never below 11 pixels; the surface's pixels stay where they\n"
        "are) showing the colours of the heights as read (before the reduction of a\n"
        "text, CSV, XYZ or dat input), marked with round values (steps of 1, 2 or 5\n"
        "times a power of ten; sea level across the bar) and the unit m after the last\n"
        "where the heights are metres. Heights\n"
        "taken as metres above 9 km or below -11 km are said on standard error. A\n"
        "coloured animation usually holds more than 256 colours a frame: prefer\n"
        "OUT.webp to OUT.gif for it. The SVG of an input other than dat leaves out the\n"
        "triangles that show no pixel (covered whole by later ones, or of zero area); a\n"
        "dat file's SVG holds every triangle of the viewer's frame.\n"
        "\n"
        "FILE is read by --input-format, else by its extension (.dat, .xyz, .csv, .txt;\n"
        "gridded XYZ is known by its content under any name), else by its content:\n"
        "  dat     the viewer's surface data file: light vector, row and column\n"
        "          counts, heights\n"
        "  text    matrix text: one grid row per line, numbers separated by blanks,\n"
        "          tabs, commas or semicolons; '#' starts a comment, blank lines are\n"
        "          skipped\n"
        "  csv     the same, and the first line is a header when none of its fields is a\n"
        "          number or it is pandas' column numbers 0,1,2,...; an empty first\n"
        "          field in it marks an index column, which is skipped. NA is void;\n"
        "          decimal commas (1,5) are refused\n"
        "  xyz     gridded XYZ: a point x y z a line, on a regular grid in any order,\n"
        "          after an optional header; a missing point is void, a repeated one an\n"
        "          error\n"
        "  raster  one band of a local elevation raster read through GDAL: GeoTIFF,\n"
        "          ESRI or GRASS ASCII grid, Erdas Imagine .img, USGS ASCII DEM, SRTM\n"
        "          .hgt, Golden Software grid, VTP .bt or ISG; never one that reads\n"
        "          other files (VRT, MRF, ENVI, ...) or a file outside its folder; its\n"
        "          scale and offset applied, at most " +
        std::to_string(maxRasterCells) +
        " cells; drawn as it lies,\n"
        "          never mirrored: the default view looks from the east, north on the\n"
        "          right (a rotated or sheared raster is refused)\n"
        "Cells without a height (a raster's nodata value, NaN, infinities, an empty CSV\n"
        "field) take the lowest valid height of the grid, so they lie flat at the\n"
        "surface's floor; an input without any valid height is an error. Inputs other\n"
        "than dat are lit by --light, a direction in the model's axes: x to the right\n"
        "of the default view, y up, z towards its observer (the default, -0.8,1,0.5,\n"
        "lights from the left, above and in front). A face is the brighter the nearer\n"
        "its normal lies to the light's line, so X,Y,Z and -X,-Y,-Z light alike.\n"
        "Text and CSV keep their row order, as gnuplot's matrix reads them: line i,\n"
        "value j is the point x = j, y = i. XYZ lies as a raster does, y north and x\n"
        "east: seen from the east in the default view, north on the right.\n"
        "Inputs other than dat are shaped, and --write-dat writes the surface so shaped,\n"
        "which the viewer then draws the same. The first row of the grid is the left edge\n"
        "of the default view and its first column the back edge: rows keep their order,\n"
        "as gnuplot's matrix keeps them. Cells of unequal ground size (degrees, a pixel\n"
        "that is not square) are resampled to square ones. A grid that is not square is\n"
        "centred on a square of floor cells at its lowest height, so the first view shows\n"
        "it whole. The heights are mapped (--relief fit) so that the steepest " +
        fraction(grid::steepShare) +
        " of the\n"
        "steps between neighbouring points rise at most 45 degrees, never below the\n"
        "true relief where the units give it, at most " +
        fraction(grid::reliefCap) +
        " of the longer side;\n"
        "standard error says how many times true relief that is. --relief true draws\n"
        "the relief as tall as on the ground where a raster's ground is metres or\n"
        "degrees (taken at the mean latitude) and its heights metres, as they are taken\n"
        "when no unit is given. Either is times --exaggeration; the lowest height lies\n"
        "below the eye, so flat ground is lit.\n"

        "--relief as-read keeps the grid as read, drawn by the viewer's own rule.\n"
        "A grid of fewer than 2 x 2 points has no triangle: the picture is blank, and\n"
        "standard error says \"nothing to draw\".\n"
        "A grid of more than " +
        std::to_string(Surface::maxGridPoints) +
        " points, or beyond --max-grid, is reduced before the\n"
        "model is built: each block of cells becomes the mean of its valid heights\n"
        "(blocks of the same size on both sides for the bound on points, but a long\n"
        "grid's short side keeps two lines); standard error says so. A dat file\n"
        "whose counts pass the bound is refused, as the\n"
        "viewer refuses it.\n"
        "\n"
        "FILE '-' is standard input, and a FIFO is read as a stream too (a copy of at\n"
        "most " +
        std::to_string(readers::maxStreamBytes >> 30) +
        " GiB in a private file of $TMPDIR, removed at the end); put '--'\n"
        "before a FILE that starts with '-'. -o - writes to standard output, in the\n"
        "kind --format names (a binary picture never to a terminal); so does\n"
        "--write-dat -, once the picture is written. --format dat makes -o the\n"
        "surface data file that --write-dat writes.\n"
        "\n"
        "A progress line appears on standard error, when it is a terminal, for a step\n"
        "that takes more than a second; --quiet leaves it and every note out. Every\n"
        "output is written to a temporary file beside it and renamed over it when\n"
        "complete, the --write-dat file after the picture; SIGTERM, SIGINT or SIGHUP\n"
        "remove the temporary files and end the run with 128 + the signal, the outputs\n"
        "as they were. An output that is FILE, one of the files a raster reads beside\n"
        "it, or the other output (also through a link) is refused before anything is\n"
        "written.\n"
        "\n"
        "Exit status: 0 when the outputs were written, 1 when an input or output\n"
        "failed, 2 for a wrong option or a refused output.\n";
    return text;
}

}  // namespace morvane::cli

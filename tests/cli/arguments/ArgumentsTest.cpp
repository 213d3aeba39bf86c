/*
 * Calls parseArguments directly and checks what it makes of a command line: the outcome
 * WrongUsage, Run, Help or Version, with a message, the options or a text to go with it. The files
 * named are not created, as only the words are judged. Wrong lines are compared with their whole
 * message, good ones field by field through the options in the result. Most cases sit in tables
 * that one loop runs through, and small helpers build the lines that repeat. The last test reads
 * the help text itself for its order, its width and the form of its entries.
 */
#include "cli/arguments/Arguments.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments/Usage.h"
#include "scene/Commands.h"

namespace morvane::cli {
namespace {

using Arguments = std::vector<std::string>;

// Every wrong command line with the whole message it gets (what follows "morvane-render: ").
TEST(ParseArguments, WrongCommandLinesGetTheirExactMessage) {
    // Pieces shared by several messages. This one starts with a space because it follows the
    // quoted value; the others end in an open quote, which the value and a closing quote complete.
    const std::string clicks = " must be a non-zero whole number from -1000 to 1000";
    // At a length of 1.5e-154 the square is still a normal double: 2.25e-308, just above the
    // smallest normal value of about 2.225e-308.
    const std::string light =
        "--light needs X,Y,Z: three finite numbers whose length sqrt(X*X + Y*Y + Z*Z) is finite and at least "
        "1.5e-154, got '";
    const std::string exaggeration = "--exaggeration needs a number above 0 and at most 1000, got '";
    const std::string size = "--size must be a whole number of pixels from 1 to 16384, got '";
    const std::string delay = "--delay must be a whole number of milliseconds from 1 to 60000, got '";
    const std::string maxGrid = "--max-grid needs ROWSxCOLS, each from 1 to 4194304, got '";
    struct Case {
        Arguments arguments;
        std::string message;
    };
    // Not const, because refused values are added further down. Some cases lie just past a limit:
    // 2147483648 is one more than a 32-bit int holds, and a --size of 15360 fits a WebP frame
    // until the colour bar's 1310 rows make it 16670, over 16383. Others fix which mistake is
    // named when there are two: '-V' without an input is an unknown option, not a missing file.
    // After '--' the same '-V' is a file name, hence the second surface file. The ending '.WEBP'
    // is recognised in capitals, but the format name 'DAT' is refused.
    std::vector<Case> cases{
        // The input and the outputs.
        {{}, "no surface file given"},
        {{"-o", "a.png"}, "no surface file given"},
        {{"a.dat", "b.dat", "-o", "a.png"}, "one surface file only, got 'a.dat' and 'b.dat'"},
        {{"a.dat", "-o", "a.png", "--zoom"}, "unknown option '--zoom'"},
        {{"a.dat"}, "no output given (-o OUT.png or -o OUT.svg)"},
        {{"a.dat", "-o"}, "-o needs a value: -o OUT"},
        {{"a.dat", "-o", "a.png", "-o", "b.png"}, "-o is given twice; give one output"},
        {{"a.dat", "-o", "a.png", "-o", "b.png", "-o", "c.png"}, "-o is given 3 times; give one output"},
        {{"a.dat", "-o", "a.png", "-V"}, "unknown option '-V'"},
        {{"-V", "-o", "a.png"}, "unknown option '-V'"},
        {{"a.dat", "-o", "a.png", "--", "-V", "b.dat"}, "one surface file only, got 'a.dat' and '-V'"},
        // Standard output, and the kind --format names.
        {{"a.dat", "-o", "-"},
         "-o - writes to standard output: name its kind with --format png, svg, gif, webp, html or dat"},
        {{"a.dat", "-o", "-", "--format", "jpg"},
         "unknown output format 'jpg': png, svg, gif, webp, html or dat"},
        {{"a.dat", "--format", "png"}, "no output given (-o OUT.png or -o OUT.svg)"},
        {{"a.dat", "--write-dat", "b.dat", "--format", "png"},
         "--format gives the kind of -o's output: give -o"},
        {{"a.dat", "-o", "a.svg", "--format", "png"},
         "the output 'a.svg' does not end in .png, the --format given"},
        {{"a.dat", "-o", "a.png", "--format", "dat"},
         "the output 'a.png' does not end in .dat, the --format given"},
        {{"a.dat", "-o", "-", "--format", "dat", "--write-dat", "b.dat"},
         "-o with --format dat writes the surface data file, and so does --write-dat: give one"},
        {{"a.dat", "-o", "-", "--format", "png", "--write-dat", "-"},
         "-o - and --write-dat - both write to standard output: give one of them a file"},
        {{"a.dat", "-o", "-", "--format", "png", "--animate"},
         "--animate writes an animation: give --format gif or --format webp"},
        {{"a.dat", "-o", "-", "--format", "gif"}, "an animation to standard output: add --demo or --animate"},
        {{"a.dat", "-o", "a.jpg"},
         "the output 'a.jpg' must end in .png, .svg, .gif, .webp or .html, or .dat for the surface data "
         "file"},
        {{"a.dat", "-o", "png"},
         "the output 'png' must end in .png, .svg, .gif, .webp or .html, or .dat for the surface data file"},
        {{"a.csv", "-o", "a.dat", "--write-dat", "b.dat"},
         "-o 'a.dat' writes the surface data file, and so does --write-dat: give one"},
        // GDAL's way to name the output's kind, which would read as -o f.
        {{"a.tif", "-of", "PNG", "a.png"},
         "-of is GDAL's way to name a format: here OUT's extension names it (-o OUT.png), or --format png, "
         "svg, gif, webp, html or dat"},
        {{"a.dat", "--write-dat", ""}, "--write-dat needs the name of the file to write"},
        // The relief: a named scale (its factor below).
        {{"a.txt", "-o", "a.png", "--relief", "metres"}, "unknown relief 'metres': fit, true or as-read"},
        // The frame's size: given once (its values below).
        {{"a.dat", "-o", "a.png", "--size", "1", "--size", "2"}, "--size is given twice; give it once"},
        // Colour by height.
        {{"a.dat", "-o", "a.png", "--colour", "jet"},
         "unknown colour map 'jet': green, terrain, viridis or grey"},
        {{"a.dat", "-o", "a.png", "--colour", "Terrain"},
         "unknown colour map 'Terrain': did you mean 'terrain'?"},
        {{"a.dat", "-o", "a.png", "--colour"}, "--colour needs a value: --colour MAP"},
        {{"a.tif", "-o", "a.webp", "--animate", "--colour-bar", "--size", "15360"},
         "a WebP frame is at most 16383 pixels high, and --colour-bar adds 1310 rows: choose a smaller "
         "--size, "
         "or OUT.gif"},
        // Animations.
        {{"a.dat", "-o", "a.gif"}, "the output 'a.gif' is an animation: add --demo or --animate"},
        {{"a.dat", "-o", "a.WEBP"}, "the output 'a.WEBP' is an animation: add --demo or --animate"},
        {{"a.dat", "-o", "a.png", "--demo"},
         "--demo writes an animation: the output 'a.png' must end in .gif or .webp"},
        {{"a.dat", "-o", "a.svg", "--animate"},
         "--animate writes an animation: the output 'a.svg' must end in .gif or .webp"},
        {{"a.dat", "--write-dat", "b.dat", "--animate"},
         "--animate writes an animation: give -o OUT.gif or -o OUT.webp"},
        {{"a.dat", "-o", "a.gif", "--demo", "--animate"},
         "--demo and --animate cannot be combined: choose one"},
        {{"a.dat", "-o", "a.gif", "--demo", "--reset"},
         "--demo plays the demonstration from the default view: it takes no --step or --reset"},
        {{"a.dat", "-o", "a.webp", "--demo", "--size", "16384"},
         "a WebP frame is at most 16383 pixels wide and high: choose a smaller --size, or OUT.gif"},
        {{"a.dat", "-o", "a.gif", "--demo", "--delay", "5"}, "--delay sets the frame time of --animate"},
        // The reading options.
        {{"a.dat", "-o", "a.png", "--input-format", "DAT"},
         "unknown input format 'DAT': did you mean 'dat'?"},
        {{"a.dat", "-o", "a.png", "--band", "0"}, "--band needs a band number from 1, got '0'"},
        {{"a.dat", "-o", "a.png", "--band", "2147483648"},
         "--band needs a band number from 1, got '2147483648'"},
        // Steps: an operation by its menu text, 1 to 1000 clicks either way, 10000 in all.
        {{"a.dat", "-o", "a.png", "--step", "Zoom"}, "--step needs OPERATION=N, got 'Zoom'"},
        {{"a.dat", "-o", "a.png", "--step", "zoom=1"}, "unknown operation 'zoom': did you mean 'Zoom'?"},
        {{"a.dat", "-o", "a.png", "--step", "Zoom=0"}, "the number of clicks in 'Zoom=0'" + clicks},
        {{"a.dat", "-o", "a.png", "--step", "Zoom=1001"}, "the number of clicks in 'Zoom=1001'" + clicks},
        {{"a.dat", "-o", "a.png", "--step", "Zoom=-1001"}, "the number of clicks in 'Zoom=-1001'" + clicks},
        {{"a.dat", "-o", "a.png", "--step", "Zoom=+-1"}, "the number of clicks in 'Zoom=+-1'" + clicks},
        {{"a.dat", "-o", "a.png", "--step"}, "--step needs a value: --step OPERATION=N"},
    };
    // An option's value that is refused, with the message that names it.
    const auto refused = [&cases](const Arguments& start, const std::string& option,
                                  const std::string& message, const std::vector<std::string>& values) {
        for (const std::string& value : values) {
            // A fresh copy for each value: added to one list, the option would be repeated, and a
            // repeated --size has a message of its own.
            Arguments arguments = start;
            arguments.insert(arguments.end(), {option, value});
            // The message stops at its open quote, so for the value 0 it ends in got '0' once the
            // value and the closing quote are added.
            cases.push_back({arguments, message + value + "'"});
        }
    };
    // The relief's factor above 0 and at most 1000; the frame's size 1 to 16384, digits only; the
    // delay 1 to 60000; the light a finite vector whose length's square is a normal double (a
    // subnormal one keeps too few bits of its direction); the largest grid's sides.
    refused({"a.txt", "-o", "a.png"}, "--exaggeration", exaggeration, {"0", "-2", "1000.5", "nan", "2x"});
    // Both sides of the range, then forms that a lenient number reader would take: hexadecimal, a
    // leading space and a plus sign.
    refused({"a.dat", "-o", "a.png"}, "--size", size, {"0", "16385", "0x10", " 75", "+75"});
    // The start carries --animate and a .gif output because --delay without --animate is refused
    // with a different message.
    refused({"a.dat", "-o", "a.gif", "--animate"}, "--delay", delay, {"0", "60001"});
    // Two parts only, an infinite part, a zero length, a space inside, and two vectors that are
    // too short: three times 1e-160 gives a squared length of about 3e-320, which is subnormal,
    // and the square of 5e-324 is 0.
    refused({"a.dat", "-o", "a.png"}, "--light", light,
            {"1,2", "1,2,inf", "0,-0,0", "1, 2,3", "1e-160,1e-160,1e-160", "5e-324,0,0"});
    // A capital X in place of the small one, a side one above the largest, and a side of zero.
    refused({"a.dat", "-o", "a.png"}, "--max-grid", maxGrid, {"10X10", "4194305x1", "1x0"});
    for (const Case& c : cases) {
        const Parsed parsed = parseArguments(c.arguments);
        EXPECT_EQ(parsed.outcome, Parsed::Outcome::WrongUsage) << c.message;
        // The text is the message alone: the hint to --help that the tool prints after it is not
        // part of it.
        EXPECT_EQ(parsed.text, c.message);
    }
}

// A misspelt or wrongly cased name gets the nearest valid ones; a name near none gets the list of
// names where it is short, and nothing more for an option.
TEST(ParseArguments, MisspeltNamesGetTheNearest) {
    // Only the words at fault are listed; the loop puts them after a good command line. 'Zom'
    // lacks one letter, 'Lihgt' has two swapped, and 'rotateobserverazimuths' has one too many
    // besides its case. 'TranslationW' is one changed letter away from three names, so three are
    // offered. For '--color=terrain' the whole word is quoted, but the suggestion is the option's
    // name without the value.
    const std::pair<Arguments, std::string> cases[] = {
        // Case alone, a letter left out, added, changed, two letters swapped.
        {{"--step", "ZOOM=1"}, "unknown operation 'ZOOM': did you mean 'Zoom'?"},
        {{"--step", "Zom=2"}, "unknown operation 'Zom': did you mean 'Zoom'?"},
        {{"--step", "rotateobserverazimuths=1"},
         "unknown operation 'rotateobserverazimuths': did you mean 'RotateObserverAzimuth'?"},
        {{"--step", "RotateLihgtElevation=1"},
         "unknown operation 'RotateLihgtElevation': did you mean 'RotateLightElevation'?"},
        // Names equally near are all named.
        {{"--step", "TranslationW=1"},
         "unknown operation 'TranslationW': did you mean 'TranslationX', 'TranslationY' or 'TranslationZ'?"},
        {{"--step", "Spin=1"},
         "unknown operation 'Spin': TranslationX, TranslationY, TranslationZ, RotateObserverAzimuth, "
         "RotateObserverElevation, RotateLightAzimuth, RotateLightElevation or Zoom"},
        // Two edits are too many for a short name: 'jpg' is no 'png'.
        {{"--format", "jpg"}, "unknown output format 'jpg': png, svg, gif, webp, html or dat"},
        {{"--format", "PNG"}, "unknown output format 'PNG': did you mean 'png'?"},
        {{"--colour", "virdis"}, "unknown colour map 'virdis': did you mean 'viridis'?"},
        {{"--colour", "gray"}, "unknown colour map 'gray': did you mean 'grey'?"},
        {{"--relief", "asread"}, "unknown relief 'asread': did you mean 'as-read'?"},
        {{"--input-format", "tif"}, "unknown input format 'tif': auto, dat, text, csv, xyz or raster"},
        // Options: the American spelling, a wrong case, one dash for two, a swap.
        {{"--color", "terrain"}, "unknown option '--color': did you mean '--colour'?"},
        {{"--color=terrain"}, "unknown option '--color=terrain': did you mean '--colour'?"},
        {{"--Size", "10"}, "unknown option '--Size': did you mean '--size'?"},
        {{"-size", "10"}, "unknown option '-size': did you mean '--size'?"},
        {{"--stpe", "Zoom=1"}, "unknown option '--stpe': did you mean '--step'?"},
        {{"--colourbar"}, "unknown option '--colourbar': did you mean '--colour-bar'?"},
        {{"--zoom"}, "unknown option '--zoom'"},
    };
    for (const auto& [words, message] : cases) {
        // Complete by itself, so the appended words are the one mistake and the message has to be
        // about them.
        Arguments arguments{"a.dat", "-o", "a.png"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const Parsed parsed = parseArguments(arguments);
        EXPECT_EQ(parsed.outcome, Parsed::Outcome::WrongUsage) << message;
        EXPECT_EQ(parsed.text, message);
    }
}

// Builds a good command line with one step repeated, to reach totals that a single step cannot, as
// it takes at most 1000 clicks. Ten times 'Zoom=1000' asks for 10000 clicks; with steps at 0 the
// input and output stand alone.
Arguments withSteps(int steps, const std::string& step) {
    Arguments arguments{"a.dat", "-o", "a.png"};
    for (int i = 0; i < steps; ++i) {
        arguments.push_back("--step");
        arguments.push_back(step);
    }
    return arguments;
}

// The total adds up the sizes of the clicks, without their signs and over different operations.
// The limit itself is allowed.
TEST(ParseArguments, ClicksInAllAreAtMostTenThousandAResetCountingOne) {
    const std::string tooMany = "the steps ask for more than 10000 clicks in all";
    EXPECT_EQ(parseArguments(withSteps(10, "Zoom=1000")).outcome, Parsed::Outcome::Run);
    EXPECT_EQ(parseArguments(withSteps(10, "Zoom=-1000")).outcome, Parsed::Outcome::Run);
    // 10000 clicks and the reset make 10001.
    Arguments over = withSteps(10, "Zoom=1000");
    over.push_back("--reset");
    EXPECT_EQ(parseArguments(over).text, tooMany);
    // Tells a sum of sizes from a signed one: -10000 and 1 would come to -9999 and pass, but as
    // sizes they make 10001. The extra click belongs to another operation, so the limit is not one
    // for each operation.
    Arguments oneMore = withSteps(10, "Zoom=-1000");
    oneMore.insert(oneMore.end(), {"--step", "TranslationX=1"});
    EXPECT_EQ(parseArguments(oneMore).text, tooMany);
    // 9000, 999 and 1 for the reset make exactly 10000, so a reset may not count for more than one
    // click.
    Arguments fill = withSteps(9, "Zoom=1000");
    fill.insert(fill.end(), {"--step", "Zoom=999", "--reset"});
    EXPECT_EQ(parseArguments(fill).outcome, Parsed::Outcome::Run);
}

// A command line of the input and output alone: every other option at its default.
void expectDefaultOptions() {
    const Parsed plain = parseArguments({"hills.dat", "-o", "hills.png"});
    // The options are worth reading only after Run. On failure the text shows the message with
    // which the line was refused.
    ASSERT_EQ(plain.outcome, Parsed::Outcome::Run) << plain.text;
    EXPECT_EQ(plain.options.input, "hills.dat");
    EXPECT_EQ(plain.options.output, "hills.png");
    EXPECT_EQ(plain.options.outputKind, OutputKind::Png);
    EXPECT_EQ(plain.options.size, 750);
    // The frame time has its default even though no animation is asked for.
    EXPECT_EQ(plain.options.delay, 100u);
    EXPECT_EQ(plain.options.inputFormat, readers::InputFormat::Automatic);
    // Not given means unset here, not some default number: these test false until their option
    // appears.
    EXPECT_FALSE(plain.options.band);
    EXPECT_FALSE(plain.options.light);
    EXPECT_FALSE(plain.options.maxGrid);
    // For a file name, the empty string stands for not given.
    EXPECT_TRUE(plain.options.writeDat.empty());
    EXPECT_EQ(plain.options.relief.scale, grid::ReliefScale::Fit);
    EXPECT_EQ(plain.options.relief.exaggeration, 1.0);
    EXPECT_EQ(plain.options.animation, Animation::None);
    EXPECT_TRUE(plain.options.actions.empty());
    EXPECT_FALSE(plain.options.colour);
    EXPECT_FALSE(plain.options.colourBar);
}

// Options stand on both sides of the input, and a value comes as the next word or after '='. In
// '--step=TranslationY=-1000' the first '=' ends the option's name and the second belongs to the
// step.
void expectEveryOptionSet() {
    // Leading zeros are decimal, not octal; a plus sign only before clicks and light parts.
    const Parsed full = parseArguments({"--input-format", "csv",
                                        "scan",           "-o",
                                        "scan.gif",       "--animate",
                                        "--size",         "016384",
                                        "--delay",        "060000",
                                        "--band",         "010",
                                        "--light",        "+1,-2.5e0,0",
                                        "--max-grid",     "0100x4194304",
                                        "--write-dat",    "scan.dat",
                                        "--step",         "Zoom=+0010",
                                        "--reset",        "--step=TranslationY=-1000"});
    ASSERT_EQ(full.outcome, Parsed::Outcome::Run) << full.text;
    const Options& o = full.options;
    EXPECT_EQ(o.input, "scan");
    // The input 'scan' has no ending, so the format has to come from the option.
    EXPECT_EQ(o.inputFormat, readers::InputFormat::Csv);
    EXPECT_EQ(o.outputKind, OutputKind::Gif);
    EXPECT_EQ(o.animation, Animation::Clicks);
    // The largest size passes because the output is a GIF; with a WebP output the limit is 16383.
    EXPECT_EQ(o.size, 16384);
    EXPECT_EQ(o.delay, 60000u);
    // Read as octal, '010' would be 8. In the same way '0100' in the grid would give 64 rows
    // instead of 100.
    EXPECT_EQ(o.band, 10);
    // Must hold before the parts are read: without a light there is nothing behind the arrow. The
    // same goes for the grid below.
    ASSERT_TRUE(o.light);
    EXPECT_EQ(o.light->x, 1.0);
    EXPECT_EQ(o.light->y, -2.5);
    EXPECT_EQ(o.light->z, 0.0);
    ASSERT_TRUE(o.maxGrid);
    EXPECT_EQ(o.maxGrid->rows, 100);
    EXPECT_EQ(o.maxGrid->cols, 4194304);
    EXPECT_EQ(o.writeDat, "scan.dat");
    // The count comes first because the indexes below are not checked. Steps and resets share one
    // list in the order of the command line, so the reset stays between the two steps.
    ASSERT_EQ(o.actions.size(), 3u);
    EXPECT_EQ(o.actions[0].command, cmd::Zoom);
    EXPECT_EQ(o.actions[0].clicks, 10);
    EXPECT_FALSE(o.actions[0].reset);
    // A reset shows in two places, the flag and the command, and both are expected to say so.
    EXPECT_TRUE(o.actions[1].reset);
    EXPECT_EQ(o.actions[1].command, cmd::Reset);
    EXPECT_EQ(o.actions[2].command, cmd::TranslationY);
    EXPECT_EQ(o.actions[2].clicks, -1000);
}

// Values on the very limit have to be accepted, while the table of wrong lines refuses those one
// step beyond. Together the two tests fix where these ranges end.
void expectBoundsAndOtherForms() {
    // The bounds themselves, and a name that starts with '-' is the file after "--".
    const Parsed bounds =
        parseArguments({"-o", "a.webp", "--demo", "--size", "16383", "--band", "2147483647", "--", "-x.txt"});
    ASSERT_EQ(bounds.outcome, Parsed::Outcome::Run) << bounds.text;
    EXPECT_EQ(bounds.options.input, "-x.txt");
    // The largest WebP frame; one pixel more is refused with this output.
    EXPECT_EQ(bounds.options.size, 16383);
    EXPECT_EQ(bounds.options.band, 2147483647);
    EXPECT_EQ(bounds.options.animation, Animation::Demo);
    const Parsed small = parseArguments({"a.dat", "-o", "a.svg", "--size", "1", "--max-grid", "1x1"});
    ASSERT_EQ(small.outcome, Parsed::Outcome::Run) << small.text;
    EXPECT_EQ(small.options.size, 1);
    EXPECT_EQ(small.options.outputKind, OutputKind::Svg);
    // Two dashes make no difference: after '--' even a word that looks like a long option is the
    // input.
    const Parsed ended = parseArguments({"-o", "a.png", "--", "--odd.dat"});
    ASSERT_EQ(ended.outcome, Parsed::Outcome::Run) << ended.text;
    EXPECT_EQ(ended.options.input, "--odd.dat");
    for (const auto& [name, scale] :
         {std::pair{"fit", grid::ReliefScale::Fit}, std::pair{"true", grid::ReliefScale::True},
          std::pair{"as-read", grid::ReliefScale::AsRead}}) {
        // The exaggeration sits at its upper limit and is combined with each scale, which shows
        // that neither setting replaces the other.
        const Parsed relief =
            parseArguments({"a.tif", "-o", "a.png", "--relief", name, "--exaggeration", "1000"});
        ASSERT_EQ(relief.outcome, Parsed::Outcome::Run) << relief.text;
        EXPECT_EQ(relief.options.relief.scale, scale) << name;
        EXPECT_EQ(relief.options.relief.exaggeration, 1000.0);
    }
    // --colour takes a name and --colour-bar is a switch; the shorter name must not be taken for
    // the longer one.
    const Parsed coloured = parseArguments({"a.tif", "-o", "a.png", "--colour", "viridis", "--colour-bar"});
    ASSERT_EQ(coloured.outcome, Parsed::Outcome::Run) << coloured.text;
    EXPECT_EQ(coloured.options.colour, grid::ColourMap::Viridis);
    EXPECT_TRUE(coloured.options.colourBar);
    // The line is complete without -o, as --write-dat counts as an output. The empty output name
    // then says that no picture is asked for.
    const Parsed datOnly = parseArguments({"a.csv", "--write-dat", "a.dat"});
    ASSERT_EQ(datOnly.outcome, Parsed::Outcome::Run) << datOnly.text;
    EXPECT_TRUE(datOnly.options.output.empty());
    // -o OUT.dat (any case) writes the surface data file, as --format dat does.
    for (const Arguments& arguments :
         {Arguments{"a.csv", "-o", "b.DAT"}, Arguments{"a.csv", "-o", "b.DAT", "--format", "dat"}}) {
        const Parsed dat = parseArguments(arguments);
        ASSERT_EQ(dat.outcome, Parsed::Outcome::Run) << dat.text;
        // The name moves from output to writeDat, the field that --write-dat fills as well. Both
        // options would need the same place, and the table of wrong lines has them refused
        // together.
        EXPECT_TRUE(dat.options.output.empty());
        // The ending is matched without regard to case, but the name is kept as typed.
        EXPECT_EQ(dat.options.writeDat, "b.DAT");
    }
}

// A failed ASSERT in a helper ends that helper alone; ASSERT_NO_FATAL_FAILURE makes this test stop
// as well. The last call does without it, as nothing follows.
TEST(ParseArguments, GoodCommandLinesGiveTheirOptions) {
    ASSERT_NO_FATAL_FAILURE(expectDefaultOptions());
    ASSERT_NO_FATAL_FAILURE(expectEveryOptionSet());
    expectBoundsAndOtherForms();
}

// The input is named 'a', with no ending, so the format found can only be the option's. The names
// differ from the enumerators, as 'dat' for SurfaceFile, so the pairs are written out.
TEST(ParseArguments, EveryInputFormatHasItsName) {
    const std::pair<const char*, readers::InputFormat> names[] = {
        {"auto", readers::InputFormat::Automatic},  {"dat", readers::InputFormat::SurfaceFile},
        {"text", readers::InputFormat::MatrixText}, {"csv", readers::InputFormat::Csv},
        {"raster", readers::InputFormat::Raster},
    };
    for (const auto& [name, format] : names) {
        const Parsed parsed = parseArguments({"a", "-o", "a.png", "--input-format", name});
        ASSERT_EQ(parsed.outcome, Parsed::Outcome::Run) << name;
        EXPECT_EQ(parsed.options.inputFormat, format) << name;
    }
}

// Both requests win over the check that a line is complete: help is asked for with no file at all
// and the version with no output, and neither gets a message about what is missing.
TEST(ParseArguments, HelpAndVersion) {
    for (const char* help : {"--help", "-h"}) {
        const Parsed parsed = parseArguments({help});
        EXPECT_EQ(parsed.outcome, Parsed::Outcome::Help);
        EXPECT_EQ(parsed.text, helpText());
    }
    const Parsed version = parseArguments({"a.dat", "--version"});
    EXPECT_EQ(version.outcome, Parsed::Outcome::Version);
    // Only the beginning is fixed; the number after the name is left open.
    EXPECT_EQ(version.text.rfind("morvane-render ", 0), 0u);
}

// The usage line first, FILE required in it; the options in their groups, in order, each
// description in lower case; the operations, then examples to end it; every line within 80 columns.
TEST(ParseArguments, HelpStartsWithUsageAndGroupsItsOptions) {
    const std::string help = helpText();
    EXPECT_EQ(help.rfind("usage: morvane-render FILE -o OUT [OPTION]...", 0), 0u) << help.substr(0, 80);
    // Square brackets mark an optional word in a usage line, and the input is required.
    EXPECT_EQ(help.find("[FILE]"), std::string::npos);
    std::size_t at = 0;
    // The strings include the line breaks around a heading, so the same word inside a description
    // cannot pass for one. FILE must come directly under 'input:', and a command directly under
    // 'examples:'.
    for (const char* section : {"\ninput:\n  FILE ", "\nview:\n", "\noutput:\n", "\nanimation:\n",
                                "\nother:\n", "\nOPERATION is one of:", "\nexamples:\n  morvane-render "}) {
        const std::size_t next = help.find(section, at);
        ASSERT_NE(next, std::string::npos) << section << " is missing or out of order";
        // The next search begins here, so a group that stands earlier is not found and the order
        // is tested along with the presence.
        at = next;
    }
    // The examples end it.
    EXPECT_EQ(help.find("\n\n", help.find("\nexamples:\n")), std::string::npos) << help;
    // A line break, two spaces and the name: the option must have an entry of its own, not just a
    // mention in another's description.
    for (const char* inGroup : {"\n  --demo ", "\n  --delay MS ", "\n  -h, --help "}) {
        EXPECT_NE(help.find(inGroup), std::string::npos) << inGroup;
    }
    EXPECT_EQ(help.find("Needs"), std::string::npos);
    EXPECT_EQ(help.find("Excludes"), std::string::npos);
    std::istringstream lines(help);
    int options = 0;
    // Matches the first line of an entry: two spaces, FILE or an option, perhaps a long form after
    // a comma, perhaps a value's name starting with a capital, then at least two spaces and the
    // first character of the description. In a line such as '  --delay MS  time' the third group
    // is 't'. Lines indented by more than two spaces do not match.
    static const std::regex option(R"(^  (FILE|-[-a-zA-Z]+(?:, --[-a-z]+)?)( [A-Z][^ ]*)? {2,}(\S))");
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        // The match points into the line, so it has to be used before the next one is read.
        if (std::smatch match; std::regex_search(line, match, option)) {
            ++options;
            // isupper is undefined for a negative value, which a plain char can have, hence the
            // cast. A digit or a sign passes, as it is not upper case.
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(match[3].str()[0]))) << line;
        }
    }
    // Keeps the loop from passing on nothing: if the layout changed, the pattern might match no
    // line and the lower-case check would not run.
    EXPECT_GT(options, 20);
}

}  // namespace
}  // namespace morvane::cli

/*
 * Builds, on first use, the list of scripted runs whose painted frames are pinned. A case pairs a
 * surface, either a bundled sample file or text to be written out, with a script of
 * space-separated steps: NAME+N or NAME-N for clicks, frame to paint, Reset and demo. runCase
 * plays the script and records what is painted, so changing a script, a grid or a height function
 * here means regenerating the pinned files that depend on it. A final false makes a case pin
 * digests instead of its whole list.
 */
#include <string>
#include <vector>

#include "scene/Commands.h"
#include "tests/golden/GoldenFrames.h"
#include "tests/support/SurfaceText.h"

namespace morvane::test::golden {

namespace {

// Heights 20 (the highest) over the first four rows, bumps below 20 elsewhere: twelve clicks
// of TranslationY down carry the plateau's plane, y = 1200 exactly, through the model origin.
double plateauHeight(int i, int j) {
    // Past row 3 the heights run from 5 to 11, below the plateau: row 4, column 0 gives 5 + 20 % 7
    // = 11, and column 1 gives 5 + 23 % 7 = 7.
    return i < 4 ? 20.0 : 5 + ((i * 5 + j * 3) % 7);
}

std::vector<GoldenCase> makeCases() {
    const std::string bumpy = bumpyGrid(7, 6);
    // A non-empty sample name stops runCase from writing a surface of its own, so the text field
    // stays empty here. A 40 x 40 grid has 2 * 39 * 39 = 3042 triangles, and a whole list would
    // hold a fill and a normal line for each of them in every frame.
    std::vector<GoldenCase> cases = {
        {"open-surf40", "the bundled 40 x 40 sample as opened", "surf40.dat", "", "frame", false},
        {"open-ridge24x60", "the bundled 24 x 60 sample as opened", "ridge24x60.dat", "", "frame", false},
        {"open-basin32", "the bundled 32 x 32 sample of negative heights as opened", "basin32.dat", "",
         "frame", false},
        {"surf40-every-operation", "the 40 x 40 sample after clicks of each operation in turn", "surf40.dat",
         "",
         "TranslationX+2 frame TranslationY-3 frame TranslationZ+2 frame RotateObserverAzimuth-3 frame "
         "RotateObserverElevation+2 frame RotateLightAzimuth+4 frame RotateLightElevation-3 frame Zoom+3 "
         "frame",
         false},
        {"ridge24x60-turned", "the 24 x 60 sample turned and moved", "ridge24x60.dat", "",
         "RotateObserverAzimuth+6 RotateObserverElevation-4 TranslationZ-3 Zoom-2 frame", false},
    };
    // The script uses the same menu text that operationNumber looks up, so a new operation gets a
    // case by itself. For Zoom it reads "Zoom+3 frame Zoom-5 frame", ending two clicks below the
    // start. Scripts are split on spaces, so the menu text must hold none.
    for (const OperationName& op : operations) {
        cases.push_back({std::string("up-down-") + op.menuText,
                         std::string("three clicks up, a frame, five clicks down of ") + op.menuText, "",
                         bumpy, std::string(op.menuText) + "+3 frame " + op.menuText + "-5 frame"});
    }
    // Names must stay unique: the name alone picks the scratch surface file and, with its
    // extension, the pinned file, so two small cases sharing one would overwrite each other.
    const std::vector<GoldenCase> more = {
        {"clamp-observer-azimuth", "observer azimuth clamped at +45 and then at -45 degrees", "", bumpy,
         "RotateObserverAzimuth+12 frame RotateObserverAzimuth-20 frame"},
        {"clamp-observer-elevation", "observer elevation clamped at +45 and then at -45 degrees", "", bumpy,
         "RotateObserverElevation+11 frame RotateObserverElevation-19 frame"},
        // Three clicks down, then up: the eleventh click up leaves the total one ulp above 40
        // degrees, so the twelfth would pass 45 degrees by an ulp and is clamped.
        {"clamp-after-turning-back", "back and forth to a limit that the total passes by an ulp", "", bumpy,
         "RotateObserverAzimuth-3 RotateObserverAzimuth+12 frame RotateObserverElevation-3 "
         "RotateObserverElevation+12 frame"},
        {"clamp-both-after-reset", "both observer angles at a limit, Reset, then turns that apply again", "",
         bumpy,
         "RotateObserverAzimuth+10 RotateObserverElevation-10 frame Reset RotateObserverAzimuth+3 "
         "RotateObserverElevation-2 frame"},
        {"reset-mid-sequence", "moves and turns, Reset, then more", "", bumpy,
         "TranslationX+2 Zoom+3 RotateObserverAzimuth+4 RotateLightElevation+2 frame Reset frame "
         "RotateObserverElevation-2 RotateLightAzimuth+3 TranslationY+1 frame"},
        {"many-zooms", "25 zooms in, 40 out, 7 in", "", bumpy, "Zoom+25 frame Zoom-40 frame Zoom+7 frame"},
        {"light-alone", "light turns only: corners stay, shades change", "", bumpy,
         "RotateLightAzimuth+4 frame RotateLightElevation-7 frame RotateLightAzimuth-30 frame"},
        {"plateau-through-origin", "a flat part carried through the model origin (NaN and infinite normals)",
         "", gridText(8, 7, Point3{0.5, 1, -0.25}, plateauHeight),
         "TranslationY-11 frame TranslationY-1 frame TranslationX+3 TranslationZ-2 frame TranslationY-1 "
         "frame"},
        {"wide-3x40", "a 3 x 40 grid, opened and turned", "", bumpyGrid(3, 40),
         "frame RotateObserverAzimuth+3 TranslationZ+2 frame"},
        {"tall-40x3", "a 40 x 3 grid, opened and turned", "", bumpyGrid(40, 3),
         "frame RotateObserverElevation-3 TranslationX+2 frame"},
        {"grid-2x2", "the smallest grid: two triangles", "", "0.2 1 0.4\n2 2\n1 2\n3 5\n",
         "frame Zoom+2 RotateLightElevation+3 frame"},
        {"all-negative", "every height below zero", "",
         gridText(6, 5, Point3{0.3, 1, 0.6}, [](int i, int j) { return -bumpyHeight(i, j); }),
         "frame RotateObserverElevation-4 frame"},
        {"all-zero", "every height zero: every plane passes through the origin", "",
         gridText(5, 4, Point3{0.3, 1, 0.6}, [](int, int) { return 0.0; }), "frame TranslationY+1 frame"},
        {"zero-light", "a zero light vector: every light cosine NaN", "",
         gridText(5, 5, Point3{0, 0, 0}, bumpyHeight), "frame RotateLightAzimuth+2 frame"},
        {"demo-small", "the demonstration's captions, pauses and frames, after clicks, then a frame", "",
         bumpyGrid(4, 3), "RotateObserverAzimuth+5 Zoom+2 demo frame"},
        {"demo-surf40", "the demonstration's captions, pauses and frames on the 40 x 40 sample", "surf40.dat",
         "", "demo", false},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

}  // namespace

const std::vector<GoldenCase>& goldenCases() {
    // Built on the first call, with thread-safe initialisation, and kept until the program ends,
    // so references to the cases stay valid between calls.
    static const std::vector<GoldenCase> cases = makeCases();
    return cases;
}

}  // namespace morvane::test::golden

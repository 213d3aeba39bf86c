/*
 * Checks how a Scene responds to operations, from the clamping of one angle up to whole runs of
 * clicks. A command selects the operation, and each later step applies it in the direction and
 * size given by its StepKind, so the tests issue the command first or set the operation directly.
 * Most tests open a small surface, click, and compare vertices, observer, light and angle totals
 * with values worked out by hand. The rest cover the limits, clicks that must do nothing, and
 * unseen steps, which need a closing showUnseenSteps before the triangles are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/scene/QuarterTurn.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using test::same;
using test::SampleFolder;
using test::show;

// One click turns by 5 degrees, so nine of them make the 45 degree limit, quarterPi.
constexpr double click = 0.08726646259971647;     // pi/36
// A demo step turns by 10 degrees, which does not divide 45, so the fifth one is cut short.
constexpr double demoStep = 0.17453292519943295;  // pi/18
// NaN can mark an unchecked total because it equals nothing, itself included, and is found with
// isnan.
constexpr double skip = std::numeric_limits<double>::quiet_NaN();

// ---- clampAngle -------------------------------------------------------------------------------

struct AngleStep {
    // The angle asked for, in radians; the sign gives the direction.
    double step;
    // The part of the step that clampAngle must return, which is 0 once the limit is reached.
    double applied;
    double total;  // skip: not pinned at this step
};

struct ClampCase {
    const char* what;
    // The steps share one running total, so each expectation depends on those before it.
    std::vector<AngleStep> steps;
};

void PrintTo(const ClampCase& c, std::ostream* out) {
    *out << c.what;
}

// The count is cast to an unsigned size, so n must not be negative.
std::vector<AngleStep> repeat(int n, AngleStep s) {
    return std::vector<AngleStep>(static_cast<std::size_t>(n), s);
}

// Puts the runs end to end in the order given, so a case can mix repeated steps with single ones.
std::vector<AngleStep> join(std::vector<std::vector<AngleStep>> parts) {
    std::vector<AngleStep> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class ClampAngle : public ::testing::TestWithParam<ClampCase> {};

// clampAngle returns the part of the step it allows and updates the total passed to it. Both are
// compared exactly, because the total has to land on quarterPi itself and not merely close to it.
TEST_P(ClampAngle, AppliesWhatTheLimitAllows) {
    Scene scene;
    double total = 0;
    int n = 0;
    for (const AngleStep& s : GetParam().steps) {
        ++n;
        EXPECT_EQ(scene.clampAngle(s.step, total), s.applied) << GetParam().what << ", step " << n;
        if (!std::isnan(s.total)) {
            EXPECT_EQ(total, s.total) << GetParam().what << ", step " << n;
        }
        // Checked even where the total is skipped: no step may overshoot the limit, not even by a
        // rounding error.
        EXPECT_LE(std::fabs(total), quarterPi);
    }
}

// Totals on the way to the limit are skipped because they are rounded sums; the step that reaches
// it is pinned. Four demo steps make 40 degrees, leaving 5 for the fifth. That remainder is
// quarterPi less a rounded sum, so it ends in ...649 where click ends in ...647. In the last case
// -0.5 + 2.0 would be 1.5, so only quarterPi + 0.5, about 1.285, is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampAngle,
    ::testing::Values(
        ClampCase{
            "nine right clicks reach the limit exactly, the tenth applies 0, a left click applies in full",
            join({repeat(8, {click, click, skip}),
                  {{click, click, quarterPi}},
                  repeat(2, {click, 0, quarterPi}),
                  {{-click, -click, skip}}})},
        ClampCase{"the same downwards", join({repeat(8, {-click, -click, skip}),
                                              {{-click, -click, -quarterPi}},
                                              repeat(2, {-click, 0, -quarterPi}),
                                              {{click, click, skip}}})},
        ClampCase{
            "five demo steps up: four in full, the fifth only up to the limit",
            join({repeat(4, {demoStep, demoStep, skip}), {{demoStep, 0.08726646259971649, quarterPi}}})},
        ClampCase{
            "five demo steps down mirror them",
            join({repeat(4, {-demoStep, -demoStep, skip}), {{-demoStep, -0.08726646259971649, -quarterPi}}})},
        ClampCase{"a step past one limit from the other is cut at the far limit",
                  {{-0.5, -0.5, -0.5}, {2.0, quarterPi + 0.5, quarterPi}}}));

// ---- step: what one step of each operation does -----------------------------------------------

// The example file: vertex [0][0] is (-1200, 200, -1800) and the light is (0, 1, 1).
const Point3 vertex0{-1200, 200, -1800};

// One operation, one click and the state expected after it. Values an operation must leave alone
// are listed as well, so an unwanted side effect fails the case.
struct StepCase {
    const char* what;
    std::int32_t operation;
    StepKind kind;
    Point3 vertex;  // vertex [0][0] afterwards, exactly
    // Totals are compared exactly: the first step from 0 is well within the limit and adds no
    // rounding.
    double azimuthTotal;
    double elevationTotal;
    Point3 observer;  // approximately
    Point3 light;     // approximately
};

void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.what;
}

// Multiplies each coordinate once by the whole factor. The vertex is compared exactly, and scaling
// by 1.1 twice could round differently from scaling once by the product.
Point3 zoomed(double f) {
    return {f * vertex0.x, f * vertex0.y, f * vertex0.z};
}
// Turning in azimuth keeps the observer at distance 4200 in the plane y = 0; an angle of 0 gives
// the starting point (0, 0, 4200).
Point3 observerAzimuth(double a) {
    return {4200 * std::sin(a), 0, 4200 * std::cos(a)};
}
// The same circle in the plane x = 0, where a positive angle raises the observer.
Point3 observerElevation(double a) {
    return {0, 4200 * std::sin(a), 4200 * std::cos(a)};
}
// The starting observer, expected unchanged by translations, zooms and light turns.
const Point3 observer0{0, 0, 4200};
// The light is not of unit length, and its turns are expected to keep that length.
const Point3 light0{0, 1, 1};

class Step : public ::testing::TestWithParam<StepCase> {};

TEST_P(Step, ChangesOnlyWhatItsOperationMoves) {
    const StepCase& c = GetParam();
    test::OpenedScene opened(test::exampleText);
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    // Stops the test if the surface did not open as assumed, since every expected vertex is worked
    // out from this one.
    ASSERT_TRUE(same(scene.surface->vertexGrid()[0][0], vertex0));

    // The order matters: step acts on the operation that command has stored.
    scene.command(c.operation, window);
    scene.step(c.kind);
    // Every operation's first click changes the view.
    EXPECT_TRUE(scene.lastStepChanged());

    EXPECT_TRUE(same(scene.surface->vertexGrid()[0][0], c.vertex)) << show(scene.surface->vertexGrid()[0][0]);
    EXPECT_EQ(scene.azimuthTotal, c.azimuthTotal);
    EXPECT_EQ(scene.elevationTotal, c.elevationTotal);
    // The observer's coordinates run into thousands and pass through sine and cosine, so they get
    // a wider tolerance than the light's, which are near 1.
    EXPECT_NEAR(scene.observer.x, c.observer.x, 1e-9);
    EXPECT_NEAR(scene.observer.y, c.observer.y, 1e-9);
    EXPECT_NEAR(scene.observer.z, c.observer.z, 1e-9);
    EXPECT_NEAR(scene.surface->light.x, c.light.x, 1e-12);
    EXPECT_NEAR(scene.surface->light.y, c.light.y, 1e-12);
    EXPECT_NEAR(scene.surface->light.z, c.light.z, 1e-12);
    // A step leaves its operation selected, so further clicks repeat it.
    EXPECT_EQ(scene.operation, c.operation);
}

// A click translates by 100 and a demo step by 400: x goes from -1200 to -1100 or -800. Zoom
// multiplies by 0.9 or 1.1, and a demo step by the square of that. Observer turns leave the vertex
// and the light alone, and light turns leave the observer and both totals at their start. In the
// last case the light (0, 1, 1) turns by -10 degrees to about (0, 0.811, 1.158).
INSTANTIATE_TEST_SUITE_P(
    Operations, Step,
    ::testing::Values(
        StepCase{"x, left", cmd::TranslationX, StepDown, {-1300, 200, -1800}, 0, 0, observer0, light0},
        StepCase{"x, right", cmd::TranslationX, StepUp, {-1100, 200, -1800}, 0, 0, observer0, light0},
        StepCase{"x, demo up", cmd::TranslationX, DemoStepUp, {-800, 200, -1800}, 0, 0, observer0, light0},
        StepCase{
            "x, demo down", cmd::TranslationX, DemoStepDown, {-1600, 200, -1800}, 0, 0, observer0, light0},
        StepCase{"y, right", cmd::TranslationY, StepUp, {-1200, 300, -1800}, 0, 0, observer0, light0},
        StepCase{
            "z, demo down", cmd::TranslationZ, DemoStepDown, {-1200, 200, -2200}, 0, 0, observer0, light0},
        StepCase{"zoom, left", cmd::Zoom, StepDown, zoomed(0.9), 0, 0, observer0, light0},
        StepCase{"zoom, right", cmd::Zoom, StepUp, zoomed(1.1), 0, 0, observer0, light0},
        StepCase{"zoom, demo up: 1.1 * 1.1", cmd::Zoom, DemoStepUp, zoomed(1.2100000000000002), 0, 0,
                 observer0, light0},
        StepCase{"zoom, demo down", cmd::Zoom, DemoStepDown, zoomed(0.81), 0, 0, observer0, light0},
        StepCase{"observer azimuth, left", cmd::RotateObserverAzimuth, StepDown, vertex0, -click, 0,
                 observerAzimuth(-click), light0},
        StepCase{"observer azimuth, right", cmd::RotateObserverAzimuth, StepUp, vertex0, click, 0,
                 observerAzimuth(click), light0},
        StepCase{"observer azimuth, demo up", cmd::RotateObserverAzimuth, DemoStepUp, vertex0, demoStep, 0,
                 observerAzimuth(demoStep), light0},
        StepCase{"observer azimuth, demo down", cmd::RotateObserverAzimuth, DemoStepDown, vertex0, -demoStep,
                 0, observerAzimuth(-demoStep), light0},
        StepCase{"observer elevation, right", cmd::RotateObserverElevation, StepUp, vertex0, 0, click,
                 observerElevation(click), light0},
        StepCase{"light azimuth, right",
                 cmd::RotateLightAzimuth,
                 StepUp,
                 vertex0,
                 0,
                 0,
                 observer0,
                 {std::sin(click), 1, std::cos(click)}},
        StepCase{"light elevation, demo down",
                 cmd::RotateLightElevation,
                 DemoStepDown,
                 vertex0,
                 0,
                 0,
                 observer0,
                 {0, std::cos(-demoStep) + std::sin(-demoStep), std::cos(-demoStep) - std::sin(-demoStep)}}));

TEST(StepLimits, TheObserverStopsAtFortyFiveDegreesOnEachAxisIndependently) {
    test::OpenedScene opened(test::exampleText);
    Scene& scene = opened.scene;

    // Nine clicks of 5 degrees use up the whole azimuth allowance.
    opened.click(cmd::RotateObserverAzimuth, StepUp, 9);
    EXPECT_EQ(scene.azimuthTotal, quarterPi);
    const Point3 atLimit = scene.observer;
    EXPECT_NEAR(atLimit.x, 4200 * std::sin(quarterPi), 1e-9);
    // These two clicks have nothing left to apply, so neither the total nor the observer may move.
    scene.step(StepUp);
    scene.step(StepUp);
    EXPECT_EQ(scene.azimuthTotal, quarterPi);
    EXPECT_NEAR(scene.observer.x, atLimit.x, 1e-12);
    EXPECT_NEAR(scene.observer.z, atLimit.z, 1e-12);
    scene.step(StepDown);
    // One click back is enough to leave the limit: the clicks beyond it were not saved up. atan2
    // recovers the azimuth from the observer's position, independently of the stored total.
    EXPECT_NEAR(std::atan2(scene.observer.x, scene.observer.z), quarterPi - click, 1e-12);
    EXPECT_EQ(scene.elevationTotal, 0.0);

    const double azimuth = scene.azimuthTotal;
    // Six demo steps ask for -60 degrees and stop at -45. The azimuth used so far takes nothing
    // from the elevation's allowance.
    opened.click(cmd::RotateObserverElevation, DemoStepDown, 6);
    EXPECT_EQ(scene.elevationTotal, -quarterPi);
    EXPECT_EQ(scene.azimuthTotal, azimuth);
}

// Clicks beyond the limit apply 0: the observer turns by 0 and the triangles are not copied
// again, and the frame stays exactly as it was.
TEST(StepLimits, ClicksBeyondTheLimitRefillNothingAndLeaveTheFrame) {
    for (const std::int32_t operation : {cmd::RotateObserverAzimuth, cmd::RotateObserverElevation}) {
        test::OpenedScene opened(test::bumpyGrid(4, 5));
        Scene& scene = opened.scene;
        platform::Window& window = opened.window;
        // Five demo steps ask for 50 degrees, so the observer now stands exactly at the limit.
        opened.click(operation, DemoStepUp, 5);
        scene.paint(window);
        // The frame at the limit is kept for comparison with the one painted after the extra
        // clicks.
        const auto atLimit = window.frames();
        const Point3 observer = scene.observer;
        const Point3 screen = scene.screenPoint;
        // Every pass over the triangles gives the lighting a new generation.
        const std::uint64_t generation = scene.surface->lightingGeneration();
        // Both sizes of step are tried at the limit, and each must report that it changed nothing.
        for (int i = 0; i < 3; ++i) {
            scene.step(StepUp);
            EXPECT_FALSE(scene.lastStepChanged()) << operation;
            scene.step(DemoStepUp);
            EXPECT_FALSE(scene.lastStepChanged()) << operation;
        }
        EXPECT_EQ(scene.surface->lightingGeneration(), generation)
            << operation << ": the triangles were refilled";
        EXPECT_TRUE(same(scene.observer, observer) && same(scene.screenPoint, screen)) << operation;
        // Empties the log so that frames()[0] below is the new frame and not the one at the limit.
        window.clearLog();
        scene.paint(window);
        EXPECT_EQ(window.frames()[0].fills, atLimit[0].fills) << operation;
        // A click back applies in full and refills.
        scene.step(StepDown);
        EXPECT_TRUE(scene.lastStepChanged()) << operation;
        EXPECT_NE(scene.surface->lightingGeneration(), generation) << operation;
        // The click that reaches the stop applies what is left: it changes the view.
        scene.step(StepUp);
        EXPECT_TRUE(scene.lastStepChanged()) << operation;
    }
}

TEST(StepLimits, LightRotationsAreNotLimitedAndLeaveTheTotalsAlone) {
    test::OpenedScene opened(test::exampleText);
    Scene& scene = opened.scene;

    // The 45 degree limit belongs to the observer alone, so all twenty clicks count.
    opened.click(cmd::RotateLightAzimuth, StepUp, 20);  // 100 degrees in all
    EXPECT_TRUE(scene.lastStepChanged());
    const Point3 afterAzimuth = scene.surface->light;
    // atan(1) is 45 degrees in radians, so dividing by 45 gives one degree.
    const double degree100 = 100 * std::atan(1.0) / 45;
    EXPECT_NEAR(afterAzimuth.x, std::sin(degree100), 1e-12);
    EXPECT_NEAR(afterAzimuth.y, 1, 1e-12);
    EXPECT_NEAR(afterAzimuth.z, std::cos(degree100), 1e-12);
    opened.click(cmd::RotateLightElevation, DemoStepDown, 7);  // -70 degrees
    const Point3 light = scene.surface->light;
    // An elevation turn is about the x axis and leaves x as the azimuth turns set it.
    EXPECT_NEAR(light.x, afterAzimuth.x, 1e-12);
    // The elevation turn moves (y, z) round by -70 degrees.
    const double degree = std::atan(1.0) / 45;
    // Comparing angles checks the turn whatever the light's length. After the azimuth turns (y, z)
    // is about (1, -0.174), an angle near 99.8 degrees; less 70 that is 29.8, so atan2 does not
    // wrap round.
    EXPECT_NEAR(std::atan2(light.y, light.z), std::atan2(afterAzimuth.y, afterAzimuth.z) - 70 * degree,
                1e-12);
    EXPECT_EQ(scene.azimuthTotal, 0.0);
    EXPECT_EQ(scene.elevationTotal, 0.0);
    EXPECT_TRUE(same(scene.observer, observer0));
}

// Each click scales the current size, so down and up give 0.9 * 1.1 = 0.99: x goes from -1200 to
// -1080 and then to -1188. Two multiplications may round differently from one by 0.99, which is
// why the comparison allows a few units in the last place.
TEST(StepLimits, ZoomIsMultiplicativeSoTheOppositeClickDoesNotUndoIt) {
    test::OpenedScene opened(test::exampleText);
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.command(cmd::Zoom, window);
    scene.step(StepDown);
    scene.step(StepUp);
    EXPECT_DOUBLE_EQ(scene.surface->vertexGrid()[0][0].x, 0.99 * vertex0.x);
    EXPECT_DOUBLE_EQ(scene.surface->vertexGrid()[0][0].z, 0.99 * vertex0.z);
}

// ---- command ----------------------------------------------------------------------------------

class Command : public ::testing::TestWithParam<std::int32_t> {};

// The view is first turned and shifted by one click each, so that Reset has something to undo and
// the other numbers have something to leave alone.
TEST_P(Command, StoresTheNumberAndOnlyResetRedraws) {
    const std::int32_t number = GetParam();
    test::OpenedScene opened(test::exampleText);
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.command(cmd::RotateObserverAzimuth, window);
    scene.step(StepUp);
    scene.command(cmd::TranslationX, window);
    scene.step(StepUp);
    // Drops what the setup logged, so that the events counted below come from the command under
    // test.
    window.clearLog();
    const Point3 observer = scene.observer;
    const Point3 vertex = scene.surface->vertexGrid()[0][0];

    scene.command(number, window);

    // Any number is stored as it is, even one that names no operation.
    EXPECT_EQ(scene.operation, number);
    if (number == cmd::Reset) {
        EXPECT_EQ(window.count(platform::Event::Kind::Invalidate), 1u);
        EXPECT_EQ(window.events.size(), 1u) << "Reset redraws through the message loop, not by itself";
        test::expectDefaultView(scene);
        EXPECT_TRUE(same(scene.surface->vertexGrid()[0][0], vertex0));
    } else {
        // Choosing an operation asks for no redraw; the view changes only with the next step.
        EXPECT_TRUE(window.events.empty());
        EXPECT_TRUE(same(scene.observer, observer));
        EXPECT_EQ(scene.azimuthTotal, click);
        EXPECT_TRUE(same(scene.surface->vertexGrid()[0][0], vertex));
    }
}

// Demo is left out because command would run the demonstration with it. The plain numbers at the
// end check that values outside the menu are stored without any effect on the view.
INSTANTIATE_TEST_SUITE_P(Numbers, Command,
                         ::testing::Values(cmd::TranslationX, cmd::TranslationY, cmd::TranslationZ,
                                           cmd::RotateObserverAzimuth, cmd::RotateObserverElevation,
                                           cmd::RotateLightAzimuth, cmd::RotateLightElevation, cmd::Zoom,
                                           cmd::Reset, cmd::Open, cmd::Exit, cmd::Contents, cmd::About,
                                           cmd::noOperation, -1, 123456));

// ---- clicks that do nothing -------------------------------------------------------------------

const StepKind allKinds[] = {StepDown, StepUp, DemoStepUp, DemoStepDown};

class ClickWithoutSurface : public ::testing::TestWithParam<std::int32_t> {};

// Rotations are the telling cases: the observer and its totals belong to the Scene and could move
// without a surface, but must not.
TEST_P(ClickWithoutSurface, ChangesNothingNotEvenTheTotals) {
    Scene scene;
    platform::Window window;
    scene.command(GetParam(), window);
    for (StepKind kind : allKinds) {
        scene.step(kind);
    }
    test::expectDefaultView(scene);
    EXPECT_EQ(scene.surface, nullptr);
    // Neither selecting an operation nor stepping it may ask an empty Scene to redraw.
    EXPECT_TRUE(window.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, ClickWithoutSurface,
                         ::testing::Values(cmd::TranslationX, cmd::TranslationY, cmd::TranslationZ,
                                           cmd::RotateObserverAzimuth, cmd::RotateObserverElevation,
                                           cmd::RotateLightAzimuth, cmd::RotateLightElevation, cmd::Zoom));

class ClickWithoutOperation : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ClickWithoutOperation, ChangesNothing) {
    SampleFolder folder;
    const std::string file = folder.write("example.dat", test::exampleText);
    Scene scene;
    // Opened straight on the Scene, since these steps need no window.
    scene.openSurface(file.c_str());
    // Set directly: through command, Demo would run the demonstration.
    scene.operation = GetParam();
    for (StepKind kind : allKinds) {
        scene.step(kind);
        // Checked after every kind of step, because a later step could hide an earlier one's
        // report.
        EXPECT_FALSE(scene.lastStepChanged());
    }
    test::expectDefaultView(scene);
    // The surface must still match what its file gives, so a change that only moved the triangles
    // would fail too.
    test::expectAsFreshlyBuilt(*scene.surface, file);
}

// Menu numbers that are not movements, followed by plain numbers, so that step is shown to ignore
// whatever it does not recognise.
INSTANTIATE_TEST_SUITE_P(Numbers, ClickWithoutOperation,
                         ::testing::Values(cmd::noOperation, cmd::Reset, cmd::Demo, cmd::Open, cmd::Exit,
                                           cmd::Contents, cmd::About, -7, 123456));

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Clicks whose frames nobody sees, then one pass over the triangles, leave the Scene as the same
// clicks one by one: every vertex, triangle, normal and light cosine bit for bit, and the frame.
TEST(StepUnseen, ARunOfClicksEndsAsTheClicksOneByOne) {
    const std::string text = test::bumpyGrid(6, 9);
    // Two Scenes start from the same text, one stepped normally and the other unseen, so that any
    // difference comes from the stepping.
    test::OpenedScene oneByOne(text);
    test::OpenedScene unseen(text);
    struct Click {
        std::int32_t operation;
        StepKind kind;
        int times;
    };
    // Eleven elevation clicks go two beyond the limit, so the run includes steps that apply 0.
    // Zooms come before translations because the two do not commute: scaling after a shift would
    // scale the shift as well, so steps gathered in the wrong order would show.
    const Click clicks[] = {{cmd::RotateObserverElevation, StepUp, 11},
                            {cmd::Zoom, StepUp, 3},
                            {cmd::Zoom, StepDown, 2},
                            {cmd::TranslationZ, StepDown, 2},
                            {cmd::TranslationX, StepUp, 1},
                            {cmd::TranslationY, StepDown, 3},
                            {cmd::RotateObserverAzimuth, StepDown, 2}};
    for (const Click& c : clicks) {
        oneByOne.click(c.operation, c.kind, c.times);
        // The operation is set directly, as no window is needed to select a movement.
        unseen.scene.operation = c.operation;
        for (int k = 0; k < c.times; ++k) {
            unseen.scene.stepUnseen(c.kind);
        }
    }
    // Must come after the last unseen step and before the comparison: this is the single pass that
    // brings the triangles up to date with the moved vertices.
    unseen.scene.showUnseenSteps();
    const Scene& a = oneByOne.scene;
    const Scene& b = unseen.scene;
    // The observer and the screen point are compared first, as the lighting and the frame depend
    // on the view.
    EXPECT_TRUE(test::same(a.observer, b.observer));
    EXPECT_TRUE(test::same(a.screenPoint, b.screenPoint));
    EXPECT_EQ(a.elevationTotal, b.elevationTotal);
    EXPECT_EQ(a.azimuthTotal, b.azimuthTotal);
    for (int i = 0; i < a.surface->rowCount(); ++i) {
        for (int j = 0; j < a.surface->colCount(); ++j) {
            EXPECT_TRUE(test::same(a.surface->vertexGrid()[i][j], b.surface->vertexGrid()[i][j]))
                << i << "," << j;
        }
    }
    for (std::int64_t r = 0; r < a.surface->triangleRows(); ++r) {
        for (std::int64_t c = 0; c < a.surface->triangleCols(); ++c) {
            const Triangle& s = a.surface->triangleGrid()[r][c];
            const Triangle& t = b.surface->triangleGrid()[r][c];
            // memcmp compares the cosine's 8 bytes, so 0.0 and -0.0 count as different while two
            // NaNs with the same bits count as equal.
            EXPECT_TRUE(test::same(s.p0, t.p0) && test::same(s.p1, t.p1) && test::same(s.p2, t.p2) &&
                        test::same(s.normal, t.normal) && std::memcmp(&s.lightCos, &t.lightCos, 8) == 0)
                << r << "," << c;
        }
    }
    // Asked before painting, so it shows that showUnseenSteps itself left the lighting current.
    EXPECT_TRUE(b.surface->lightingCurrent());
    // Both Scenes are painted only after their triangles were compared, so painting cannot cover
    // up a difference left by the clicks.
    oneByOne.scene.paint(oneByOne.window);
    unseen.scene.paint(unseen.window);
    EXPECT_EQ(oneByOne.window.paintCycles().back().fills, unseen.window.paintCycles().back().fills);
}

}  // namespace
}  // namespace morvane

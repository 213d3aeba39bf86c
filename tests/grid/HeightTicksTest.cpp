/*
 * Checks that a height range gets round tick values, no more than the caller's maximum, and that
 * each tick's label is written from its value and the step. Both tests are tables of cases, and
 * values are compared exactly, so a change in rounding shows.
 */
#include "grid/colour/HeightTicks.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane::grid {
namespace {

TEST(HeightTicks, RoundStepsOfOneTwoOrFiveMarkZeroWhereTheRangeCrossesIt) {
    struct Case {
        double lowest;
        double highest;
        int most;
        double step;
        std::vector<double> values;
    };
    // The step is the smallest round one whose multiples within the range, ends included, fit the
    // maximum: from -3 to 3 with at most two, a step of 2 would mark -2, 0 and 2, so 5 is taken.
    // In the last case highest - lowest overflows to infinity.
    const Case cases[] = {
        {-73.152, 4005.07, 6, 1000, {0, 1000, 2000, 3000, 4000}},
        {-73.152, 4005.07, 3, 2000, {0, 2000, 4000}},
        {-73.152, 4005.07, 12, 500, {0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000}},
        {1360, 1400, 5, 10, {1360, 1370, 1380, 1390, 1400}},
        {416, 1200, 4, 200, {600, 800, 1000, 1200}},
        {-5000, -100, 3, 2000, {-4000, -2000}},
        {0.12, 0.93, 5, 0.2, {0.2, 0.4, 0.6000000000000001, 0.8}},
        {-3, 3, 2, 5, {0}},  // the one round value within
        {7, 7, 5, 0, {7}},   // one height
        {-1e308, 1e308, 3, 1e308, {-1e308, 0, 1e308}},
    };
    for (const Case& c : cases) {
        const HeightTicks ticks = roundTicks(c.lowest, c.highest, c.most);
        EXPECT_EQ(ticks.step, c.step) << c.lowest << " to " << c.highest << ", " << c.most;
        EXPECT_EQ(ticks.values, c.values) << c.lowest << " to " << c.highest << ", " << c.most;
        EXPECT_LE(ticks.values.size(), static_cast<std::size_t>(c.most));
    }
}

TEST(HeightTicks, LabelsHaveTheDecimalsOfTheStep) {
    struct Case {
        double value;
        double step;
        const char* text;
    };
    // The step of 0.2 gives one decimal, which hides the rounding error in 0.6000000000000001;
    // negative zero loses its sign.
    const Case cases[] = {
        {-200, 100, "-200"},   {0, 1000, "0"},       {0.6000000000000001, 0.2, "0.6"},
        {-0.0, 0.5, "0"},      {1.25, 0.05, "1.25"}, {3e7, 1e7, "3e+07"},
        {2e-5, 1e-5, "2e-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tickLabel(c.value, c.step), c.text) << c.value;
    }
}

}  // namespace
}  // namespace morvane::grid

#pragma once

#include <iosfwd>
#include <string>

namespace morvane::readers {

// What a test asks the raster reader's helper to do wrong, from MORVANE_TEST_RASTER_CHILD ("segv",
// "allocate", "spin", "hang", "wait", "swap", "flood", "chatter", "interfaces", "open:PATH"). Only
// builds with the tests have it: in the shipped program the setting is not read, and these do
// nothing.
std::string rasterTestAsked();

// Before the helper shuts itself in: "swap" replaces the input `name` with a FIFO.
void misbehaveBeforeShutIn(const std::string& test, const std::string& name);

// Once it is shut in: `said` takes what it reports, `message` is the pipe of its result.
void misbehaveShutIn(const std::string& test, std::ostream& said, int message);

}  // namespace morvane::readers

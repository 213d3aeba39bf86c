#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// morvane-render: the viewer's frame after a sequence of clicks, written as a picture.
namespace morvane::cli {

// The whole tool: returns the exit status (0, 1 for a failed input or output, 2 for a wrong
// option).
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// For the program itself: a run that succeeds then ends the process as soon as its outputs are
// written and its streams flushed, without taking its memory apart object by object; the system
// takes it back whole, far sooner than a large grid's destructors give it back piece by piece.
void endProcessOnSuccess();

}  // namespace morvane::cli

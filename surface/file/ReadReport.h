#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// How the last load of a surface file went, for tools that tell a user why a picture is empty.
// The viewer itself reports nothing; it only draws what was read.
struct ReadReport {
    enum class Status {
        NotRead,    // no load yet
        Complete,   // every field up to the last height was read
        NotOpened,  // the file did not open; systemError holds errno
        Stopped,    // a read failed: at line/column, where `expected` was wanted
        TooLarge,   // the counts ask for more grid points than the viewer holds, or memory ran out;
                    // line/column give the row count
    };

    Status status = Status::NotRead;
    int systemError = 0;      // errno: of the open for NotOpened, of a read error for Stopped
    std::int64_t line = 0;    // 1-based position where the failed read began
    std::int64_t column = 0;  // 1-based, in bytes
    // What the failed read wanted, e.g. "a real number for light x", "an integer for the column
    // count", "a real number for height row 3, column 7" (rows and columns counted from 1).
    std::string expected;
};

}  // namespace morvane

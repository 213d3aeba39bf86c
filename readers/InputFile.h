#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "errors/Error.h"

namespace morvane::readers {

// A stream input is copied whole to a private file before it is read (see InputFile); the copy
// is at most this large, as a disk holds it, never the memory.
constexpr std::int64_t maxStreamBytes = std::int64_t{16} << 30;

// An input file, open for reading only once it is known to be a regular file or a stream. A
// device is refused at once instead of blocking on its first read, a folder is refused too. A
// stream, "-" for standard input or a FIFO (also /dev/stdin when it is a pipe), is copied to a
// private file in $TMPDIR, in a folder of its own, at the first open: every reader then reads a
// file it can read twice, and GDAL one it can open by name, in a folder with nothing beside it.
// A later open of the same name reads the same copy. The copies are removed when the process
// exits, and on SIGTERM, SIGINT and SIGHUP before the handler found at the first copy runs (the
// run sets its handler first).
class InputFile {
public:
    // Fails with the reason ("cannot open 'NAME': ...") when the file cannot be read.
    Error open(const std::string& name);

    std::FILE* get() const { return file_.get(); }
    // The file read: the name given, or the path of a stream's copy.
    const std::string& name() const { return name_; }
    std::int64_t size() const { return size_; }  // in bytes, when it was opened
    void close() { file_.reset(); }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string name_;
    std::int64_t size_ = 0;
};

// The path of the copy of the stream opened by that name; empty when there is none.
std::string streamCopyOf(const std::string& name);

}  // namespace morvane::readers

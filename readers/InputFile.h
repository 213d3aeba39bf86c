#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "errors/Error.h"

namespace morvane::readers {

// An input file, open for reading only once it is known to be a regular file: a FIFO, a device
// or a socket is refused at once instead of blocking on its first read, a folder is refused too.
class InputFile {
public:
    // Fails with the reason ("cannot open 'NAME': ...") when the file cannot be read.
    Error open(const std::string& name);

    std::FILE* get() const { return file_.get(); }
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

}  // namespace morvane::readers

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "errors/Error.h"
#include "writers/OutputPath.h"

namespace morvane::writers {

// One output file, written so that it is either complete or untouched: the bytes go to a
// temporary file beside the target, which is renamed over the target only when all of them
// reached the disk. An output that is a symbolic link is written through to the file it names
// where the system would follow it (see resolveOutputTarget); a folder or any other file that is
// not a regular one is refused. The replacement keeps the replaced file's owner where the caller
// can give it, and its permissions without set-user-ID and set-group-ID. The temporary file is
// made, renamed and removed through its folder's descriptor, so it is never left behind in a
// folder renamed or removed meanwhile. Every failure gives the system's reason, taken right after
// the call that failed. While a temporary file exists its folder and name are in a fixed table,
// which removeTemporariesOnSignals's handler walks. The target "-" is
// standard output, written as the bytes come: a stream cannot be taken back, so a failure leaves
// what was written, and the exit status says so.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // removes the temporary file when the output was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    Error open(const std::string& target);
    Error write(const void* data, std::size_t size);
    // Flushes to the disk and closes the temporary file; commit then only renames it. Files meant
    // to appear together are all flushed, then all committed.
    Error flush();
    // Flushes (when not done yet) and renames the temporary file over the target.
    Error commit();

private:
    // Closes and removes the temporary file, and gives the failure.
    Error fail(std::string reason);
    void discard();

    Folder folder_;          // the folder of the file finally written, after following links
    std::string target_;     // that file's name in it
    std::string temporary_;  // the temporary file's name in it
    int slot_ = -1;          // the temporary's place in the table of names removed on a signal
    int fd_ = -1;
    bool flushed_ = false;
    bool standardOutput_ = false;  // fd_ is the process's, not closed here
};

// The file an output name finally stands for, as one path: links followed as resolveOutputTarget
// follows them. `exists` tells whether it is there already; a folder or a file that is not a
// regular one, or a link that is not followed, is refused with the reason.
Error resolveOutput(const std::string& output, std::string& resolved, bool& exists);

// From here on, SIGTERM, SIGINT and SIGHUP remove every temporary file still open and end the
// process with status 128 + the signal; the targets stay as they were. A signal the process was
// started ignoring stays ignored.
void removeTemporariesOnSignals();

// Opens, writes and commits in one call.
Error writeFileAtomically(const std::string& target, const void* data, std::size_t size);

}  // namespace morvane::writers

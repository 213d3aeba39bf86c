#include "cli/outputs/OutputGuard.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "cli/arguments/Options.h"
#include "writers/AtomicFile.h"

namespace morvane::cli {

namespace {

// What makes two names the same file: the file's device and inode when it exists, else its
// folder's and the name it will take there.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string newName;  // empty for a file that exists

    bool operator==(const FileIdentity&) const = default;
};

bool identityOfFile(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    identity = FileIdentity{info.st_dev, info.st_ino, {}};
    return true;
}

// The identity of an existing file; none when it cannot be told (it is not there).
std::optional<FileIdentity> existingIdentity(const std::string& name) {
    FileIdentity identity;
    if (!identityOfFile(name, identity)) {
        return std::nullopt;
    }
    return identity;
}

// The identity of the file an output will be, through any links; none when the name cannot be
// resolved (a folder, a loop of links), which the writer then refuses with its reason.
std::optional<FileIdentity> outputIdentity(const std::string& name) {
    std::string resolved;
    bool exists = false;
    if (writers::resolveOutput(name, resolved, exists)) {
        return std::nullopt;
    }
    if (exists) {
        return existingIdentity(resolved);
    }
    const std::filesystem::path path(resolved);
    std::string folder = path.parent_path().string();
    FileIdentity identity;
    if (path.filename().empty() || !identityOfFile(folder.empty() ? "." : folder, identity)) {
        return std::nullopt;
    }
    identity.newName = path.filename().string();
    return identity;
}

}  // namespace

Error checkOutputs(const std::string& input, const std::vector<NamedOutput>& outputs) {
    const std::optional<FileIdentity> inputIdentity =
        input == standardStream ? std::nullopt : existingIdentity(input);
    std::vector<std::optional<FileIdentity>> identities;
    for (const NamedOutput& output : outputs) {
        if (output.name == standardStream) {
            // Standard output is no file of the folder; a second output there is refused with the
            // command line.
            identities.emplace_back();
            continue;
        }
        const std::optional<FileIdentity> identity = outputIdentity(output.name);
        if (identity && inputIdentity && *identity == *inputIdentity) {
            return Error("refused: " + output.option + " '" + output.name + "' is the input '" + input +
                         "'; nothing is written");
        }
        for (std::size_t i = 0; i < identities.size(); ++i) {
            if (identity && identities[i] && *identity == *identities[i]) {
                return Error("refused: " + outputs[i].option + " '" + outputs[i].name + "' and " +
                             output.option + " '" + output.name + "' are the same file; nothing is written");
            }
        }
        identities.push_back(identity);
    }
    return Error{};
}

Error checkWritable(const std::vector<NamedOutput>& outputs) {
    for (const NamedOutput& output : outputs) {
        std::string resolved;
        bool exists = false;
        if (output.name == standardStream) {
            continue;
        }
        if (const Error error = writers::resolveOutput(output.name, resolved, exists)) {
            return Error("cannot write '" + output.name + "': " + error.message());
        }
    }
    return Error{};
}

Error checkCompanions(const std::string& input, const std::vector<std::string>& companions,
                      const std::vector<NamedOutput>& outputs) {
    for (const NamedOutput& output : outputs) {
        if (output.name == standardStream) {
            continue;
        }
        const std::optional<FileIdentity> identity = outputIdentity(output.name);
        for (const std::string& companion : companions) {
            if (identity && identity == existingIdentity(companion)) {
                return Error("refused: " + output.option + " '" + output.name + "' is '" + companion +
                             "', a file the raster '" + input + "' reads; nothing is written");
            }
        }
    }
    return Error{};
}

}  // namespace morvane::cli

#pragma once

#include <string>
#include <utility>

namespace morvane {

// A failure and its message for the user: what every step that can fail returns (the readers,
// the model, the writers, the command line). An Error without a message is success, so a call
// reads `if (const Error error = step(...)) { report(error.message()); }`.
class [[nodiscard]] Error {
public:
    Error() = default;
    // A failure; its message is never empty.
    explicit Error(std::string message) : message_(message.empty() ? "failed" : std::move(message)) {}

    explicit operator bool() const { return !message_.empty(); }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

}  // namespace morvane

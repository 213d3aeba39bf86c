#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/RenderRun.h"

int main(int argc, char** argv) {
    // Whatever escapes the run ends it with status 1 and its reason, not through std::terminate.
    // The solver throws its message as a C string.
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return morvane::cli::run(arguments, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "morvane-render: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "morvane-render: " << error.what() << "\n";
    } catch (const char* message) {
        std::cerr << "morvane-render: " << message << "\n";
    } catch (...) {
        std::cerr << "morvane-render: stopped by an unexpected error\n";
    }
    return 1;
}

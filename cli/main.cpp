#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/Progress.h"
#include "cli/RenderRun.h"
#include "errors/Printable.h"
#include "readers/raster/helper/RasterSandbox.h"

int main(int argc, char** argv) {
    // The raster reader's helper process is this program started again: it reads and ends there,
    // before anything else has started.
    if (morvane::readers::isRasterChild()) {
        morvane::readers::runRasterChild(morvane::cli::progressLine);
    }
    // What can still escape the run, memory running out above all, ends it with status 1 and its
    // reason, not through std::terminate. Every other failure is an Error the run reports itself.
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        morvane::cli::endProcessOnSuccess();
        return morvane::cli::run(arguments, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "morvane-render: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "morvane-render: " << morvane::printable(error.what()) << "\n";
    }
    return 1;
}

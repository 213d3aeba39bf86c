/*
 * Passes the arguments after the program name to run and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "render/RenderTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return morvane::render::run(arguments, std::cout, std::cerr);
}

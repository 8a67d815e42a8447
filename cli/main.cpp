#include <iostream>

#include "cli/KivCtl.h"

int main(int argc, char** argv) {
    kiv::cli::Args args(argv + 1, argv + argc);
    return kiv::cli::kivctlMain(args, std::cin, std::cout, std::cerr);
}

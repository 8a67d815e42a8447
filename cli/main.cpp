#include <iostream>

#include "cli/KivCtl.h"

#ifdef KIV_CHART_PNG
namespace kiv::cli {
std::optional<std::string> renderChartPng(const std::vector<memory::AreaValues>& areas, const std::string& title,
                                          std::string& error);
}
#endif

int main(int argc, char** argv) {
#ifdef KIV_CHART_PNG
    kiv::cli::chartRenderer() = kiv::cli::renderChartPng;
#endif
    kiv::cli::Args args(argv + 1, argv + argc);
    return kiv::cli::kivctlMain(args, std::cin, std::cout, std::cerr);
}

#include <iostream>

#include "cli/KivCtl.h"

#ifdef KIV_CHART_PNG
#include <dlfcn.h>

#include <filesystem>

#include "app/DataFiles.h"

namespace {

// Draws the chart through the module beside kivctl, loaded when first
// needed and kept (Qt does not take being unloaded); says why when it
// cannot be loaded.
std::optional<std::string> chartFromModule(const std::vector<kiv::memory::AreaValues>& areas,
                                           const std::string& title, std::string& error) {
    static std::string loadError;
    static const kiv::cli::ChartRendererFn render = []() -> kiv::cli::ChartRendererFn {
        // Beside kivctl (the build tree), else where the package installs it.
        const std::filesystem::path bin = kiv::app::currentProgram().parent_path();
        std::string path = (bin / "kivctl-png.so").string();
        const std::filesystem::path installed = (bin / KIV_PNG_FROM_BIN / "kivctl-png.so").lexically_normal();
        std::error_code ec;
        if (!bin.empty() && !std::filesystem::exists(path, ec) && std::filesystem::exists(installed, ec))
            path = installed.string();
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            loadError = "the chart module could not be loaded: " + std::string(why ? why : path);
            return nullptr;
        }
        using Entry = kiv::cli::ChartRendererFn (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, "kivctlChartPngRenderer"));
        if (!entry) loadError = "the chart module " + path + " has no chart renderer";
        return entry ? entry() : nullptr;
    }();
    if (!render) {
        error = loadError;
        return std::nullopt;
    }
    return render(areas, title, error);
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef KIV_CHART_PNG
    // Qt is loaded only when a chart is drawn.
    kiv::cli::chartRenderer() = chartFromModule;
#endif
    kiv::cli::Args args(argv + 1, argv + argc);
    return kiv::cli::kivctlMain(args, std::cin, std::cout, std::cerr);
}

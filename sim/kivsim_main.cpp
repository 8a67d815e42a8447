// kivsim: the simulated target on a pseudo-terminal.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "sim/KivsimOptions.h"
#include "sim/PtyServer.h"

namespace {

std::atomic<bool> g_stop{false};

extern "C" void onSignal(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
    using namespace kiv::sim;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    KivsimOptions options;
    std::string error;
    if (!parseKivsimArgs(args, options, error)) {
        std::cerr << "kivsim: " << error << "\n(kivsim --help lists the options)\n";
        return 2;
    }
    if (options.help) {
        std::cout << kivsimUsage();
        return 0;
    }

    const auto machine = makeSimMachine(options.machine);
    SimAgent agent(*machine, options.agent);
    if (options.agentTrace) {
        agent.setTrace([](std::chrono::microseconds at, bool answered, std::string_view chars) {
            std::cerr << agentTraceLine(at, answered, chars) << std::endl;
        });
    }
    PtyServer server;
    if (!server.open(error)) {
        std::cerr << "kivsim: " << error << '\n';
        return 1;
    }
    // Scripts read the path from the first line, so it goes out at once.
    std::cout << server.path() << std::endl;

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    switch (server.serve(agent, options.line, g_stop, error)) {
    case PtyServer::End::Failed:
        std::cerr << "kivsim: " << error << '\n';
        return 1;
    case PtyServer::End::LineClosed:
        std::cerr << "kivsim: line closed after " << agent.requestCount() << " request frames\n";
        return 0;
    case PtyServer::End::Stopped:
        return 0;
    }
    return 0;
}

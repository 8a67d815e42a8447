#include "sim/KivsimOptions.h"

#include <charconv>
#include <optional>
#include <type_traits>

namespace kiv::sim {

namespace {

std::optional<uint64_t> number(std::string_view s, uint64_t min, uint64_t max, int base = 10) {
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return std::nullopt;
    return v;
}

std::optional<double> rate(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !(v >= 0.0 && v <= 1.0)) return std::nullopt;
    return v;
}

struct Option {
    std::string_view name;
    bool takesValue;
    // Stores the value; false when it is malformed or out of range.
    bool (*set)(std::string_view, KivsimOptions&);
};

template <typename T>
bool store(std::optional<T> v, auto& field) {
    if (!v) return false;
    field = static_cast<std::decay_t<decltype(field)>>(*v);
    return true;
}

const Option kOptions[] = {
    {"--baud", true,
     [](std::string_view v, KivsimOptions& o) {
         const auto b = number(v, 0, 10'000'000);
         return b && (*b == 0 || *b >= 50) && store(b, o.line.baud);
     }},
    {"--seed", true, [](std::string_view v, KivsimOptions& o) { return store(number(v, 0, UINT64_MAX), o.line.seed); }},
    {"--drop-rate", true, [](std::string_view v, KivsimOptions& o) { return store(rate(v), o.line.dropRate); }},
    {"--corrupt-rate", true, [](std::string_view v, KivsimOptions& o) { return store(rate(v), o.line.corruptRate); }},
    {"--latency-ms", true,
     [](std::string_view v, KivsimOptions& o) {
         const auto ms = number(v, 0, 60'000);
         if (ms) o.line.latency = std::chrono::milliseconds(*ms);
         return ms.has_value();
     }},
    {"--silent-after", true,
     [](std::string_view v, KivsimOptions& o) { return store(number(v, 0, UINT64_MAX - 1), o.line.silentAfter); }},
    {"--close-after", true,
     [](std::string_view v, KivsimOptions& o) { return store(number(v, 0, UINT64_MAX - 1), o.line.closeAfter); }},
    {"--life-tick-ms", true,
     [](std::string_view v, KivsimOptions& o) {
         const auto ms = number(v, 0, 3'600'000);
         if (ms) o.agent.tickPeriod = std::chrono::milliseconds(*ms);
         return ms.has_value();
     }},
    {"--mode", true,
     [](std::string_view v, KivsimOptions& o) {
         if (v != "run" && v != "debug") return false;
         o.agent.startMode = v == "run" ? AgentMode::Run : AgentMode::Debug;
         return true;
     }},
    {"--device-id", true,
     [](std::string_view v, KivsimOptions& o) {
         if (v.starts_with("0x") || v.starts_with("0X")) v.remove_prefix(2);
         return v.size() <= 4 && store(number(v, 0, 0xFFFF, 16), o.machine.deviceId);
     }},
    {"--no-auth", false,
     [](std::string_view, KivsimOptions& o) {
         o.machine.authentic = false;
         return true;
     }},
    {"--name", true,
     [](std::string_view v, KivsimOptions& o) {
         if (v.size() != 6) return false;
         for (char c : v) {
             if (c <= ' ' || c > '~') return false;
         }
         o.agent.name = std::string(v);
         return true;
     }},
    {"--max-instructions", true,
     [](std::string_view v, KivsimOptions& o) {
         return store(number(v, 1, 100'000'000'000ULL), o.agent.maxInstructions);
     }},
    {"--agent-trace", false,
     [](std::string_view, KivsimOptions& o) {
         o.agentTrace = true;
         return true;
     }},
    {"--help", false,
     [](std::string_view, KivsimOptions& o) {
         o.help = true;
         return true;
     }},
};

}  // namespace

bool parseKivsimArgs(std::span<const std::string_view> args, KivsimOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> value;
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (arg == "-h") arg = "--help";
        const Option* opt = nullptr;
        for (const Option& o : kOptions) {
            if (o.name == arg) opt = &o;
        }
        if (!opt) {
            error = "unknown option " + std::string(args[i]);
            return false;
        }
        if (opt->takesValue && !value) {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!opt->takesValue && value) {
            error = std::string(arg) + " takes no value";
            return false;
        }
        if (!opt->set(value.value_or(""), out)) {
            error = "bad value for " + std::string(arg) + ": " + std::string(*value);
            return false;
        }
    }
    if (out.line.dropRate + out.line.corruptRate > 1.0) {
        error = "--drop-rate and --corrupt-rate add up to more than 1";
        return false;
    }
    return true;
}

std::string kivsimUsage() {
    return R"(Usage: kivsim [options]

The simulated LEA target on a pseudo-terminal. kivsim prints the terminal's
path on the first line of its output; open that path as the serial port.
It serves until interrupted (Ctrl-C) or until --close-after closes the line.

Line:
  --baud N              line speed; every character takes 10 bits / N seconds
                        in both directions (default 115200; 0 = unpaced)
  --latency-ms N        extra delay before each reply, 0..60000 (default 0)
Faults (seeded, so a run can be repeated):
  --seed N              seed of the fault generator (default 1)
  --drop-rate R         chance 0..1 that a character is lost, applied to each
                        character in each direction (default 0)
  --corrupt-rate R      chance 0..1 that a character arrives with one of its
                        8 bits flipped, each direction (default 0)
  --silent-after N      answer N request frames (R, W, X), then nothing more:
                        no answers, no life ticks
  --close-after N       answer N request frames, then close the line and exit
Target:
  --mode run|debug      agent mode at power-up (default run)
  --life-tick-ms N      period of the Run-Mode life ticks "*"/"+" and of the
                        Debug-Mode confirmations "-" (default 500; 0 = only
                        the frame that confirms each mode change)
  --name TEXT           the 6-character name answered to "?" (default KivSim)
  --device-id HEX       device ID in the descriptor at 1A00h (default 82A1)
  --no-auth             load the target program whose CRC does not match the
                        expected one
  --max-instructions N  instructions a routine started by "X" may run before
                        the request is left unanswered (default 20000000)
  --agent-trace         print on stderr what the agent received ("<") and
                        answered (">"), one line each, after the target time
                        in seconds; DC1, DC3 and other control characters
                        are shown as <DC1>, <DC3>, <xx>
  --help                this text
Values may also be given as --option=value.
)";
}

}  // namespace kiv::sim

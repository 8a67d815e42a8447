#include <gtest/gtest.h>

#include <vector>

#include "sim/KivsimOptions.h"

using namespace kiv::sim;
using namespace std::chrono_literals;

namespace {

bool parse(std::vector<std::string_view> args, KivsimOptions& o, std::string& error) {
    return parseKivsimArgs(args, o, error);
}

TEST(KivsimArgs, DefaultsServeAnAuthenticTargetInRunModeAt115200) {
    KivsimOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error));
    EXPECT_EQ(o.line.baud, 115200u);
    EXPECT_EQ(o.line.silentAfter, LineOptions::kNever);
    EXPECT_EQ(o.line.closeAfter, LineOptions::kNever);
    EXPECT_EQ(o.agent.startMode, AgentMode::Run);
    EXPECT_EQ(o.agent.tickPeriod, 500ms);
    EXPECT_EQ(o.machine.deviceId, 0x82A1);
    EXPECT_TRUE(o.machine.authentic);
    EXPECT_FALSE(o.help);
}

TEST(KivsimArgs, ReadsEveryOptionAndExplainsIt) {
    KivsimOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--baud", "0", "--seed=42", "--drop-rate", "0.25", "--corrupt-rate", "0.5", "--latency-ms",
                       "30", "--silent-after", "3", "--close-after", "9", "--life-tick-ms", "0", "--mode", "debug",
                       "--device-id", "0x82ea", "--no-auth", "--name", "Kiv002", "--max-instructions", "1000", "-h"},
                      o, error))
        << error;
    EXPECT_EQ(o.line.baud, 0u);
    EXPECT_EQ(o.line.seed, 42u);
    EXPECT_EQ(o.line.dropRate, 0.25);
    EXPECT_EQ(o.line.corruptRate, 0.5);
    EXPECT_EQ(o.line.latency, 30ms);
    EXPECT_EQ(o.line.silentAfter, 3u);
    EXPECT_EQ(o.line.closeAfter, 9u);
    EXPECT_EQ(o.agent.tickPeriod, 0ms);
    EXPECT_EQ(o.agent.startMode, AgentMode::Debug);
    EXPECT_EQ(o.machine.deviceId, 0x82EA);
    EXPECT_FALSE(o.machine.authentic);
    EXPECT_EQ(o.agent.name, "Kiv002");
    EXPECT_EQ(o.agent.maxInstructions, 1000u);
    EXPECT_TRUE(o.help);

    const std::string usage = kivsimUsage();
    for (const char* name : {"--baud", "--seed", "--drop-rate", "--corrupt-rate", "--latency-ms", "--silent-after",
                             "--close-after", "--life-tick-ms", "--mode", "--device-id", "--no-auth", "--name",
                             "--max-instructions", "--help"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(KivsimArgs, RejectsWhatItCannotServe) {
    const std::vector<std::vector<std::string_view>> bad = {
        {"--baud", "-1"},        {"--baud", "10"},          {"--baud", "12x"},
        {"--drop-rate", "1.5"},  {"--drop-rate", "nan"},    {"--drop-rate", "0.6", "--corrupt-rate", "0.6"},
        {"--mode", "fast"},      {"--device-id", "12345"},  {"--device-id", "G1"},
        {"--name", "short"},     {"--name", "has sp"},      {"--latency-ms"},
        {"--no-auth=1"},         {"--bogus"},               {"--max-instructions", "0"},
        {"--life-tick-ms", ""},
    };
    for (const auto& args : bad) {
        KivsimOptions o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << args[0];
        const std::string_view named = args.back() == "0.6" ? "rate" : args[0].substr(0, args[0].find('='));
        EXPECT_NE(error.find(named), std::string::npos) << error;
    }
}

}  // namespace

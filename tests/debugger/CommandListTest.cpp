#include <gtest/gtest.h>

#include <array>

#include "debugger/CommandList.h"

using namespace kiv;

namespace {

TEST(CommandList, BlocksAndTheStartsAfterEachEnd) {
    std::array<uint8_t, 1024> code{};
    auto put = [&](size_t off, uint32_t w) {
        for (size_t k = 0; k < 4; ++k) code[off + k] = static_cast<uint8_t>(w >> (8 * k));
    };
    for (size_t off = 0; off < code.size(); off += 4) put(off, 0xFFFFFFFE);  // fillers
    put(0x00, 0x80001234);
    put(0x08, 0xB0800000);   // end of the first command
    put(0x10, 0x80005678);   // the next command starts after a filler
    put(0x14, 0xB1000000);   // RET
    put(0x18, 0x80000001);   // and another, right after it
    put(0x1C, 0xB0C00000);   // BRK.DSTU: only fillers follow
    link::LeaCmdTable labels;
    labels.LeaCmdName[0] = "LEA_ramSample";
    labels.LeaCmdCode[0] = 0x3C00 / 32;
    const auto items = debugger::commandList(code, labels);
    std::vector<std::string> texts;
    for (const auto& it : items) texts.push_back(it.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"3C00 LEA_ramSample", "3C10", "3C18", "3C80", "3D00", "3D80", "3E00",
                                               "3E80", "3F00", "3F80"}));
    EXPECT_EQ(items[1].startAdr, 0x3C10);
    // The command shown stays listed when an edit took away the end before it.
    put(0x14, 0x80000002);
    texts.clear();
    for (const auto& it : debugger::commandList(code, labels, 0x3C18)) texts.push_back(it.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"3C00 LEA_ramSample", "3C10", "3C18", "3C80", "3D00", "3D80", "3E00",
                                               "3E80", "3F00", "3F80"}));
    texts.clear();
    for (const auto& it : debugger::commandList(code, labels)) texts.push_back(it.text);
    EXPECT_EQ(texts.size(), 9u);
}

}  // namespace

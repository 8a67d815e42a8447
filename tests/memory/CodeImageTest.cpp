// LeaCodeImg's owner: what changed, what the target still lacks, and who
// hears of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "memory/CodeImage.h"

using namespace kiv::memory;
using ::testing::ElementsAre;

namespace {

TEST(CodeImage, OnlyBytesThatChangeArePendingAndHeardOf) {
    CodeImage img;
    std::vector<CodeChange> heard;
    const auto sub = img.subscribe([&](const CodeChange& c) { heard.push_back(c); });
    // Writing what is there already changes nothing and says nothing.
    EXPECT_TRUE(img.putWord(0x10, 0xFFFFFFFF).empty());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(img.putWord(0x10, 0xFFFFFFFE), (CodeRange{0x10, 0x11}));
    EXPECT_EQ(img.putWord(0x300, 0x80001234), (CodeRange{0x300, 0x304}));
    EXPECT_EQ(img.pending(), (CodeRange{0x10, 0x304}));
    EXPECT_EQ(img.pending().text(), "0x3C10..0x3F03");
    EXPECT_TRUE(img.pendingAt(0x10));
    EXPECT_FALSE(img.pendingAt(0x11));
    EXPECT_FALSE(img.pendingAt(0x200));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].changed, (CodeRange{0x300, 0x304}));
    EXPECT_EQ(heard[1].pending, (CodeRange{0x10, 0x304}));

    // What the target took is no longer pending, exactly.
    img.sent({0x300, 0x302});
    EXPECT_EQ(img.pending(), (CodeRange{0x10, 0x304}));
    img.sent({0, 0x100});
    EXPECT_EQ(img.pending(), (CodeRange{0x302, 0x304}));
    EXPECT_TRUE(heard.back().changed.empty());  // a notice with nothing changed
    img.sent({0x200, 0x200});                   // nothing of it pending: no notice
    const size_t notices = heard.size();
    img.sent({0x302, 0x304});
    EXPECT_TRUE(img.pending().empty());
    EXPECT_EQ(heard.size(), notices + 1);

    // Another target connected: all of it is due again, said once.
    img.unsent({0, 0x400});
    EXPECT_EQ(img.pending(), (CodeRange{0, 0x400}));
    EXPECT_TRUE(img.pendingAt(0x3FF));
    EXPECT_EQ(heard.size(), notices + 2);
    EXPECT_TRUE(heard.back().changed.empty());
    img.unsent({0x10, 0x20});  // already due: no notice
    EXPECT_EQ(heard.size(), notices + 2);
}

TEST(CodeImage, TheTargetsCodeReplacesTheImageAndWhatIsPendingOnlyWhenComplete) {
    CodeImage::Bytes storage{};
    CodeImage img(storage);
    img.putWord(0, 0x11111111);
    CodeImage::Bytes target{};
    target[8] = 0x42;
    img.fromTarget(target, false);  // an upload cut short: the change stays due
    EXPECT_EQ(storage[8], 0x42);
    EXPECT_EQ(img.pending(), (CodeRange{0, 4}));
    img.fromTarget(target, true);
    EXPECT_EQ(img.word(0), 0u);
    EXPECT_TRUE(img.pending().empty());
    // A snapshot puts the bytes back.
    const auto before = img.snapshot({0, 16});
    img.putWord(4, 0xB0800000);
    img.replace(0, before);
    EXPECT_EQ(img.word(4), 0u);
}

TEST(CodeImage, ADroppedSubscriptionHearsNothingAndMayOutliveTheImage) {
    int a = 0, b = 0;
    CodeImage::Subscription keep;
    {
        CodeImage img;
        keep = img.subscribe([&](const CodeChange&) { ++a; });
        {
            const auto gone = img.subscribe([&](const CodeChange&) { ++b; });
            img.putWord(0, 1);
        }
        img.putWord(0, 2);
        // A listener that drops a later one's subscription while hearing:
        // the later one is not called.
        CodeImage::Subscription other;
        const auto dropper = img.subscribe([&](const CodeChange&) { other.reset(); });
        other = img.subscribe([&](const CodeChange&) { ++b; });
        img.putWord(0, 3);
    }
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1);
    keep.reset();  // the image is gone: nothing to do
}

}  // namespace

// The File menu's recent files: newest first, each once, at most eight; the
// kind by extension; captions that show the name and keep "&" as text.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/RecentFiles.h"

using namespace kiv::app;

TEST(RecentFiles, NewestFirstEachOnceAtMostEight) {
    RecentFiles r;
    for (int k = 0; k < 10; ++k) r.add("/d/f" + std::to_string(k) + ".spl");
    ASSERT_EQ(r.paths().size(), RecentFiles::kMax);
    EXPECT_EQ(r.paths().front(), "/d/f9.spl");
    EXPECT_EQ(r.paths().back(), "/d/f2.spl");
    r.add("/d/f5.spl");  // listed: moves up, nothing drops
    EXPECT_EQ(r.paths().front(), "/d/f5.spl");
    EXPECT_EQ(r.paths().size(), RecentFiles::kMax);
    EXPECT_EQ(std::count(r.paths().begin(), r.paths().end(), "/d/f5.spl"), 1);
    r.remove("/d/f5.spl");
    EXPECT_EQ(r.paths().front(), "/d/f9.spl");
    r.add("");
    EXPECT_EQ(r.paths().front(), "/d/f9.spl");
}

TEST(RecentFiles, KindByExtension) {
    EXPECT_EQ(recentKind("/x/KIV_Spool.spl"), RecentKind::Spool);
    EXPECT_EQ(recentKind("/x/RUN.SPL"), RecentKind::Spool);
    EXPECT_EQ(recentKind("/x/code.LCD"), RecentKind::BlockCode);
    EXPECT_EQ(recentKind("/x/code.lcd"), RecentKind::BlockCode);
    EXPECT_EQ(recentKind("/x/code.LHC"), RecentKind::HexDump);
    EXPECT_EQ(recentKind("/x/code.txt"), RecentKind::HexDump);
}

TEST(RecentFiles, Captions) {
    EXPECT_EQ(recentCaption(0, "/home/u/a&b.spl"), "&1 /home/u/a&&b.spl");
    const std::string longPath = "/home/user/projects/filters/" + std::string(80, 'x') + "/run.spl";
    const std::string c = recentCaption(7, longPath);
    EXPECT_EQ(c.substr(0, 3), "&8 ");
    EXPECT_EQ(c.size(), 3u + 70u);
    EXPECT_NE(c.find("..."), std::string::npos);
    EXPECT_EQ(c.substr(c.size() - 8), "/run.spl");  // the name stays
}

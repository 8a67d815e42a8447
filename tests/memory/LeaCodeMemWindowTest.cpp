// The Lea Code Memory window in the controller (offscreen), end to end over
// the simulated target in virtual time: View > LeaCodeMem uploads the ROM
// and lists it under the LeaDef.def labels; Copy2Ram, a word typed into the
// grid and a hex dump loaded from the File menu reach the target's code RAM.
// KIV_CODEMEM_SHOT=file.png saves a picture of the window.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/AppRig.h"
#include "app/ControlWindow.h"
#include "app/LeaDef.h"
#include "debugger/DebuggerHost.h"
#include "memory/LeaCodeMemWindow.h"
#include "memory/LeaCodeXpnd.h"
#include "sim/LeaRom.h"
#include "support/TempDir.h"
#include "text/Hex.h"

using namespace kiv;

namespace {

struct Controller {
    test::AppRig rig;
    app::ControlWindow win{rig.model};
    debugger::DebuggerHost debugger{rig.model, std::string(KIV_DATA_DIR) + "/LRegDef.def"};
    memory::LeaCodeMemHost codeMem{rig.model, win, &debugger};
    memory::LeaCodeMemWindow& w = codeMem.window();

    Controller() {
        rig.model.startUp(std::string(KIV_DATA_DIR) + "/LeaDef.def");
        rig.debugTarget();
    }
    std::vector<uint32_t> targetRam(uint16_t adr, size_t n) {
        std::array<uint8_t, 1024> back{};
        rig.link().UpLdRamCode(back);
        std::vector<uint32_t> words;
        for (size_t k = 0; k < n; ++k) words.push_back(memory::codeWord(back, adr - 0x3C00 + 4 * k));
        return words;
    }
    // A word of the grid, wherever the window's size put it: the grid lies
    // below the RAM label as far as it did at the designed size.
    QPoint gridPoint(int col, int row) const {
        const int below = w.lblLCA->y() - w.px(3400);
        return {w.px(memory::LeaCodeMem::kWordX + memory::LeaCodeMem::kWordDx * col + 100),
                w.px(memory::LeaCodeMem::kRowY + memory::LeaCodeMem::kRowDy * row + 100) + below};
    }
};

}  // namespace

class LeaCodeMemWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensUploadsAndListsTheRom() {
        Controller c;
        QVERIFY(c.win.action("mnuVCMem")->isEnabled());
        c.win.action("mnuVCMem")->trigger();
        QVERIFY(c.w.isVisible());
        QVERIFY(c.rig.model.menus().mnuVCMem.checked);
        const std::vector<uint8_t> rom = sim::buildLeaRom();
        QVERIFY(std::equal(rom.begin(), rom.end(), c.rig.model.LeaRomImg.begin()));
        QCOMPARE(c.w.cmbRamStart->count(), 8);
        QCOMPARE(c.w.cmbRamStart->itemText(7), QString("Block_7"));
        QCOMPARE(c.w.cmbCRamLen->itemText(3), QString("4 Blocks"));
        QCOMPARE(c.w.cmbRamStart->currentText(), QString("3C00"));
        QCOMPARE(c.w.cmbCRamLen->currentText(), QString("100"));
        // Every simulated ROM command under its label, with its first words.
        for (const sim::LeaRomCommand& cmd : sim::leaRomCommands()) {
            const auto found = c.w.lstLeaRom->findItems(QString::fromUtf8(cmd.label.data(), cmd.label.size()) + "   ",
                                                        Qt::MatchStartsWith);
            QCOMPARE(found.size(), 1);
            const int row = c.w.lstLeaRom->row(found[0]);
            const QString code = c.w.lstLeaRom->item(row + 1)->text();
            const std::string want = "0x" + text::hexFixed(cmd.code * 32u, 4) + " " +
                                     text::hexFixed(memory::codeWord(rom, cmd.code * 32u), 8);
            QVERIFY2(code.startsWith(QString::fromStdString(want)), qPrintable(code));
        }
        QVERIFY(c.w.cmbRomStart->count() >= static_cast<int>(sim::leaRomCommands().size()));
        QVERIFY(c.rig.ui.logs.end() != std::find_if(c.rig.ui.logs.begin(), c.rig.ui.logs.end(), [](const std::string& l) {
                    return l.starts_with("09:30:00: Uploading Rom-Code (30sec)");
                }));
        // Closing the window clears the check mark.
        c.w.close();
        QVERIFY(!c.rig.model.menus().mnuVCMem.checked);
    }

    void copyAndEditReachTheTarget() {
        Controller c;
        c.win.action("mnuVDebug")->trigger();
        c.win.action("mnuVCMem")->trigger();
        const sim::LeaRomCommand& cmd = sim::leaRomCommands().at(1);
        const int pick = c.w.cmbRomStart->findText(QString::fromUtf8(cmd.label.data(), cmd.label.size()) + " ");
        QVERIFY(pick >= 0);
        c.w.cmbRomStart->setCurrentIndex(pick);
        emit c.w.cmbRomStart->activated(pick);
        QCOMPARE(c.codeMem.model().copySource(), static_cast<uint16_t>(cmd.code * 32));
        c.w.cmbCRamLen->setCurrentIndex(0);
        emit c.w.cmbCRamLen->activated(0);
        QTest::mouseClick(c.w.btnCopyCode, Qt::LeftButton);
        std::vector<uint32_t> want;
        for (size_t k = 0; k < 32; ++k) want.push_back(memory::codeWord(c.rig.model.LeaRomImg, cmd.code * 32u + 4 * k));
        QVERIFY(c.targetRam(0x3C00, 32) == want);

        // A word typed over the grid's third column of the second row.
        QTest::mouseClick(&c.w, Qt::LeftButton, Qt::KeyboardModifiers(), c.gridPoint(2, 1));
        QVERIFY(c.w.txtLRamWr->isVisible());
        QTest::keyClicks(c.w.txtLRamWr, "1234");
        QTest::keyClick(c.w.txtLRamWr, Qt::Key_Return);
        QVERIFY(!c.w.txtLRamWr->isVisible());
        QCOMPARE(c.targetRam(0x3C28, 1).at(0), 0x1234u);
        // The debugger's listing shows the new word at once.
        const auto& rows = c.debugger.window().shownListing().rows;
        QVERIFY(rows.size() > 10);
        QVERIFY2(rows[10].columnText.find("00001234") != std::string::npos, rows[10].columnText.c_str());

        // A bad typed start is refused with a message; the view stays.
        c.w.cmbRamStart->setEditText("3C02");
        QTest::keyClick(c.w.cmbRamStart->lineEdit(), Qt::Key_Return);
        QCOMPARE(c.codeMem.model().RamStart, 0x3C00);
        QCOMPARE(c.rig.ui.messages.size(), size_t{1});
        c.w.cmbRamStart->setEditText("3C80");
        QTest::keyClick(c.w.cmbRamStart->lineEdit(), Qt::Key_Return);
        QCOMPARE(c.codeMem.model().RamStart, 0x3C80);

        if (const QByteArray shot = qgetenv("KIV_CODEMEM_SHOT"); !shot.isEmpty()) {
            c.w.cmbRamStart->setEditText("3C00");
            QTest::keyClick(c.w.cmbRamStart->lineEdit(), Qt::Key_Return);
            c.w.cmbCRamLen->setCurrentIndex(1);
            emit c.w.cmbCRamLen->activated(1);
            c.w.lblLRamAdr->setText("0x3C28");
            QVERIFY(c.w.grab().save(QString::fromUtf8(shot), "PNG"));
        }
    }

    void menuItemsOfTheControlWindow() {
        Controller c;
        for (const char* item : {"mnuAUpload", "mnuAComp", "mnuAXpnd", "mnuLDump", "mnuLLCode", "mnuSD", "mnuSW"})
            QVERIFY2(c.win.action(item)->isEnabled(), item);
        // Upload ROM Code without the window: the listing waits for it.
        c.win.action("mnuAUpload")->trigger();
        QVERIFY(c.codeMem.model().RomUploaded);
        QVERIFY(c.win.isEnabled());
        // The status line keeps the upload's last progress text; the bar goes.
        QCOMPARE(c.w.lblStatus->text(), QString("Loading device's ROM-code: 12288 bytes loaded"));
        QCOMPARE(c.w.prgUpload->value(), 12288);
        QVERIFY(c.w.prgUpload->isHidden());

        // Hex dump saved from the debugger's range, then loaded back.
        TempDir dir;
        std::vector<std::string> asked;
        std::string next;
        c.codeMem.askFile = [&](bool save, std::string_view filter) {
            asked.push_back(std::string(save ? "save " : "open ") + std::string(filter));
            return memory::LeaCodeMemHost::FileChoice{next, 0};
        };
        memory::uploadCodeRam(c.rig.link(), c.rig.model.LeaCodeImg);
        const auto before = c.rig.model.LeaCodeImg.bytes();
        next = dir.file("a.LHC");
        c.win.action("mnuSD")->trigger();
        c.rig.model.LeaCodeImg.replace(0, std::array<uint8_t, 128>{});
        c.win.action("mnuLDump")->trigger();
        QVERIFY(std::equal(before.begin(), before.begin() + 128, c.rig.model.LeaCodeImg.bytes().begin()));
        QCOMPARE(asked.at(0), std::string("save HexCode(*.LHC)|*.LHC|text-file(*.txt)|*.txt"));
        QCOMPARE(asked.at(1), std::string("open HexCode(*.LHC)|*.LHC|text-file(*.txt)|*.txt"));
        // Block code: the format error box.
        std::ofstream(dir.file("b.LCD"), std::ios::binary) << "0x3C00 11111111\r\nbad\r\n";
        next = dir.file("b.LCD");
        c.win.action("mnuLLCode")->trigger();
        QCOMPARE(asked.at(2), std::string("open LeaCode(*.LCD|*.LCD|text-files(*.txt)|*.txt"));
        QCOMPARE(c.rig.ui.messages.back(), std::string("Format Error at:Line 2"));
        QCOMPARE(c.targetRam(0x3C00, 1).at(0), 0x11111111u);
        // A cancelled dialog does nothing.
        next.clear();
        const size_t boxes = c.rig.ui.messages.size();
        c.win.action("mnuLLCode")->trigger();
        c.win.action("mnuSW")->trigger();
        QCOMPARE(c.rig.ui.messages.size(), boxes);

        // Expand, then Expand again: the refusal box; Compact brings the code back.
        const auto compact = c.rig.model.LeaCodeImg.bytes();
        c.win.action("mnuAXpnd")->trigger();
        QVERIFY(!c.rig.model.LeaCodeImg.pending().empty());
        c.win.action("mnuAXpnd")->trigger();
        QCOMPARE(c.rig.ui.messages.back(), std::string("Code is alredy expanded"));
        const size_t boxesNow = c.rig.ui.messages.size();
        c.win.action("mnuAComp")->trigger();
        QCOMPARE(c.rig.ui.messages.size(), boxesNow);
        QVERIFY(std::equal(compact.begin(), compact.begin() + 128, c.rig.model.LeaCodeImg.bytes().begin()));
    }

    // Code expanded before the window first opens stays expanded, and the
    // grid shows it red until a debug step sends it.
    void firstOpeningKeepsChangesNotYetSent() {
        Controller c;
        c.rig.link().DnLdAccFkt();
        memory::uploadCodeRam(c.rig.link(), c.rig.model.LeaCodeImg);
        c.win.action("mnuAXpnd")->trigger();
        const auto expanded = c.rig.model.LeaCodeImg.bytes();
        c.win.action("mnuVCMem")->trigger();
        QVERIFY(c.rig.model.LeaCodeImg.bytes() == expanded);
        QVERIFY(c.w.lblPending->text().startsWith("Red: not on the target yet (in 0x3C04.."));
        QVERIFY(c.rig.ui.logs.end() != std::find_if(c.rig.ui.logs.begin(), c.rig.ui.logs.end(), [](const std::string& l) {
                    return l.find("they are kept") != std::string::npos;
                }));
        // The next start of a debug run sends them; the note goes.
        c.win.action("mnuVDebug")->trigger();
        c.debugger.run().btnStart_Click();
        QVERIFY(c.rig.model.LeaCodeImg.pending().empty());
        QCOMPARE(c.w.lblPending->text(), QString());
        const auto words = c.targetRam(0x3C00, 256);
        for (size_t k = 0; k < 256; ++k) QCOMPARE(words[k], memory::codeWord(expanded, 4 * k));
    }

    // The window grows, the ROM list with it; the grid moves down and its
    // words are still clicked where they are drawn.
    void theWindowGrowsWithItsLists() {
        Controller c;
        c.win.action("mnuVCMem")->trigger();
        const int listHeight = c.w.lstLeaRom->height(), listWidth = c.w.lstLeaRom->width();
        c.w.resize(c.w.width() + 300, c.w.height() + 400);
        QApplication::processEvents();
        QCOMPARE(c.w.lstLeaRom->height(), listHeight + 400);
        QCOMPARE(c.w.lstLeaRom->width(), listWidth + 300);
        QCOMPARE(c.w.lblLCA->y(), c.w.px(3400) + 400);
        QTest::mouseClick(&c.w, Qt::LeftButton, Qt::KeyboardModifiers(), c.gridPoint(3, 2));
        QVERIFY(c.w.txtLRamWr->isVisible());
        QCOMPARE(c.codeMem.model().RamEditAdr, 0x3C4C);
        QVERIFY(c.w.txtLRamWr->geometry().contains(c.gridPoint(3, 2)));
    }

    // A saved name without an extension gets the chosen filter's.
    void savesAddTheChosenFiltersExtension() {
        Controller c;
        TempDir dir;
        memory::LeaCodeMemHost::FileChoice next;
        c.codeMem.askFile = [&](bool, std::string_view) { return next; };
        struct Case {
            const char* action;
            std::string name, saved;
            size_t filter;
        };
        const Case cases[] = {
            {"mnuSD", "dump", "dump.LHC", 0},
            {"mnuSD", "dump2", "dump2.txt", 1},
            {"mnuSD", "named.hex", "named.hex", 0},
            {"mnuSW", "listing", "listing.LCW", 0},
        };
        for (const Case& k : cases) {
            next = {dir.file(k.name), k.filter};
            c.win.action(k.action)->trigger();
            QVERIFY2(std::filesystem::exists(dir.file(k.saved)), k.saved.c_str());
            QCOMPARE(c.rig.ui.logs.back().find("Saved " + dir.file(k.saved) + ": "), size_t{10});
        }
    }

    void filtersForTheDialogs() {
        QCOMPARE(memory::qtFilter("HexCode(*.LHC)|*.LHC|text-file(*.txt)|*.txt"),
                 QString("HexCode(*.LHC) (*.LHC);;text-file(*.txt) (*.txt)"));
    }
};

QTEST_MAIN(LeaCodeMemWindowTest)
#include "LeaCodeMemWindowTest.moc"

// kiv-controller: the control window over a serial port or the built-in
// simulated target. --demo runs a short session against the simulated
// target without a user, prints the event log and saves a screenshot.
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <filesystem>
#include <iostream>

#include "app/ControlModel.h"
#include "app/ControlWindow.h"
#include "app/LeaDef.h"
#include "app/QtLines.h"
#include "app/QtUiPort.h"
#include "debugger/DebuggerHost.h"
#include "memory/LeaCodeMemWindow.h"
#include "memory/DataChart.h"
#include "memory/DataMemHost.h"
#include "memory/FindWindow.h"

namespace {

using kiv::app::ControlModel;
using kiv::app::ControlWindow;

// The demonstration: what a user does first with a fresh target, clicked
// through the window's own menus, in real ticks of Timer1.
int runDemo(ControlWindow& w, ControlModel& m, kiv::debugger::DebuggerHost& debugger, kiv::memory::DataMemHost& dataMem,
            const QString& screenshot) {
    kiv::link::Link& link = m.link();
    const auto click = [&](const char* item) { w.action(item)->trigger(); };
    link.waitTicks(12);  // the start banner comes at tick 10
    click("mnuCSim");
    click("mnuARun");
    link.waitTicks(4);
    click("mnuAIdent");
    link.waitTicks(4);
    click("mnuADebug");
    link.waitTicks(4);
    click("mnuAAuth");

    // VerivEze over the parameter block and the CRC routine the
    // authentication left in target RAM; one byte written in place shows red.
    click("mnuVQuick");
    w.txtMVadr->setText("1C00");
    w.txtMVlen->setText("40");
    w.btnQVRef->click();
    w.btnQVRef->click();
    if (m.grid_MouseUp(kiv::app::VerivEze::cellLeft(5) + 10, kiv::app::VerivEze::cellTop(0) + 10))
        m.txtDispWr_Enter("5A");
    while (link.TickCnt <= ControlModel::kSplashHideTick) link.waitTicks(1);

    // A recorded debug run of the sample command in code RAM: a few single
    // steps (the debugger window is saved mid-run), then one multi-step to
    // the command's end.
    click("mnuFSSGen");
    click("mnuVDebug");
    // The sample's data image: its output vectors live in the data memory
    // window, its preset sets the command registers.
    m.mnuLDatImg_Click(QDir::current().absoluteFilePath("RamSample.dim").toStdString());
    click("mnuVData");
    dataMem.model().btnCmd_Click(0);
    kiv::debugger::DebugRun& run = debugger.run();
    run.btnStart_Click();
    for (int k = 0; k < 6 && run.DbgRunning; ++k) run.btnStep_Click();
    const QString base = QFileInfo(screenshot).absolutePath() + "/" + QFileInfo(screenshot).completeBaseName();
    const QString debuggerShot = base + "-debugger.png";
    // The status line follows the link on a short timer: let it see the idle link.
    const auto settle = [] {
        QEventLoop idle;
        QTimer::singleShot(150, &idle, &QEventLoop::quit);
        idle.exec();
    };
    settle();
    debugger.window().repaint();
    const bool debuggerSaved = debugger.window().grab().save(debuggerShot, "PNG");
    // Further single steps until the ramp is half written: the data memory
    // window shows the values the last step changed in red, and its plot.
    for (int k = 0; k < 20 && run.DbgRunning && dataMem.model().DataMemImg[16] == 0; ++k) run.btnStep_Click();
    const QString dataShot = base + "-datamem.png";
    settle();
    dataMem.window().repaint();
    const bool dataSaved = dataMem.window().grab().save(dataShot, "PNG");
    run.btnNumStep_Click("1000");
    const QString state = debugger.window().findChild<QLabel*>("lblState")->text();

    // The chart of a Q15 vector and of a complex area, chosen in the window's
    // own lists: the sample signals' data image.
    m.mnuLDatImg_Click(QDir::current().absoluteFilePath("Signals.dim").toStdString());
    kiv::memory::DataMemWindow& dw = dataMem.window();
    const auto choose = [&dw](const char* combo, const QString& text) {
        auto* c = dw.findChild<QComboBox*>(combo);
        const int i = c->findText(text);
        if (i < 0) return false;
        c->setCurrentIndex(i);
        emit c->activated(i);
        return true;
    };
    const auto chartShot = [&](const char* area, const QString& format, const char* name, int pointAt) {
        const bool chosen = choose("cmbPlot", area) && choose("cmbFormat", format);
        dw.chart()->pointAt(pointAt);
        settle();
        dw.repaint();
        const QString file = base + "-" + name + ".png";
        return chosen && dw.grab().save(file, "PNG") ? file : QString();
    };
    const QString q15Shot = chartShot("Sine (Q15)", "Q15", "q15", 8);
    const QString complexShot = chartShot("Spectrum (complex Q15)", "Complex re, im: Q15", "complex", 3);

    for (int i = 0; i < w.lstEvnt->count(); ++i) std::cout << w.lstEvnt->item(i)->text().toStdString() << '\n';
    std::cout << "Debugger: " << state.toStdString() << '\n';
    std::cout << "Spool file: " << std::filesystem::absolute(run.Spool.path()).lexically_normal().string() << '\n';
    const QString path = QFileInfo(screenshot).absoluteFilePath();
    if (!w.grab().save(path, "PNG") || !debuggerSaved || !dataSaved || q15Shot.isEmpty() || complexShot.isEmpty()) {
        std::cerr << "kiv-controller: cannot write the screenshots " << path.toStdString() << ", "
                  << debuggerShot.toStdString() << ", " << dataShot.toStdString() << " and the charts\n";
        return 1;
    }
    for (const QString& shotFile : {path, debuggerShot, dataShot, q15Shot, complexShot})
        std::cout << "Screenshot: " << shotFile.toStdString() << '\n';
    std::cout << std::flush;
    return run.DbgRunning || !state.startsWith("Cmd_End after") ? 1 : 0;
}

// --autorun: once the start banner is out, connect line `item` and choose
// AutoRun. With --demo, print the event log when AutoRun is done and end:
// status 1 unless every step did its work (the line still connected, no
// message box, the three windows open).
int runAutoRun(ControlWindow& w, ControlModel& m, kiv::app::QtUiPort& ui, int item, bool demo) {
    // The top-level event loop, as a user's session has it: a wait of the
    // link's own would count as a target operation and hold the schedule.
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    bool chosen = false;
    int rc = 0;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const int32_t tick = m.link().TickCnt;
        if (!chosen && tick > 10) {
            chosen = true;
            m.mnuCCom_Click(item);
            if (m.link().ComPortNo == 0) {
                rc = 1;  // the box said why
                loop.quit();
                return;
            }
            m.mnuAAuto_Click();
        } else if (chosen && demo && !m.autoRun().running(tick)) {
            loop.quit();
        }
    });
    check.start();
    if (!demo) return QApplication::exec();
    const int boxesBefore = ui.boxesShown();
    loop.exec();
    for (int i = 0; i < w.lstEvnt->count(); ++i) std::cout << w.lstEvnt->item(i)->text().toStdString() << '\n';
    const auto& menus = m.menus();
    const bool allOpen = menus.mnuVCMem.checked && menus.mnuVData.checked && menus.mnuVDebug.checked;
    std::cout << "AutoRun done: LeaCodeMem " << (menus.mnuVCMem.checked ? "open" : "not open") << ", DataMemory "
              << (menus.mnuVData.checked ? "open" : "not open") << ", LeaDebug "
              << (menus.mnuVDebug.checked ? "open" : "not open") << std::endl;
    if (rc != 0) return rc;
    const char* why = m.link().ComPortNo == 0        ? "the line to the target was lost"
                      : ui.boxesShown() != boxesBefore ? "a step showed a message box"
                      : !allOpen                       ? "a window did not open"
                                                       : nullptr;
    if (why) {
        std::cerr << "kiv-controller: the AutoRun demonstration did not complete: " << why << std::endl;
        return 1;
    }
    return 0;
}

// The command line's options. The help and version texts come from a
// QCoreApplication, before any window exists, so they need no display.
struct Options {
    std::array<QCommandLineOption, 4> com{
        QCommandLineOption("com1", "Serial device of Com1 (default: the first port the system lists).", "PATH"),
        QCommandLineOption("com2", "Serial device of Com2.", "PATH"),
        QCommandLineOption("com3", "Serial device of Com3.", "PATH"),
        QCommandLineOption("com4", "Serial device of Com4.", "PATH")};
    QCommandLineOption demo{"demo", "Run a short session against the simulated target without a user, print the "
                                    "event log and save a screenshot."};
    QCommandLineOption shot{"screenshot", "Where --demo saves its screenshot.", "FILE", "kiv-controller-demo.png"};
    QCommandLineOption autorun{"autorun", "Connect (--com1..--com4, or --sim) and choose Action > AutoRun; with "
                                          "--demo print the event log when AutoRun is done and exit (status 1 "
                                          "when a step did not do its work)."};
    QCommandLineOption simTarget{"sim", "Connect to the simulated target (with --autorun)."};

    void addTo(QCommandLineParser& cmd) const {
        cmd.setApplicationDescription("LEA debugger and controller. Reads LeaDef.def and the other definition "
                                      "files from the working folder.");
        cmd.addHelpOption();
        cmd.addVersionOption();
        for (const auto& o : com) cmd.addOption(o);
        for (const QCommandLineOption* o : {&demo, &shot, &autorun, &simTarget}) cmd.addOption(*o);
    }
};

bool asksForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a == "-h" || a == "-?" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const Options opt;
    if (asksForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName("kiv-controller");
        QCoreApplication::setApplicationVersion(KIV_VERSION);
        QCommandLineParser cmd;
        opt.addTo(cmd);
        cmd.process(core);  // prints the text and ends the program
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("kiv-controller");
    QApplication::setApplicationVersion(KIV_VERSION);
    QCommandLineParser cmd;
    opt.addTo(cmd);
    cmd.process(app);

    std::array<QString, 4> ports;
    for (size_t i = 0; i < 4; ++i) ports[i] = cmd.value(opt.com[i]);
    const bool isDemo = cmd.isSet(opt.demo);

    kiv::app::QtUiPort ui(isDemo);
    kiv::app::QtLines lines(ports);
    ControlModel model(ui, lines);
    ControlWindow window(model);
    ui.attach(&window, window.lstEvnt, window.splash());
    lines.wire(model);

    model.startUp(QDir::current().absoluteFilePath(kiv::app::kLeaDefFile).toStdString());
    kiv::debugger::DebuggerHost debugger(model);
    kiv::memory::LeaCodeMemHost codeMem(model, window, &debugger);
    kiv::memory::DataMemHost dataMem(model, debugger);
    // The formats chosen per data area outlive the session; a demonstration
    // leaves the user's choices alone.
    QSettings settings("kiv", "kiv-controller");
    if (!isDemo) dataMem.keepFormatsIn(&settings);
    kiv::memory::FindHost find(model);
    // A data image's preset scrolls the code memory window's ROM list to its command.
    dataMem.model().scrollRomList = [&codeMem](uint16_t romByteAdr) { codeMem.scrollRomTo(romByteAdr); };
    window.show();
    window.startTimer1();
    if (cmd.isSet(opt.autorun)) {
        int item = cmd.isSet(opt.simTarget) ? kiv::app::Lines::kSimulated : 0;
        for (int k = 0; k < 4 && item == 0; ++k)
            if (!ports[static_cast<size_t>(k)].isEmpty()) item = k + 1;
        if (item == 0) {
            std::cerr << "kiv-controller: --autorun needs a line: --com1 .. --com4 PATH, or --sim\n";
            return 2;
        }
        return runAutoRun(window, model, ui, item, isDemo);
    }
    if (isDemo) return runDemo(window, model, debugger, dataMem, cmd.value(opt.shot));
    return QApplication::exec();
}

// How close the controller's exchanges come to the wire's pace: kivsim paced
// at 115200 and 256000 baud on a pseudo-terminal (served in this process,
// its characters counted both ways), the controller's own link, debug run
// and debugger window (offscreen) on it, then kivctl --port on it.
//
// For every figure: the measured time, the characters on the wire, the
// wire-limit time (10 bits a character), their ratio; then the same request
// frames replayed by a minimal blocking client (write the frame, read the
// answer's characters, nothing else) against a fresh kivsim in the same
// run, and the ratio product / minimal client, which leaves the simulator's
// own cost out. CPU time per step is the controller thread's (kivctl: the
// process's), against the wire time of that step.
//
// Usage: wire_bench [KIVCTL] [--quick] [--repeat N]
//   --quick: without the ROM uploads; --repeat: runs per figure, the best
//   kept (3), since the machine may be shared

#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Figure.h"
#include "app/QtUiPort.h"
#include "debugger/DebugRun.h"
#include "debugger/DebuggerWindow.h"
#include "link/Link.h"
#include "link/SerialTransport.h"
#include "sim/PtyServer.h"
#include "sim/SimMachine.h"

using namespace kiv;
using Clock = std::chrono::steady_clock;

namespace {

// One request and the number of characters answered to it.
struct Exchange {
    std::string request;
    size_t answer = 0;
};

// kivsim in a thread of its own, every character counted.
class Kivsim {
public:
    explicit Kivsim(uint32_t baud) {
        sim::AgentOptions agentOptions;
        agentOptions.startMode = sim::AgentMode::Debug;
        agentOptions.tickPeriod = std::chrono::milliseconds(0);  // no life ticks between the frames
        m_machine = sim::makeSimMachine();
        m_agent = std::make_unique<sim::SimAgent>(*m_machine, agentOptions);
        std::string error;
        if (!m_server.open(error)) {
            std::fprintf(stderr, "wire_bench: %s\n", error.c_str());
            std::exit(1);
        }
        m_server.tap = [this](bool toPc, std::string_view chars) {
            std::lock_guard lock(m_mutex);
            if (toPc) {
                if (!m_log.empty()) m_log.back().answer += chars.size();
                return;
            }
            if (m_log.empty() || m_log.back().answer > 0) m_log.emplace_back();
            m_log.back().request += chars;
        };
        sim::LineOptions line;
        line.baud = baud;
        m_thread = std::thread([this, line] {
            std::string serveError;
            m_server.serve(*m_agent, line, m_stop, serveError);
        });
    }
    ~Kivsim() {
        m_stop = true;
        m_thread.join();
    }
    const std::string& path() const { return m_server.path(); }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_log.size();
    }
    std::vector<Exchange> since(size_t first) {
        std::lock_guard lock(m_mutex);
        return {m_log.begin() + static_cast<long>(std::min(first, m_log.size())), m_log.end()};
    }

private:
    std::unique_ptr<sim::TargetMachine> m_machine;
    std::unique_ptr<sim::SimAgent> m_agent;
    sim::PtyServer m_server;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Exchange> m_log;
};

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

size_t wireChars(const std::vector<Exchange>& ex) {
    size_t n = 0;
    for (const Exchange& e : ex) n += e.request.size() + e.answer;
    return n;
}

size_t countX(const std::vector<Exchange>& ex) {
    size_t n = 0;
    for (const Exchange& e : ex) n += !e.request.empty() && e.request[0] == 'X';
    return n;
}

struct Figure {
    std::string name;
    std::vector<Exchange> frames;
    double seconds = 0;
    double cpu = 0;     // seconds
    size_t steps = 0;   // passes (execute requests), for the CPU per step
    double minimal = 0; // the minimal client's time for the same frames
};

// The minimal client: the frames of `figures` in order against a fresh kivsim,
// each written at once and its answer read to its last character.
bool replay(uint32_t baud, const std::vector<Exchange>& before, std::vector<Figure>& figures) {
    Kivsim sim(baud);
    const int fd = open(sim.path().c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    usleep(100'000);  // kivsim sees its reader
    tcflush(fd, TCIFLUSH);
    const auto run = [&](const std::vector<Exchange>& ex) {
        for (const Exchange& e : ex) {
            if (write(fd, e.request.data(), e.request.size()) != static_cast<ssize_t>(e.request.size())) return false;
            size_t got = 0;
            while (got < e.answer) {
                pollfd p{fd, POLLIN, 0};
                char buf[1024];
                if (poll(&p, 1, 1000) <= 0) return false;
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) return false;
                got += static_cast<size_t>(n);
            }
        }
        return true;
    };
    bool ok = run(before);
    for (Figure& f : figures) {
        const auto t0 = Clock::now();
        ok = ok && run(f.frames);
        f.minimal = since(t0);
    }
    close(fd);
    return ok;
}

void print(uint32_t baud, const Figure& f) {
    const size_t chars = wireChars(f.frames);
    const double wire = static_cast<double>(chars) * 10.0 / baud;
    std::printf("%6u  %-34s %9.1f ms %7zu ch %9.1f ms  %5.3f  %9.1f ms  %5.3f", baud, f.name.c_str(), f.seconds * 1e3,
                chars, wire * 1e3, wire / f.seconds, f.minimal * 1e3, f.seconds / f.minimal);
    if (f.steps > 0)
        std::printf("  cpu/step %.2f ms = %.1f %% of its wire time", f.cpu / static_cast<double>(f.steps) * 1e3,
                    100.0 * f.cpu / wire);
    std::printf("\n");
}

// The controller in this process: link, debug run and window as the
// desktop program wires them (the 50 ms tick, data parsed on arrival).
bool productRun(uint32_t baud, bool quick, std::vector<Exchange>& before, std::vector<Figure>& figures) {
    Kivsim sim(baud);
    app::QtUiPort ui(true);
    link::SerialTransport port;
    port.setPortName(QString::fromStdString(sim.path()));
    port.setSettings(baud == 256000 ? "256000,n,8,1" : "115200,n,8,1");
    link::Link lnk(port, ui);
    QObject::connect(&port, &link::SerialTransport::dataReady, [&] { lnk.onDataReady(); });
    QTimer timer1;
    QObject::connect(&timer1, &QTimer::timeout, [&] { lnk.tick(); });
    timer1.start(50);
    usleep(100'000);
    if (!port.open()) return false;
    lnk.ComPortNo = 1;
    lnk.DebugMode();
    for (int k = 0; k < 40 && lnk.LinkMode != 2; ++k) ui.pump();
    if (lnk.LinkMode != 2) return false;
    lnk.DnLdAccFkt();
    before = sim.since(0);

    const auto measure = [&](const std::string& name, auto&& body) {
        Figure f;
        f.name = name;
        const size_t first = sim.count();
        const double c0 = threadCpu();
        const auto t0 = Clock::now();
        body();
        f.seconds = since(t0);
        f.cpu = threadCpu() - c0;
        f.frames = sim.since(first);
        figures.push_back(std::move(f));
    };

    std::array<uint8_t, link::kLeaRomImgSize> rom{};
    std::array<uint8_t, 1024> code{};
    if (!quick) measure("ROM upload", [&] { lnk.UpLdRomCode(rom); });
    measure("code RAM upload", [&] { lnk.UpLdRamCode(code); });

    // The recordings' folder goes when the run and its window have gone.
    char dir[] = "/tmp/wire_bench_XXXXXX";
    if (!mkdtemp(dir)) return false;
    const struct RemovedAtEnd {
        std::string path;
        ~RemovedAtEnd() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } recordings{dir};
    debugger::DebugSettings settings;
    settings.mnuFSSGen = true;
    settings.mnuFSDUpd = true;
    link::LeaCmdTable labels;
    debugger::DebugRun run(lnk, ui, code, settings);
    debugger::DebuggerWindow win(run, ui, code, labels);
    run.spoolDir = dir;
    if (!qEnvironmentVariableIsSet("WIRE_BENCH_HIDDEN")) win.show();  // to see the window's own share
    QCoreApplication::processEvents();

    run.btnStart_Click();
    measure("single step x5 (window, recorded)", [&] {
        for (int k = 0; k < 5 && run.DbgRunning; ++k) run.btnStep_Click();
    });
    figures.back().steps = countX(figures.back().frames);
    run.btnAbrt_Click();
    run.btnStart_Click();
    measure("multi-step (window, recorded)", [&] { run.btnNumStep_Click("1000"); });
    figures.back().steps = countX(figures.back().frames);
    if (run.DbgRunning) run.btnAbrt_Click();
    QCoreApplication::processEvents();
    // What the screen shows at the end (on a real display), for a look.
    if (const QByteArray shot = qgetenv("WIRE_BENCH_SHOT"); !shot.isEmpty() && win.screen()) {
        usleep(100'000);
        QCoreApplication::processEvents();
        win.screen()->grabWindow(win.winId()).save(QString::fromLocal8Bit(shot) + QString::number(baud) + ".png");
    }
    port.close();
    return true;
}

// kivctl --port on a fresh kivsim: the whole process, start to exit.
bool kivctlRun(uint32_t baud, const char* kivctl, const std::vector<std::string>& args, Figure& f) {
    Kivsim sim(baud);
    usleep(50'000);
    std::vector<std::string> argv = {kivctl, "--port", sim.path(), "--baud", std::to_string(baud)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(kivctl, cargv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return false;
    f.seconds = since(t0);
    f.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    f.frames = sim.since(0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const char* kivctl = nullptr;
    bool quick = false;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else kivctl = argv[i];
    }
    std::printf("best of %d runs each, for the controller and the minimal client\n", repeat);
    std::printf("%6s  %-34s %12s %10s %12s  %5s  %12s  %5s\n", "baud", "figure", "measured", "wire", "wire limit",
                "ratio", "minimal", "prod/min");
    int rc = 0;
    for (uint32_t baud : {115200u, 256000u}) {
        // The machine may be shared: each figure is the best of `repeat`
        // runs, for the controller and the minimal client alike.
        std::vector<Figure> figures;
        for (int r = 0; r < repeat; ++r) {
            std::vector<Exchange> before;
            std::vector<Figure> run;
            if (!productRun(baud, quick, before, run)) {
                std::fprintf(stderr, "wire_bench: the controller's run at %u baud failed\n", baud);
                return 1;
            }
            if (!replay(baud, before, run)) {
                std::fprintf(stderr, "wire_bench: the minimal client's replay at %u baud failed\n", baud);
                rc = 1;
            }
            if (figures.empty()) {
                figures = run;
                continue;
            }
            for (size_t i = 0; i < figures.size() && i < run.size(); ++i) {
                figures[i].seconds = std::min(figures[i].seconds, run[i].seconds);
                figures[i].cpu = std::min(figures[i].cpu, run[i].cpu);
                figures[i].minimal = std::min(figures[i].minimal, run[i].minimal);
            }
        }
        for (const Figure& f : figures) print(baud, f);
        if (baud == 256000) {
            for (const Figure& f : figures) {
                const double wire = static_cast<double>(wireChars(f.frames)) * 10.0 / baud;
                if (f.name == "multi-step (window, recorded)") {
                    kiv::bench::figure("  CPU per windowed step, multi-step at 256000", f.cpu / static_cast<double>(f.steps) * 1e3, 1.0, "ms");
                    kiv::bench::floorFigure("  multi-step at 256000, x the wire limit", wire / f.seconds, 0.98, "x");
                }
                if (f.name == "ROM upload") kiv::bench::floorFigure("  ROM upload at 256000, x the wire limit", wire / f.seconds, 0.98, "x");
            }
        }

        if (!kivctl) continue;
        const struct {
            const char* name;
            std::vector<std::string> args;
        } cli[] = {
            {"kivctl upload-rom (whole process)", {"upload-rom", "-o", "/dev/null"}},
            {"kivctl upload-ram (whole process)", {"upload-ram", "-o", "/dev/null"}},
            {"kivctl debug, multi-step (process)", {"debug", "3C00", "--spool", "/tmp/wire_bench_kivctl.spl"}},
        };
        for (const auto& c : cli) {
            if (quick && c.args[0] == "upload-rom") continue;
            Figure best;
            for (int r = 0; r < repeat; ++r) {
                std::vector<Figure> one(1);
                one[0].name = c.name;
                if (!kivctlRun(baud, kivctl, c.args, one[0])) {
                    std::fprintf(stderr, "wire_bench: %s at %u baud failed\n", c.name, baud);
                    rc = 1;
                    break;
                }
                if (c.args[0] == "debug") one[0].steps = countX(one[0].frames);
                if (!replay(baud, {}, one)) {
                    std::fprintf(stderr, "wire_bench: the minimal client's replay of %s failed\n", c.name);
                    rc = 1;
                }
                if (r == 0) {
                    best = one[0];
                } else {
                    best.seconds = std::min(best.seconds, one[0].seconds);
                    best.cpu = std::min(best.cpu, one[0].cpu);
                    best.minimal = std::min(best.minimal, one[0].minimal);
                }
            }
            if (best.minimal > 0) print(baud, best);
        }
    }
    std::error_code ec;
    std::filesystem::remove("/tmp/wire_bench_kivctl.spl", ec);
    return rc;
}

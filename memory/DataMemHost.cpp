/*
 * Connects the data memory model and its window to the control model and the debugger. The
 * constructor installs callbacks in both directions and registers the host as the Data view. The
 * destructor clears each callback it installed in the control model and the debugger window. show
 * draws the replayed image while the spool viewer is open and the live one otherwise.
 * keepFormatsIn carries the chosen area formats between sessions.
 */
#include "memory/DataMemHost.h"

#include <QSettings>
#include <QStringList>

namespace kiv::memory {

DataMemHost::DataMemHost(app::ControlModel& model, debugger::DebuggerHost& debugger)
    : m_model(model), m_debugger(debugger), m_mem(model.link(), model.ui()), m_win(m_mem) {
    // The model takes the run and its settings so it can record changes to the spool file, follow
    // the replay and check whether its view is shown.
    m_mem.attachDebugger(&debugger.run(), &model.settings);
    m_mem.redrawDebugger = [this] {
        m_debugger.window().dispCode();
        m_debugger.window().DispReg();
    };
    debugger::DebuggerWindow& dw = debugger.window();
    dw.dataMemoryRefresh = [this] {
        m_mem.LoadMem();
        m_mem.dispMEM();
    };
    dw.dataMemorySpool = [this] { m_mem.dispSpool(); };
    QObject::connect(&m_win, &DataMemWindow::closed, [this] { m_model.windowClosed(app::ViewItem::Data); });
    model.registerWindow(app::ViewItem::Data, this);
    model.setDataImageLoader([this](const std::string& path, bool forViewer) { load(path, forViewer); });
}

DataMemHost::~DataMemHost() {
    // Clears what the constructor installed, so the control model and the debugger window hold no
    // callbacks into this host once it is gone.
    m_model.setDataImageLoader(nullptr);
    m_model.registerWindow(app::ViewItem::Data, nullptr);
    m_debugger.window().dataMemoryRefresh = nullptr;
    m_debugger.window().dataMemorySpool = nullptr;
    m_mem.attachDebugger(nullptr, nullptr);
}

void DataMemHost::show() {
    m_win.show();
    m_win.raise();
    if (m_debugger.run().viewerOpen()) m_mem.dispSpool();
    else m_mem.dispMEM();
}

void DataMemHost::load(const std::string& path, bool forViewer) {
    m_mem.fileName = path;
    if (!m_mem.LDatImg()) return;
    if (forViewer) {
        // The image is where the replay starts: no value of it is a change.
        m_debugger.run().Replay.SplDataImg = m_debugger.run().Replay.SplDataPrev = m_mem.DataMemImg;
        m_mem.dispSpool();
    }
}

namespace {
constexpr const char* kFormatsKey = "DataMemory/formats";
}

void DataMemHost::keepFormatsIn(QSettings* settings) {
    m_settings = settings;
    if (!m_settings) return;
    // One "file: area=format" text per choice, readable in the settings file;
    // a format key holds no "=", so the last one splits.
    std::map<std::string, std::string> formats;
    for (const QString& item : m_settings->value(kFormatsKey).toStringList()) {
        // Splitting at the last "=" turns "f: A=x" into the name "f: A" and the key "x"; eq > 0
        // drops items with no "=" or an empty name.
        const qsizetype eq = item.lastIndexOf('=');
        if (eq > 0) formats[item.left(eq).toStdString()] = item.mid(eq + 1).toStdString();
    }
    m_mem.restoreFormats(formats);
    QObject::connect(&m_win, &DataMemWindow::formatChosen, [this] {
        if (!m_settings) return;
        // Each choice rewrites the whole list, so the settings hold every remembered format and
        // not only the newest.
        QStringList items;
        for (const auto& [name, key] : m_mem.rememberedFormats())
            items << QString::fromStdString(name) + "=" + QString::fromStdString(key);
        m_settings->setValue(kFormatsKey, items);
    });
}

}  // namespace kiv::memory

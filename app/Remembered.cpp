#include "app/Remembered.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "app/WindowTiling.h"

namespace kiv::app {

namespace {

Box box(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The frame's top left corner at `at`, as a position the program asks for:
// a window manager would otherwise place a window whose position did not
// change (still 0,0) where it likes.
void moveFrame(QWidget* w, QPoint at) {
    w->move(at);
    if (QWindow* handle = w->windowHandle()) handle->setFramePosition(at);
}

}  // namespace

Remembered::Remembered(QSettings& store, QObject* parent) : QObject(parent), m_store(store) {}

Remembered::~Remembered() {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) it.key()->removeEventFilter(this);
}

void Remembered::forget() {
    m_store.clear();
    m_store.sync();
}

// ---- Windows ----

void Remembered::track(QWidget* window, const QString& key) {
    m_windows.insert(window, Tracked{key, false});
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
}

void Remembered::saveWindows() {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
        if (it.key()->isVisible()) save(it.key(), it.value());
    m_store.sync();
}

void Remembered::save(QWidget* w, const Tracked& t) { m_store.setValue("windows/" + t.key, w->saveGeometry()); }

bool Remembered::eventFilter(QObject* obj, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(obj);
    const auto it = w ? m_windows.find(w) : m_windows.end();
    if (it == m_windows.end()) return QObject::eventFilter(obj, e);
    // The show event comes before the window is on the screen: it appears
    // where it is put here, without a jump.
    if (e->type() == QEvent::Show && !it->shownOnce) {
        it->shownOnce = true;
        firstShow(w, *it);
    } else if (e->type() == QEvent::Hide && it->shownOnce) {
        save(w, *it);
    }
    return QObject::eventFilter(obj, e);
}

void Remembered::firstShow(QWidget* w, Tracked& t) {
    const QByteArray place = m_store.value("windows/" + t.key).toByteArray();
    if (!place.isEmpty() && w->restoreGeometry(place)) return;
    // The control window starts in the screen's top left corner, so the
    // windows opened later have the most room beside and below it.
    if (w == m_control.data()) {
        if (const QScreen* screen = w->screen()) moveFrame(w, screen->availableGeometry().topLeft());
        return;
    }
    if (!m_control || !m_control->isVisible()) return;
    const QScreen* screen = m_control->screen();
    if (!screen) return;
    // The window manager's frame of the control window stands for the new
    // window's frame, which is not known before it is shown.
    const QRect outer = m_control->frameGeometry(), inner = m_control->geometry();
    const int decoW = outer.width() - inner.width(), decoH = outer.height() - inner.height();
    std::vector<Box> open;
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        QWidget* other = it.key();
        if (other != w && other != m_control.data() && other->isVisible()) open.push_back(box(other->frameGeometry()));
    }
    const int fw = w->width() + decoW, fh = w->height() + decoH;
    const bool resizable = w->minimumSize() != w->maximumSize();
    const Box b = placeWindow(box(screen->availableGeometry()), box(outer), open, fw, fh, resizable);
    if (b.w != fw || b.h != fh) w->resize(b.w - decoW, b.h - decoH);
    moveFrame(w, QPoint(b.x, b.y));
}

// ---- File dialogs ----

QString Remembered::askFile(QWidget* parent, bool save, const QString& key, const QString& caption,
                            const QString& filter, QString* chosenFilter) {
    const QString folderKey = "folders/" + key;
    // A dialog without a folder of its own (or whose folder is gone) starts
    // in the working folder, not in the one another dialog used last.
    QString folder = m_store.value(folderKey).toString();
    if (!QFileInfo(folder).isDir()) folder = QDir::currentPath();
    const QString path = save ? QFileDialog::getSaveFileName(parent, caption, folder, filter, chosenFilter)
                              : QFileDialog::getOpenFileName(parent, caption, folder, filter, chosenFilter);
    if (!path.isEmpty()) m_store.setValue(folderKey, QFileInfo(path).absolutePath());
    return path;
}

// ---- Lists ----

QStringList Remembered::list(const QString& key) const { return m_store.value(key).toStringList(); }

void Remembered::setList(const QString& key, const QStringList& items) { m_store.setValue(key, items); }

void Remembered::pushFront(const QString& key, const QString& item, int max) {
    QStringList items = list(key);
    items.removeAll(item);
    items.prepend(item);
    while (items.size() > max) items.removeLast();
    setList(key, items);
}

std::array<QString, 4> Remembered::comPorts(const std::array<QString, 4>& given) {
    std::array<QString, 4> ports;
    for (size_t i = 0; i < 4; ++i) {
        const QString key = QString("ports/com%1").arg(i + 1);
        if (!given[i].isEmpty()) {
            m_store.setValue(key, given[i]);
            ports[i] = given[i];
            continue;
        }
        const QString kept = m_store.value(key).toString();
        if (!kept.isEmpty() && QFileInfo::exists(kept)) ports[i] = kept;
    }
    return ports;
}

}  // namespace kiv::app

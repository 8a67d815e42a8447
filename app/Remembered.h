#pragma once
// What the controller keeps between starts, in one QSettings store: where
// each window stood and how large it was, the folder each file dialog was
// last in, the recent files, the devices of the Com items and of "Other
// Port…", and the line speed. Options that change what is sent to the
// target or recorded are not kept: they start as the program always did.
//
// A window opened for the first time in a run takes its remembered place;
// without one the control window goes to the screen's top left corner and
// any other window clear of it (placeWindow), so the event log stays
// readable.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <array>

class QWidget;

namespace kiv::app {

class Remembered final : public QObject {
public:
    // `store` must outlive this object.
    explicit Remembered(QSettings& store, QObject* parent = nullptr);
    ~Remembered() override;

    QSettings& store() { return m_store; }
    // Forgets everything (--reset-settings).
    void forget();

    // ---- Windows ----
    // The control window: kept clear when another window is placed.
    void setControlWindow(QWidget* control) { m_control = control; }
    // `window` (a top-level) is placed when first shown and remembered when
    // hidden and by saveWindows(). A window whose size is not fixed may be
    // made smaller to fit.
    void track(QWidget* window, const QString& key);
    // Every tracked window that is shown now (at the program's end).
    void saveWindows();

    // ---- File dialogs, each in the folder its key was last in ----
    // The path chosen; empty when the user cancelled.
    QString askFile(QWidget* parent, bool save, const QString& key, const QString& caption, const QString& filter,
                    QString* chosenFilter = nullptr);

    // ---- Lists, newest first ----
    QStringList list(const QString& key) const;
    void setList(const QString& key, const QStringList& items);
    // `item` heads the list `key`, which keeps at most `max` entries.
    void pushFront(const QString& key, const QString& item, int max);

    // ---- The devices of Com1..Com4 ----
    // `given[k]` is the device named on the command line for Com k+1 (then
    // remembered); an item without one gets its remembered device while
    // that device exists, else empty (the system's default).
    std::array<QString, 4> comPorts(const std::array<QString, 4>& given);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    struct Tracked {
        QString key;
        bool shownOnce = false;
    };
    void firstShow(QWidget* w, Tracked& t);
    void save(QWidget* w, const Tracked& t);

    QSettings& m_store;
    QPointer<QWidget> m_control;
    QHash<QWidget*, Tracked> m_windows;
};

}  // namespace kiv::app

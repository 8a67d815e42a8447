#pragma once
// The control window: the menus, the event log "Notifications", the activity
// symbol and the VerivEze panel, laid out in twips. A thin view over
// ControlModel: it mirrors the model's menu states, draws the VerivEze grid
// from the model's drawing and forwards every action to the model. Timer1
// drives model.tick().

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "app/ControlModel.h"
#include "app/SplashWindow.h"

namespace kiv::app {

class ControlCanvas;
class Remembered;

class ControlWindow final : public QMainWindow, public ControlView {
public:
    static constexpr int kClientHeightTwips = 4620;

    explicit ControlWindow(ControlModel& model, QWidget* parent = nullptr);
    ~ControlWindow() override;

    // Starts Timer1 (50 ms); the model's start-up comes first.
    void startTimer1() { m_timer1.start(); }
    QWidget* splash() { return &m_splash; }
    // The menu item or separator called `name` (menus by their menuAction).
    QAction* action(const QString& name) const;
    // Twips of the window's client area to pixels of this screen, and back.
    int px(double twips) const;
    double tw(double pixels) const;
    // What is kept between starts (file dialog folders, recent files, other
    // ports, the line speed); the recent files and the line speed it holds
    // are taken over at once. Without it nothing is kept.
    void setRemembered(Remembered* remembered);

    // ---- ControlView ----
    void menusChanged() override;
    void splashChanged() override;
    void activityChanged() override;
    void widthChanged() override;
    void verivEzeChanged() override;
    void endProgram() override;
    void recentChanged() override;
    void bringToFront() override {
        raise();
        activateWindow();
    }
    void enabledChanged() override { setEnabled(m_model.enabled()); }
    void startTimer2() override { m_timer2.start(); }

    QLabel* lblNotif;
    QListWidget* lstEvnt;
    QPushButton* btnNClr;
    QLabel* lblAct;
    QLabel* lblQView;
    QLabel* lblMVadr;
    QLineEdit* txtMVadr;
    QLabel* lblMVlen;
    QLineEdit* txtMVlen;
    QPushButton* btnQVRef;
    QLabel* lblSel;
    QLineEdit* txtDispWr;

    // The Edit menu, after File, with the code's Undo and Redo items.
    void addEditItems(QAction* undo, QAction* redo);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ControlCanvas;
    using Handler = std::function<void()>;

    void buildMenus();
    QMenu* addMenu(QWidget* parent, const char* name, const char* caption);
    QAction* addItem(QMenu* menu, const char* name, const char* caption, Handler handler = {});
    QAction* addSep(QMenu* menu, const char* name);
    void mirror(QAction* a, const MenuItem& item) { m_mirror.emplace_back(a, &item); }
    void mirrorCheck(QAction* a, const bool& mark);
    void place(QWidget* w, int x, int y, int width, int height);
    // The file dialogs: the path chosen, empty when the user cancelled.
    // `key` names the dialog whose last folder is kept.
    QString askFile(const QString& key, const QString& caption, const QString& filter);
    QString askDataImage();
    // "Other Port…": the device path the user gave, empty when cancelled.
    QString askOtherPort();
    void openSpoolViewer(const std::string& path);
    // The controls at their twip places; the event log takes what the
    // window has beyond its least size, the VerivEze panel keeps right of it.
    void layoutCanvas();

    void refreshVerivEze();
    void gridMoved(QPointF pos);
    void gridReleased(QPointF pos);
    void mnuHU_Click();
    void mnuHAbout_Click();

    ControlModel& m_model;
    ControlCanvas* m_canvas;
    SplashWindow m_splash;
    QTimer m_timer1;
    QTimer m_timer2;  // AutoRun's steps: one shot, 50 ms
    std::vector<std::pair<QAction*, const MenuItem*>> m_mirror;
    std::vector<std::pair<QAction*, const scan::SiteItem*>> m_sites;  // the target-software lists
    std::vector<std::pair<QAction*, const bool*>> m_checks;
    QMenu* m_recentMenu = nullptr;
    Remembered* m_remembered = nullptr;
    bool m_rememberedFast = false;  // the line speed last kept
    int m_veShift = 0;              // pixels the VerivEze panel stands right of its twip place
};

}  // namespace kiv::app

#pragma once
// The Find window "Find": value and mask (Enter searches), the unit (32Bit,
// 16Bit) and the place (FRAM, L_Code), the result list, the count, STOP and
// CLR. FindHost registers it with the control window's View menu.

#include <QWidget>

#include "app/ControlModel.h"
#include "memory/FindModel.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kiv::memory {

class FindWindow : public QWidget, public FindView {
    Q_OBJECT
public:
    explicit FindWindow(FindModel& model, QWidget* parent = nullptr);
    ~FindWindow() override;

    void resultsChanged() override;
    int px(double twips) const;

signals:
    void closed();

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void search();

    FindModel& m_model;
    QLineEdit* m_txtVal = nullptr;
    QLineEdit* m_txtMsk = nullptr;
    QRadioButton* m_opt32 = nullptr;
    QRadioButton* m_opt16 = nullptr;
    QRadioButton* m_optData = nullptr;
    QRadioButton* m_optCode = nullptr;
    QListWidget* m_lstRes = nullptr;
    QLabel* m_lblCnt = nullptr;
    QProgressBar* m_prgSearch = nullptr;
};

// The find window as the control window's View menu knows it.
class FindHost final : public app::ViewWindow {
public:
    explicit FindHost(app::ControlModel& model);
    ~FindHost() override;
    FindHost(const FindHost&) = delete;
    FindHost& operator=(const FindHost&) = delete;

    FindModel& model() { return m_find; }
    FindWindow& window() { return m_win; }

    void show() override;
    void hide() override;
    bool isShown() const override;

private:
    app::ControlModel& m_model;
    FindModel m_find;
    FindWindow m_win;
};

}  // namespace kiv::memory

#pragma once
// The splash window: shown above all others at start-up (and during AutoRun)
// with a headline (lblActionHL) and a detail line (lblAction).

#include <QLabel>
#include <QWidget>

#include "app/ControlModel.h"

namespace kiv::app {

// Keeps `window` above all other windows (true) or puts it back among them
// (false), without moving or resizing it.
void SetTopMost(QWidget* window, bool flag);

class SplashWindow final : public QWidget {
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    // Shows, hides and labels the window as the model says.
    void apply(const SplashState& state);

    QLabel* lblActionHL;
    QLabel* lblAction;
};

}  // namespace kiv::app

#pragma once
// Undo and Redo of the code image's changes on Qt's undo stack: each step
// the code history hears of becomes one command; undoing it puts the bytes
// and the breakpoints back through the history. The windows that change
// code carry the Undo and Redo items (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y).

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QUndoStack>

#include "debugger/DebugRun.h"

class QAction;
class QWidget;

namespace kiv::debugger {

class CodeUndo : public QObject {
    Q_OBJECT
public:
    explicit CodeUndo(DebugRun& run, QObject* parent = nullptr);
    ~CodeUndo() override;

    QUndoStack& stack() { return m_stack; }
    // Undo and Redo items with their shortcuts, owned by `owner`; their
    // texts name the step ("&Undo Insert").
    QAction* undoAction(QWidget* owner);
    QAction* redoAction(QWidget* owner);

    // The items' work: nothing when there is nothing to do or the debugger
    // refuses (DebugRun::mayPutBack). Afterwards `changed` runs.
    void undo();
    void redo();
    std::function<void()> changed;

private:
    QAction* item(QWidget* owner, bool forward, const QList<QKeySequence>& keys);

    DebugRun& m_run;
    QUndoStack m_stack;
};

}  // namespace kiv::debugger

/*
 * Mirrors the code history's recorded steps as commands on a QUndoStack capped at 200 entries. The
 * constructor hooks the history's `recorded` callback so each new step is pushed as one command,
 * and the destructor unhooks it. Undo and Redo look up the step they would move over, ask the
 * debug run whether it may be put back, and only then move the stack and run `changed`. The menu
 * items follow the stack's index to keep their enabled state and captions current.
 */
#include "debugger/CodeUndo.h"

#include <QAction>
#include <QUndoCommand>
#include <QWidget>

namespace kiv::debugger {

namespace {

// Most steps hold a few dozen bytes, a Load or Expand up to 2 KiB.
constexpr int kUndoLimit = 200;

class StepCommand final : public QUndoCommand {
public:
    StepCommand(memory::CodeHistory& history, memory::CodeStep step)
        : QUndoCommand(QString::fromStdString(step.what)), m_history(history), m_step(std::move(step)) {}
    const memory::CodeStep& step() const { return m_step; }
    // The stack calls redo() as it takes the command: the change is made already.
    void redo() override {
        if (m_made) m_history.redo(m_step);
        m_made = true;
    }
    void undo() override { m_history.undo(m_step); }

private:
    memory::CodeHistory& m_history;
    memory::CodeStep m_step;
    // Stays false until the push's own redo() has run; every later redo() replays the step through
    // the history.
    bool m_made = false;
};

const memory::CodeStep* stepAt(const QUndoStack& stack, int index) {
    // Null when no command sits at that index (index -1 with nothing done, or one past the
    // newest), so undo() and redo() then do nothing.
    const auto* c = dynamic_cast<const StepCommand*>(stack.command(index));
    return c ? &c->step() : nullptr;
}

}  // namespace

CodeUndo::CodeUndo(DebugRun& run, QObject* parent) : QObject(parent), m_run(run) {
    // Past 200 commands the stack drops its oldest, which can then no longer be undone.
    m_stack.setUndoLimit(kUndoLimit);
    m_run.codeHistory().recorded = [this](memory::CodeStep s) {
        m_stack.push(new StepCommand(m_run.codeHistory(), std::move(s)));
    };
}

// Unhooked so a later step is not pushed onto this object's stack after it is gone.
CodeUndo::~CodeUndo() { m_run.codeHistory().recorded = nullptr; }

void CodeUndo::undo() {
    // After two pushes the index is 2: undo checks command 1, while redo checks command 2, which
    // does not exist.
    const memory::CodeStep* s = stepAt(m_stack, m_stack.index() - 1);
    if (!s || !m_run.mayPutBack(*s, true)) return;
    m_stack.undo();
    if (changed) changed();
}

void CodeUndo::redo() {
    const memory::CodeStep* s = stepAt(m_stack, m_stack.index());
    if (!s || !m_run.mayPutBack(*s, false)) return;
    m_stack.redo();
    if (changed) changed();
}

QAction* CodeUndo::undoAction(QWidget* owner) {
    return item(owner, false, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
}

QAction* CodeUndo::redoAction(QWidget* owner) {
    return item(owner, true, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
}

QAction* CodeUndo::item(QWidget* owner, bool forward, const QList<QKeySequence>& keys) {
    auto* a = new QAction(owner);
    a->setObjectName(forward ? "mnuRedo" : "mnuUndo");
    a->setShortcuts(keys);
    const auto update = [this, a, forward] {
        const bool can = forward ? m_stack.canRedo() : m_stack.canUndo();
        const QString caption = forward ? tr("&Redo") : tr("&Undo");
        a->setEnabled(can);
        a->setText(can ? caption + " " + (forward ? m_stack.redoText() : m_stack.undoText()) : caption);
    };
    // Runs on every push, undo and redo, and stops once the action is destroyed, since the action
    // is the receiver.
    connect(&m_stack, &QUndoStack::indexChanged, a, update);
    // Goes through CodeUndo, not the stack, so the mayPutBack check also covers the menu items and
    // shortcuts.
    connect(a, &QAction::triggered, this, forward ? &CodeUndo::redo : &CodeUndo::undo);
    update();
    return a;
}

}  // namespace kiv::debugger

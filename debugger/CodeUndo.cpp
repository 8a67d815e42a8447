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
    bool m_made = false;
};

const memory::CodeStep* stepAt(const QUndoStack& stack, int index) {
    const auto* c = dynamic_cast<const StepCommand*>(stack.command(index));
    return c ? &c->step() : nullptr;
}

}  // namespace

CodeUndo::CodeUndo(DebugRun& run, QObject* parent) : QObject(parent), m_run(run) {
    m_stack.setUndoLimit(kUndoLimit);
    m_run.codeHistory().recorded = [this](memory::CodeStep s) {
        m_stack.push(new StepCommand(m_run.codeHistory(), std::move(s)));
    };
}

CodeUndo::~CodeUndo() { m_run.codeHistory().recorded = nullptr; }

void CodeUndo::undo() {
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
    auto* a = new QAction(owner);
    a->setObjectName("mnuUndo");
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    const auto update = [this, a] {
        a->setEnabled(m_stack.canUndo());
        a->setText(m_stack.canUndo() ? tr("&Undo %1").arg(m_stack.undoText()) : tr("&Undo"));
    };
    connect(&m_stack, &QUndoStack::indexChanged, a, update);
    connect(a, &QAction::triggered, this, &CodeUndo::undo);
    update();
    return a;
}

QAction* CodeUndo::redoAction(QWidget* owner) {
    auto* a = new QAction(owner);
    a->setObjectName("mnuRedo");
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    const auto update = [this, a] {
        a->setEnabled(m_stack.canRedo());
        a->setText(m_stack.canRedo() ? tr("&Redo %1").arg(m_stack.redoText()) : tr("&Redo"));
    };
    connect(&m_stack, &QUndoStack::indexChanged, a, update);
    connect(a, &QAction::triggered, this, &CodeUndo::redo);
    update();
    return a;
}

}  // namespace kiv::debugger

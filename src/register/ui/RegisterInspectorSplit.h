#pragma once

#include <QObject>
#include <functional>

class QSplitter;
class QWidget;

namespace wf {

class LedgerOutlineView;
class LedgerTransactionsPane;
class LedgerTransactionsViewController;
class OutlineItemModel;
class RegisterInspectorView;

// The register pane's rows beside its inspector in a split view: the inspector shown or hidden and its width
// kept in the register's settings, the divider held within its limits, and the inspector refreshed as the
// selection changes and, once a turn, after the rows change.
class RegisterInspectorSplit : public QObject {
public:
    // The rows take every change of size; dividerMoved is told after the user moved the divider.
    RegisterInspectorSplit(LedgerTransactionsPane& pane, LedgerTransactionsViewController& controller,
                           LedgerOutlineView& rows, OutlineItemModel& model, std::function<void()> dividerMoved);

    QSplitter* splitView() const { return m_split; }
    RegisterInspectorView* inspector() const { return m_inspector; }
    bool isInspectorVisible() const;
    // Shows or hides the inspector as the user asks, and keeps the choice.
    void toggleShown();
    // Shown or hidden, at the width kept, as the settings say.
    void restoreDefaults();
    void refresh();

private:
    void constrainDivider();
    void queueRefresh();

    LedgerTransactionsViewController& m_controller;
    std::function<void()> m_dividerMoved;
    QSplitter* m_split = nullptr;
    RegisterInspectorView* m_inspector = nullptr;
    bool m_refreshQueued = false;
};

} // namespace wf

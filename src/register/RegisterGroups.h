#pragma once

#include "uikit/OutlineItem.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <memory>

namespace wf {

class LedgerTransactionsViewController;
class LedgerView;
class ManagedObject;
class OutlineController;

// The register's groups of rows: Group, Ungroup, New Group, Collapse, Expand, group levels and row colours,
// each one named undo step; long runs go through the register's progress runner.
class RegisterGroups {
public:
    explicit RegisterGroups(LedgerTransactionsViewController& pane);
    RegisterGroups(const RegisterGroups&) = delete;
    RegisterGroups& operator=(const RegisterGroups&) = delete;

    void groupSelection();
    void ungroupSelection();
    void newGroup();
    void collapseSelection();
    void expandSelection();
    void toggleGroupLevelsShown();
    // The colour of the selected rows' objects; white clears it.
    void changeColour(const QColor& colour);
    void groupItem(OutlineItem& item, ManagedObject* group);
    void ungroupItem(OutlineItem& item);

private:
    LedgerView* view() const;
    ManagedObject* makeGroup(const OutlineItemList& selected);
    void showNewGroup(ManagedObject* group);
    void groupProgress(const QString& format, const QVariantList& items, int index);

    LedgerTransactionsViewController& m_pane;
    std::shared_ptr<OutlineController> m_tree;
    // A run's window may close while its events are handled: after that nothing here is touched.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace wf

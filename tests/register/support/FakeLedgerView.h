/*
 * This view stands in for the ledger's real one so that register code can run without widgets.
 * Calls from the register are stored in plain fields that a test reads, and queries are answered
 * from fields that a test can set beforehand. Selection, expansion and the open editor are kept as
 * state, so what the register sets it reads back later. Nothing here notifies the register; a test
 * has to make such calls itself.
 */
#pragma once

#include "register/LedgerView.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>

namespace wf::test {

// A recording LedgerView: what the register asked of its view, and alerts left open for the test to answer.
struct FakeLedgerView : LedgerView {
    QStringList columns;
    QString outlineColumn;
    QMap<QString, double> widths;
    double availableWidth = 0;
    QString sortIndicator;
    bool sortIndicatorAscending = true;
    int reloads = 0;
    QList<OutlineItem*> redrawn;
    QStringList redrawnColumns;
    OutlineItemList selection;
    OutlineItemPtr edited;
    QString editedIdentifier;
    QList<std::pair<OutlineItemPtr, QString>> editsOpened;
    int endEditingCalls = 0;
    QList<Alert> alerts;
    QList<std::function<void(int)>> pendingAlerts;
    QString heading, status;
    QStringList balanceCaptions;

    void setTableColumns(const QStringList& identifiers, const QString& outline) override {
        columns = identifiers;
        outlineColumn = outline;
    }
    QStringList tableColumnIdentifiers() const override { return columns; }
    void setColumnWidths(const QMap<QString, double>& w) override {
        widths.clear();
        // The result holds exactly the current columns: a column missing from the argument gets 0
        // and an unknown identifier is dropped. The columns must therefore be set before their
        // widths.
        for (const QString& id : columns)
            widths.insert(id, w.value(id));
    }
    double columnsAvailableWidth() const override { return availableWidth; }
    // What each column shows at its widest, by identifier.
    QMap<QString, double> contentWidths;
    double columnContentWidth(const QString& identifier) const override { return contentWidths.value(identifier); }
    void setSortIndicator(const QString& identifier, bool ascending) override {
        sortIndicator = identifier;
        sortIndicatorAscending = ascending;
    }
    // A real view drops its editor when its data reloads.
    bool reloadEndsEditing = false;
    void reloadData() override {
        // Full reloads and reloads of a single item share this counter, so it cannot tell them
        // apart.
        ++reloads;
        // With the flag set, a reload closes the editor without counting as a call to endEditing,
        // so a test can tell the two apart.
        if (reloadEndsEditing) {
            edited.reset();
            editedIdentifier.clear();
        }
    }
    void reloadItem(OutlineItem*, bool) override { ++reloads; }
    void redrawItem(OutlineItem* item) override { redrawn << item; }
    void redrawColumn(const QString& identifier) override { redrawnColumns << identifier; }
    OutlineItemList selectedItems() const override { return selection; }
    void setSelectedItems(const OutlineItemList& items) override { selection = items; }
    // Groups are shown expanded unless collapsed here.
    QSet<const OutlineItem*> collapsed;
    bool groupLevels = true;
    bool isItemExpanded(const OutlineItem* item) const override { return !collapsed.contains(item); }
    void expandItem(OutlineItem* item) override { collapsed.remove(item); }
    void collapseItem(OutlineItem* item) override { collapsed.insert(item); }
    bool drawsGroupLevels() const override { return groupLevels; }
    void setDrawsGroupLevels(bool draws) override { groupLevels = draws; }
    OutlineItem* editedItem() const override { return edited.get(); }
    QString editedColumn() const override { return editedIdentifier; }
    void editCell(OutlineItem* item, const QString& identifier) override {
        // The item is dereferenced to get its owning pointer, so it must not be null. Opening a
        // cell also replaces the whole selection with that one item.
        edited = item->pointer();
        editedIdentifier = identifier;
        selection = {edited};
        editsOpened.append({edited, identifier});
    }
    void endEditing(bool) override {
        // The argument is ignored; the call is counted even when no cell is being edited.
        ++endEditingCalls;
        edited.reset();
        editedIdentifier.clear();
    }
    void beginAlert(const Alert& alert, std::function<void(int)> completion) override {
        alerts << alert;
        // The completion is parked and not run, so the register stays in its waiting state until
        // answerAlert. The alerts list keeps each alert after it is answered, while this queue
        // shrinks.
        pendingAlerts << std::move(completion);
    }
    void answerAlert(bool firstButton) {
        // Alerts are answered oldest first, and at least one must be pending. The completion
        // leaves the queue before it runs, so an alert it opens in turn simply joins the end.
        auto completion = pendingAlerts.takeFirst();
        completion(firstButton ? Alert::FirstButton : Alert::SecondButton);
    }
    QStringList actionsSent;
    void sendAction(const QString& action) override { actionsSent << action; }
    void setHeadingCaption(const QString& text) override { heading = text; }
    void setStatusCaption(const QString& text) override { status = text; }
    void setBalanceCaptions(const QStringList& captions) override { balanceCaptions = captions; }
};

} // namespace wf::test

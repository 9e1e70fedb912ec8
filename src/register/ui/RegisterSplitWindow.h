#pragma once

#include "platform/desktop/Responder.h"
#include "register/SplitTransactionFrame.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QTimer;

namespace wf {

class LedgerTransactionsPane;
class ManagedObject;
class OutlineItem;
class SplitTransactionWindowController;

// The register's side of the split-transaction window: it opens and closes the panel with one toggle, points it
// at the selected row, follows that row while the outline scrolls or resizes, closes it when the row leaves the
// outline's visible area, and moves the keyboard into its table a moment after the panel slid in. Owned by the
// pane; the window controller is made on first use and kept.
class RegisterSplitWindow : public QObject {
public:
    explicit RegisterSplitWindow(LedgerTransactionsPane* pane);
    ~RegisterSplitWindow() override;

    SplitTransactionWindowController* controller() const { return m_controller.get(); }
    bool isShown() const;
    // The selected row, unless none or several are selected or it is a group.
    OutlineItem* selectedItemForSplitTransactionWindow() const;
    void toggle();
    // The frame for the selected row, its arrow edge set on the panel; the present frame without such a row.
    QRect frame();
    // The outline scrolled or resized: the panel follows its row, or closes once the row is out of sight.
    void frameShouldUpdate();
    // The selection changed: the panel shows the new row's transaction, or closes without one.
    void selectionDidChange();
    // The rows were reloaded, relaid or removed, which can change the selection without a selection signal: the
    // panel is checked against the selection once this turn of the event loop is over.
    void selectionMayHaveChanged();
    // Gives the panel the row's transaction when it holds another.
    void reloadWithItem(OutlineItem* item);
    // Commits what is typed in the panel's table, as a step of its own.
    void commitEditing();
    // A transaction being made while the panel is shown: the panel takes it with its first other leg, inside the
    // step that makes it.
    void prepareNewTransaction(ManagedObject* leg);
    // The identifier of the column edited when the panel opened; editing goes back there when it closes.
    const QString& lastEditedIdentifier() const { return m_lastEditedIdentifier; }
    // The single-shot timer that moves the keyboard into the panel's table once the panel has slid in.
    QTimer* beginEditingTimer() const { return m_beginEditing; }
    // The pane went away from the window or its window closes: the panel closes and forgets its leg.
    void windowWillClose();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void open();
    void close();
    void scheduleBeginEditing(const QRect& frame);
    void observe(bool on);

    LedgerTransactionsPane* m_pane;
    std::unique_ptr<SplitTransactionWindowController> m_controller;
    QTimer* m_beginEditing;
    QString m_lastEditedIdentifier;
    QList<QMetaObject::Connection> m_connections;
    bool m_observing = false;
    bool m_selectionCheckQueued = false;
    // The panel's link of the responder chain: Close there closes the panel, not the document's window.
    Responder m_panelResponder;
};

} // namespace wf

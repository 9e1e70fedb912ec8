#pragma once

#include "register/LedgerTransactionsViewTransfersController.h"
#include "register/ui/TransfersView.h"

#include <QPointer>
#include <memory>

class QWidget;

namespace wf {

class ManagedObject;
class PopUpInspectorPanel;

// The split-transaction window: a pop-up inspector panel, an overlay of the document window, holding a transfers
// table of the selected leg's posting. Made on first use by the register and kept for its life.
class SplitTransactionWindowController {
public:
    static constexpr int ContentWidth = 440;
    static constexpr int ContentHeight = 150;

    // The panel is a child of the window.
    explicit SplitTransactionWindowController(QWidget* window);
    ~SplitTransactionWindowController();
    SplitTransactionWindowController(const SplitTransactionWindowController&) = delete;
    SplitTransactionWindowController& operator=(const SplitTransactionWindowController&) = delete;

    PopUpInspectorPanel* window() const { return m_panel; }
    LedgerTransactionsViewTransfersController& splitTransactionViewController() { return m_transfers; }
    // Null once the document window that held the panel is gone.
    TransfersView* transfersView() const { return m_view.data(); }

    ManagedObject* transaction() const { return m_transfers.transaction(); }
    void setTransaction(ManagedObject* leg) { m_transfers.setTransaction(leg); }

private:
    LedgerTransactionsViewTransfersController m_transfers;
    QPointer<PopUpInspectorPanel> m_panel;
    QPointer<TransfersView> m_view;
};

} // namespace wf

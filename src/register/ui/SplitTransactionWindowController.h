#pragma once

#include "register/LedgerTransactionsViewTransfersController.h"

#include <QPointer>
#include <memory>

class QWidget;

namespace wf {

class ManagedObject;
class PopUpInspectorPanel;
class TransfersView;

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
    TransfersView* transfersView() const { return m_view; }

    ManagedObject* transaction() const { return m_transfers.transaction(); }
    void setTransaction(ManagedObject* leg) { m_transfers.setTransaction(leg); }

private:
    LedgerTransactionsViewTransfersController m_transfers;
    QPointer<PopUpInspectorPanel> m_panel;
    TransfersView* m_view = nullptr;
};

} // namespace wf

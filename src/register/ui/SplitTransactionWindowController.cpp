#include "register/ui/SplitTransactionWindowController.h"

#include "register/ui/TransfersView.h"
#include "uikit/ui/PopUpInspectorPanel.h"

namespace wf {

SplitTransactionWindowController::SplitTransactionWindowController(QWidget* window) {
    m_view = new TransfersView(m_transfers);
    m_view->setObjectName(QStringLiteral("SplitTransactionWindowController"));
    m_view->resize(ContentWidth, ContentHeight);
    m_panel = new PopUpInspectorPanel(m_view, window);
    m_panel->initializePopUpContentView();
    m_panel->hide();
}

SplitTransactionWindowController::~SplitTransactionWindowController() {
    // The table goes with the panel; the controller must not tell a view that is gone.
    m_transfers.setView(nullptr);
    m_transfers.setTransaction(nullptr);
    delete m_panel.data();
}

} // namespace wf

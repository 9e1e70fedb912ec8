/*
 * Builds a plain window with the document's name and its number of accounts, and keeps both in
 * step with the document. Edits, a new display name and a revert each reach the controller by a
 * signal or notification, and all but the edit mark pass through
 * synchronizeWindowTitleWithDocumentName. Nothing is written to the window before it is loaded;
 * windowDidLoad then catches up.
 */
#include "document/ui/DocumentWindowController.h"

#include "document/AccountingDocument.h"
#include "foundation/CountText.h"
#include "model/AccountingLibrary.h"
#include "model/Ledger.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/WindowPlacement.h"

#include <QLabel>
#include <QMainWindow>

namespace wf {

DocumentWindowController::DocumentWindowController(AccountingDocument* document, WindowDecorator decorator,
                                                   QObject* parent)
    : WindowController(parent), m_document(document), m_decorator(std::move(decorator)),
      m_reverted(Document::DidRevertNotification, static_cast<const Document*>(document), [this](const Notification&) {
          guarded([this] { loadDocument(); }, "DocumentWindowController::loadDocument");
      }) {
    setDocument(document);
    setClosesOnEscape(false);
    setFrameAutosaveName(QStringLiteral("AccountingLibraryWindow"));
    // The title's mark follows the document's edits as they happen, not only when the title is set again.
    QObject::connect(document, &Document::documentEditedChanged, this, [this](bool edited) {
        if (isWindowLoaded())
            window()->setWindowModified(edited);
    });
    QObject::connect(document, &Document::displayNameChanged, this,
                     [this] { guarded([this] { synchronizeWindowTitleWithDocumentName(); }, "window title"); });
}

QWidget* DocumentWindowController::makeWindow() {
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("AccountingLibraryWindowController"));
    window->resize(900, 600);
    // m_summary is set only here, so a subclass that builds its own window must also override
    // synchronizeWindowTitleWithDocumentName, which writes to it.
    m_summary = new QLabel(window);
    m_summary->setAlignment(Qt::AlignCenter);
    m_summary->setTextFormat(Qt::PlainText);
    window->setCentralWidget(m_summary);
    if (m_decorator)
        m_decorator(window);
    return window;
}

std::optional<QRect> DocumentWindowController::storedFrame() {
    // A window has a geometry whether or not one was ever saved, so the defaults are asked first.
    if (frameAutosaveName().isEmpty() ||
        !UserDefaults::standard().objectForKey(frameDefaultsKey(frameAutosaveName())).isValid())
        return std::nullopt;
    return window()->geometry(); // as the window restored it
}

void DocumentWindowController::windowDidLoad() { synchronizeWindowTitleWithDocumentName(); }

void DocumentWindowController::synchronizeWindowTitleWithDocumentName() {
    if (!isWindowLoaded())
        return;
    // Qt shows the edited mark where "[*]" stands in the title, so setWindowModified needs it
    // there.
    window()->setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    window()->setWindowModified(m_document->isDocumentEdited());
    int accounts = 0;
    // A locked document is not asked for its library, and the count stays 0. Otherwise ledgers of
    // 3 and 4 accounts give 7.
    if (!m_document->isLocked())
        for (Ledger* ledger : m_document->accountingLibrary()->ledgers())
            accounts += ledger->accounts().size();
    m_summary->setText(QStringLiteral("%1\n\n%2")
                           .arg(m_document->displayName(), countText(accounts, tr("%1 account"), tr("%1 accounts"))));
}

void showBesideDocumentWindow(WindowController& controller, const QWidget* documentWindow) {
    QWidget* window = controller.window();
    // Placed before it is shown, so it does not jump across the screen. Without a visible document
    // window there is nothing to place it by, and it is shown where it is.
    if (!window->isVisible() && documentWindow && documentWindow->isVisible())
        WindowPlacement::place(window, documentWindow);
    controller.showWindow();
}

} // namespace wf

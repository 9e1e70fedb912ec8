#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/desktop/WindowController.h"

#include <QRect>
#include <functional>
#include <optional>

class QLabel;
class QMainWindow;

namespace wf {

class AccountingDocument;

// A document's window, the base of the main window. On its own (no main-window factory given) it shows the
// document's name and what it holds.
class DocumentWindowController : public WindowController {
    Q_OBJECT
public:
    using WindowDecorator = std::function<void(QMainWindow*)>;

    DocumentWindowController(AccountingDocument* document, WindowDecorator decorator, QObject* parent = nullptr);

    AccountingDocument* accountingDocument() const { return m_document; }
    const WindowDecorator& windowDecorator() const { return m_decorator; }
    // The title and the summary follow the document (after a save as or a revert).
    virtual void synchronizeWindowTitleWithDocumentName();
    // After a revert, in every window of the document (each hears the document's notice): the window shows the
    // document's new objects and keeps none of the old.
    virtual void loadDocument() { synchronizeWindowTitleWithDocumentName(); }
    // The frame the window kept from an earlier run, if any.
    virtual std::optional<QRect> storedFrame();

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    AccountingDocument* m_document;
    WindowDecorator m_decorator;
    NotificationObservation m_reverted;
    QLabel* m_summary = nullptr;
};

// Shows another window of a document (the cheque editor, the error finder) wholly on the screen of the document's
// window: centred on it the first time, fitted onto that screen later. A window already shown stays where it is.
void showBesideDocumentWindow(WindowController& controller, const QWidget* documentWindow);

} // namespace wf

#pragma once

#include "platform/desktop/Responder.h"

#include <QObject>
#include <QPointer>

#include "document/AccountingDocument.h"

class QMenu;
class QWidget;

namespace wf {

class AccountingDocument;
class ActionRouter;
class DocumentController;
class GroupedMenu;
class ManagedObject;
class ObjectContext;

// The application menus that list a document's objects (the delegate owns them).
struct DocumentMenuOutlets {
    GroupedMenu* goToAccount = nullptr;
    GroupedMenu* transferToAccount = nullptr;
    QMenu* trackAsIncome = nullptr;
    QMenu* trackAsExpense = nullptr;
    QMenu* focusOnDateRange = nullptr;
    QMenu* editChequeTemplates = nullptr;
};

// Fills the document menus from the document whose window is main, again whenever that document asks or
// another document's window becomes main. Items carry object ids, resolved when they fire.
class DocumentMenuController : public QObject {
    Q_OBJECT
public:
    DocumentMenuController(DocumentController& documents, ActionRouter& router, DocumentMenuOutlets outlets,
                           QObject* parent = nullptr);

    // Rebuilds the six menus from the document; a locked document empties them.
    void updateMenus(AccountingDocument* document);
    AccountingDocument* menuDocument() const { return m_document; }

    // The object a menu item stands for, when it belongs to the context and still exists; else null.
    static ManagedObject* objectForSender(const ActionSender& sender, const ObjectContext* context);

private:
    void fill(QMenu* menu, const QList<struct DocumentMenuEntry>& entries, const ObjectContext* context);
    void fillGrouped(GroupedMenu* menu, AccountingDocument& document, const QString& action, bool optionKeyDown);
    void documentAsksForMenus(AccountingDocument* document);

    DocumentController& m_documents;
    ActionRouter& m_router;
    DocumentMenuOutlets m_outlets;
    QPointer<AccountingDocument> m_document;
};

} // namespace wf

/*
 * Rebuilds the application's menus of accounts, date ranges and cheque templates from one document
 * at a time, and turns a fired item back into the object it was built from. Two signals lead to
 * updateMenus: a document asking for fresh menus, and a document's window becoming main. Items
 * hold an object id and the address of its context instead of an object pointer, so
 * objectForSender can turn down an item whose object has been deleted or which was built for
 * another document's context.
 */
#include "document/ui/DocumentMenuController.h"

#include "document/AccountingDocument.h"
#include "document/DocumentMenus.h"
#include "document/ui/DocumentController.h"
#include "foundation/ValueTransformerRegistry.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ModifierState.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/GroupedMenu.h"

#include <QMenu>

namespace wf {

namespace {
// What an item carries: the object's id and the context it belongs to.
QVariant itemData(const ManagedObject* object, const ObjectContext* context) {
    // The context's address is kept as a plain number that is compared and not followed, so
    // checking an item needs no live context behind it.
    return QVariantList{QVariant::fromValue(object->objectId()), QVariant::fromValue(quintptr(context))};
}
} // namespace

DocumentMenuController::DocumentMenuController(DocumentController& documents, ActionRouter& router,
                                               DocumentMenuOutlets outlets, QObject* parent)
    : QObject(parent), m_documents(documents), m_router(router), m_outlets(outlets) {
    // Runs before a menu can be filled, as fillGrouped looks its transformer up by name.
    LedgerAccount::initializeValueTransformers();
    // Documents opened before this connection are not listened to, so the controller has to exist
    // before the first one opens.
    connectGuarded(
        &documents, &DocumentController::documentOpened, this,
        [this](AccountingDocument* document) {
            connectGuarded(
                document, &AccountingDocument::menusNeedUpdate, this,
                [this, document] { documentAsksForMenus(document); }, "DocumentMenuController::menusNeedUpdate");
        },
        "DocumentMenuController::documentOpened");
    connectGuarded(
        &MainWindowTracker::shared(), &MainWindowTracker::mainWindowChanged, this,
        [this](QWidget* window) {
            // A main window that belongs to no document leaves the menus as they are.
            if (AccountingDocument* document = m_documents.documentForWindow(window))
                updateMenus(document);
        },
        "DocumentMenuController::mainWindowChanged");
}

void DocumentMenuController::documentAsksForMenus(AccountingDocument* document) {
    // Another document's window in front keeps its menus: a document in the back never fills them.
    AccountingDocument* front = m_documents.documentForWindow(MainWindowTracker::shared().mainWindow());
    // With A in front, a request from B is dropped; B's menus are built when its window becomes
    // main. With no document in front, the asking one fills them.
    if (!front || front == document)
        updateMenus(document);
}

ManagedObject* DocumentMenuController::objectForSender(const ActionSender& sender, const ObjectContext* context) {
    // An item without data gives an empty list and so ends at the size check with null.
    const QVariantList data = sender.representedObject.toList();
    if (data.size() != 2 || !context || data[1].value<quintptr>() != quintptr(context))
        return nullptr;
    ManagedObject* object = context->objectWithId(data[0].value<ObjectId>());
    return object && !object->isDeleted() ? object : nullptr;
}

void DocumentMenuController::fill(QMenu* menu, const QList<DocumentMenuEntry>& entries, const ObjectContext* context) {
    // Made first and added at once: the menu lays itself out once.
    QList<QAction*> items;
    items.reserve(entries.size());
    for (const DocumentMenuEntry& entry : entries) {
        // The menu is the parent of its items, so the clear in updateMenus deletes those of the
        // previous fill.
        auto* item = new QAction(entry.title, menu);
        if (entry.kind == DocumentMenuEntry::Separator) {
            item->setSeparator(true);
        } else {
            m_router.bindAction(item, entry.action);
            // An entry without an object gets no data, and objectForSender then gives null for it.
            if (entry.object)
                item->setData(itemData(entry.object, context));
        }
        items.append(item);
    }
    menu->addActions(items);
}

void DocumentMenuController::fillGrouped(GroupedMenu* menu, AccountingDocument& document, const QString& action,
                                         bool optionKeyDown) {
    menu->setGroupKey(QStringLiteral("type"));
    menu->setTitleKey(QStringLiteral("name"));
    QVariantList groups;
    for (FourCharCode type : DocumentMenus::accountTypeOrder())
        groups.append(QVariant::fromValue(type));
    menu->setGroupValues(groups);
    menu->setValueTransformer(
        ValueTransformerRegistry::shared().valueTransformerForName(QStringLiteral("AccountTypeValueTransformer")));
    const QList<LedgerAccount*> accounts = DocumentMenus::groupedMenuAccounts(document, optionKeyDown);
    QVariantList objects;
    objects.reserve(accounts.size());
    for (LedgerAccount* account : accounts)
        objects.append(objectValue(account));
    // The loop below pairs items[i] with accounts[i], so it relies on one item for each object, in
    // the order the objects were given and not in the order of the groups.
    const QList<QAction*> items = menu->setObjects(objects);
    const ObjectContext* context = document.managedObjectContext();
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_router.bindAction(items[i], action);
        items[i]->setData(itemData(accounts[i], context));
    }
}

void DocumentMenuController::updateMenus(AccountingDocument* document) {
    // Set before the lock check, so menuDocument names a locked document too, although its menus
    // are empty.
    m_document = document;
    // The plain menus are cleared on every path because fill only appends; without this a second
    // update would list everything twice.
    for (QMenu* menu :
         {m_outlets.trackAsIncome, m_outlets.trackAsExpense, m_outlets.focusOnDateRange, m_outlets.editChequeTemplates})
        if (menu)
            menu->clear();
    if (!document || document->isLocked()) {
        for (GroupedMenu* menu : {m_outlets.goToAccount, m_outlets.transferToAccount})
            if (menu)
                menu->removeAllItems();
        return;
    }
    // Read once so that both grouped menus are built for the same key state; a later press or
    // release is not seen here until the next update.
    const bool optionKeyDown = ModifierState::current().isOptionKeyDown();
    const ObjectContext* context = document->managedObjectContext();
    if (m_outlets.goToAccount)
        fillGrouped(m_outlets.goToAccount, *document, cmd::GoToAccount, optionKeyDown);
    if (m_outlets.transferToAccount)
        fillGrouped(m_outlets.transferToAccount, *document, cmd::TransferToAccount, optionKeyDown);
    // Both track menus send the same command as the transfer menu; what differs is the account
    // carried by the item.
    if (m_outlets.trackAsIncome)
        fill(m_outlets.trackAsIncome,
             DocumentMenus::accountEntries(*document, AccountType::Income, cmd::TransferToAccount), context);
    if (m_outlets.trackAsExpense)
        fill(m_outlets.trackAsExpense,
             DocumentMenus::accountEntries(*document, AccountType::Expense, cmd::TransferToAccount), context);
    if (m_outlets.editChequeTemplates)
        fill(m_outlets.editChequeTemplates, DocumentMenus::chequeTemplateEntries(*document), context);
    if (m_outlets.focusOnDateRange)
        fill(m_outlets.focusOnDateRange, DocumentMenus::dateRangeEntries(document->accountingLibrary()->dateRanges()),
             context);
}

} // namespace wf

#pragma once

#include "platform/core/FourCharCode.h"

#include <QList>
#include <QString>

namespace wf {

class AccountingDocument;
class CalendarDateRange;
class LedgerAccount;
class ManagedObject;

// One line of a document menu: an item (with the object it stands for, or none) or a separator.
struct DocumentMenuEntry {
    enum Kind { Item, Separator };
    Kind kind = Item;
    QString title;
    QString action;
    ManagedObject* object = nullptr;

    static DocumentMenuEntry separator() { return {Separator, {}, {}, nullptr}; }
    bool operator==(const DocumentMenuEntry&) const = default;
};

// Which of a document's objects its menus list, and in what order; the window layer turns them into items.
class DocumentMenus {
public:
    // The thirteen account types, in the order of the grouped account menus' headings.
    static QList<FourCharCode> accountTypeOrder();

    // Accounts of the Go To and Transfer To menus: all, but equity, income and expense accounts only while
    // the Option (Alt) key is down.
    static QList<LedgerAccount*> groupedMenuAccounts(AccountingDocument& document, bool optionKeyDown);
    // The accounts of the type over every ledger, sorted by name, each sending the action.
    static QList<DocumentMenuEntry> accountEntries(AccountingDocument& document, FourCharCode type,
                                                   const QString& action);
    // Cheque templates by name ("untitled" without one), a separator after them when any, then "New Template...".
    static QList<DocumentMenuEntry> chequeTemplateEntries(AccountingDocument& document);
    // Named date ranges by sorted index, a separator wherever an index does not follow the previous one, then
    // a separator, "Custom..." and "Show All".
    static QList<DocumentMenuEntry> dateRangeEntries(const QList<CalendarDateRange*>& ranges);
};

} // namespace wf

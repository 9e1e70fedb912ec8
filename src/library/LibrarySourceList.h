#pragma once

#include "library/PaneKind.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "uikit/OutlineItem.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace wf {

class AccountingLibrary;
class Budget;
class LedgerAccount;
class LibraryWindowSettings;
class Object;
class OutlineController;
class Report;

// What a row of the source list stands for.
namespace SourceListTag {
constexpr int Accounts = 0;
constexpr int TempAccounts = 1;
constexpr int Reports = 2;
constexpr int Budgets = 3;
constexpr int Setup = 4;
constexpr int Securities = 5;
constexpr int Currencies = 6;
constexpr int MyAccounts = 9;
} // namespace SourceListTag

// The pane a selected row asks for.
struct SourceListChoice {
    bool supported = false;
    PaneKind kind = PaneKind::Ledgers;
    QSet<LedgerAccount*> accounts;
    std::shared_ptr<Report> report;
    Budget* budget = nullptr;
    int tag = 0;
};

// The tree behind the main window's source list: groups (accounts by type, income and expense accounts, reports,
// budgets, set-up items) in an outline controller without sort keys, kept in step with the document through
// observations of the general ledger's accounts, the library's budgets and each account's name and type.
class LibrarySourceList {
public:
    // The accounts under a heading above an account's row, before and after the account moved to another type.
    struct HeadingChange {
        QSet<LedgerAccount*> before;
        QSet<LedgerAccount*> after;
    };

    // Told before and after the tree changes through an observation: rows may move, so what is selected is
    // read before, while the rows still stand where they stood.
    struct Listener {
        virtual ~Listener() = default;
        virtual void sourceListWillChange() {}
        // The items of the last object inserted.
        virtual void sourceListDidInsert(const OutlineItemList& itemsOfLastObject) { Q_UNUSED(itemsOfLastObject); }
        // An object lost its item (an account or a budget deleted from the document).
        virtual void sourceListDidRemove(Object* object) { Q_UNUSED(object); }
        // An account got its item: it joined the headings above that item.
        virtual void sourceListDidAddAccount(LedgerAccount* account) { Q_UNUSED(account); }
        virtual void sourceListDidModify(LedgerAccount* account) { Q_UNUSED(account); }
        // The account's row moved under other headings (its type changed): the headings it left and joined.
        virtual void sourceListDidMoveAccount(const QList<HeadingChange>& headings) { Q_UNUSED(headings); }
    };

    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString TagKey = QStringLiteral("tag");
    static inline const QString GroupIDKey = QStringLiteral("groupID");

    LibrarySourceList(AccountingLibrary* library, const LibraryWindowSettings& settings);
    ~LibrarySourceList();

    void setListener(Listener* listener) { m_listener = listener; }
    AccountingLibrary* library() const { return m_library; }
    const std::shared_ptr<OutlineController>& tree() const { return m_tree; }

    // Replaces the tree by a new one with a group per identifier of "BrowserItems".
    void reload();
    // Drops the tree and every observation (the document's objects go away).
    void clear();
    OutlineItem* topLevelItem(const QString& identifier) const;
    OutlineItem* itemForObject(Object* object) const;

    void insertObject(Object* object);
    void deleteObject(Object* object);
    void modifyObject(Object* object);

    // "tag" of an item; none reads as 0.
    static int tag(const OutlineItem* item);
    // The text a row shows.
    static QString title(const OutlineItem& item);
    // Whether the row is a type group (the only rows that keep an expanded state), and its type.
    static bool isTypeGroup(const OutlineItem& item, FourCharCode* type = nullptr);

    SourceListChoice choiceForItem(const OutlineItem* item) const;
    // The accounts in the item's subtree, depth first.
    static QSet<LedgerAccount*> accountsInSubtree(const OutlineItem* item);
    // The rows that show a pane: a register's account(s), the securities or currencies row. The selected row
    // tells whether a register of several accounts is shown already.
    OutlineItemList itemsForPane(PaneKind kind, const QSet<LedgerAccount*>& accounts, LedgerAccount* currentAccount,
                                 const OutlineItem* selectedRow) const;
    // The row of a report made from the same template as the one given (a report pane holds its own copy).
    OutlineItemList itemsForReport(const Report& report) const;

private:
    void loadTopLevelItem(const QString& identifier);
    OutlineItem* typeGroupForAccount(LedgerAccount* account);
    void observeAccount(LedgerAccount* account);
    void handleChange(const KeyValueChange& change);
    void accountDidChange(LedgerAccount* account);

    AccountingLibrary* m_library;
    const LibraryWindowSettings& m_settings;
    std::shared_ptr<OutlineController> m_tree;
    QList<std::shared_ptr<Report>> m_reports;
    std::vector<ObservationToken> m_observations;
    std::unique_ptr<NotificationObservation> m_contextGoesAway;
    Listener* m_listener = nullptr;
};

} // namespace wf

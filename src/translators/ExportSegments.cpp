/*
 * Turns the choices of the export assistant into the list of segments its writer receives.
 * selectedSegments() collects the accounts, sorts them by name and adds segments in a fixed order
 * that depends on the format. For entries it calls transactionsForAccounts(), which gives one
 * group of legs per account, and groups left empty by the date range or the account are not
 * written.
 */
#include "translators/ExportSegments.h"

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "translators/QIFWriter.h"
#include "translators/Translator.h"

#include <QSet>

#include <algorithm>

namespace wf::ExportSegments {

namespace {

// Works on its own copy, so the caller's list keeps its order. The sort is stable: objects with
// the same name stay in the order given.
template <typename T> QList<T*> sortedByName(QList<T*> objects) {
    std::stable_sort(objects.begin(), objects.end(), [](const T* a, const T* b) { return a->name() < b->name(); });
    return objects;
}

// The writer takes a list of Object pointers, and a QList of a derived pointer type does not
// convert to one, so the pointers are copied across.
template <typename T> QVariantMap segment(const QString& name, const QList<T*>& objects) {
    QList<Object*> list;
    list.reserve(objects.size());
    for (T* object : objects)
        list.append(object);
    return QIFWriter::segment(name, list);
}

bool inRange(const LedgerTransaction* leg, const std::optional<ExportDateRange>& range) {
    if (!range)
        return true;
    // Both end days belong to the range. An entry at 23:30 UTC on 31 March is 01:30 on 1 April in
    // a zone two hours ahead, so there it falls outside a range ending on 31 March.
    const QDate day = leg->entryDate().toLocalTime().date();
    if (range->start && day < *range->start)
        return false;
    if (range->end && day > *range->end)
        return false;
    return true;
}

bool isCategory(const LedgerAccount* account) {
    return account->type() == AccountType::Income || account->type() == AccountType::Expense;
}

} // namespace

// The groups follow the order of `accounts`, which selectedSegments() has sorted by name.
QList<std::pair<LedgerAccount*, QList<LedgerTransaction*>>>
transactionsForAccounts(AccountingDocument& document, const QList<LedgerAccount*>& accounts,
                        const std::optional<ExportDateRange>& range) {
    // The book's entries are the legs of the library's accounts: each account chosen gives its own live legs, in
    // the order its set holds them, without every other leg of the book listed and looked through.
    QSet<const LedgerAccount*> listed;
    // Without a library the set stays empty, and every group below comes back without legs.
    if (AccountingLibrary* library = document.accountingLibrary())
        for (const LedgerAccount* account : library->accounts())
            listed.insert(account);
    QSet<const LedgerAccount*> taken;
    QList<std::pair<LedgerAccount*, QList<LedgerTransaction*>>> groups;
    for (LedgerAccount* account : accounts) {
        // An account given twice is taken once, otherwise its legs would be exported twice.
        if (taken.contains(account))
            continue;
        taken.insert(account);
        QList<LedgerTransaction*> legs;
        // An account that is not in the library's list still gets a group, but an empty one. For
        // the others, deleted legs and legs that now name another account are passed over.
        if (listed.contains(account))
            for (LedgerTransaction* leg : account->membersInPlace<LedgerTransaction>(LedgerAccount::Key::transactions))
                if (!leg->isDeleted() && leg->account() == account && inRange(leg, range))
                    legs.append(leg);
        groups.append({account, legs});
    }
    return groups;
}

QVariantList selectedSegments(AccountingDocument& document, const ExportSelection& selection) {
    QList<LedgerAccount*> accounts;
    // An empty list differs from none: a list with no accounts yields neither account nor entry
    // segments, while an unset one means the whole book.
    if (selection.selectedAccounts) {
        accounts = *selection.selectedAccounts;
    } else {
        // The cast is unchecked and relies on this relation holding nothing but ledger accounts.
        for (ManagedObject* object : document.objectsForRelation(DocumentRelation::Accounts))
            accounts.append(static_cast<LedgerAccount*>(object));
    }
    accounts = sortedByName(accounts);
    const bool withAccounts = selection.relations.contains(DocumentRelation::Accounts);
    const bool withEntries = selection.relations.contains(DocumentRelation::Entries);
    QVariantList segments;

    if (selection.format == Translator::QIF) {
        QList<LedgerAccount*> others, categories;
        // The conditional picks the list itself, not a copy, so the append reaches `categories` or
        // `others`. Both keep the name order.
        for (LedgerAccount* account : accounts)
            (isCategory(account) ? categories : others).append(account);
        if (withAccounts && !others.isEmpty())
            segments.append(segment(QIFWriter::AccountsSegment, others));
        if (withAccounts && !categories.isEmpty())
            segments.append(segment(QIFWriter::CategoriesSegment, categories));
        if (withEntries) {
            // The groups come from `others`, so a leg in an income or expense account gets no
            // segment of its own here.
            for (const auto& [account, legs] : transactionsForAccounts(document, others, selection.customRange)) {
                if (!legs.isEmpty())
                    segments.append(segment(QIFWriter::TransactionsSegment, legs));
            }
        }
        return segments;
    }

    if (withAccounts && !accounts.isEmpty())
        segments.append(segment(DocumentRelation::Accounts, accounts));
    // Currencies are taken from the whole document; a selection of accounts does not narrow them.
    if (selection.relations.contains(DocumentRelation::Currencies)) {
        QList<Currency*> currencies;
        for (ManagedObject* object : document.objectsForRelation(DocumentRelation::Currencies))
            currencies.append(static_cast<Currency*>(object));
        if (!currencies.isEmpty())
            segments.append(segment(DocumentRelation::Currencies, sortedByName(currencies)));
    }
    if (withEntries) {
        // Unlike QIF, this passes all chosen accounts, income and expense included. With three
        // accounts that have legs in range, three segments of the same name follow each other.
        for (const auto& [account, legs] : transactionsForAccounts(document, accounts, selection.customRange)) {
            if (!legs.isEmpty())
                segments.append(segment(DocumentRelation::Entries, legs));
        }
    }
    return segments;
}

} // namespace wf::ExportSegments

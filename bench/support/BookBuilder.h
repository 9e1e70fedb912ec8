#pragma once

#include "model/AccountingLibrary.h"
#include "model/LedgerAccount.h"
#include "platform/store/ObjectContext.h"

#include <QDateTime>
#include <QList>
#include <memory>
#include <random>

namespace wf::bench {

// Entries in a benchmark book; WF_BENCH_ENTRIES makes a smaller book for profiling.
int bookEntries();
constexpr int BookAccounts = 100;

// Heap bytes in use now (malloc's own count).
size_t heapInUse();

// A synthetic book: 100 accounts in 3 currencies under one ledger, entries added one at a time.
struct Book {
    std::unique_ptr<ObjectContext> context;
    AccountingLibrary* library = nullptr;
    QList<LedgerAccount*> accounts;
    qint64 legs = 0;
};

// The currencies, ledger, accounts and general journal, with no entries and nothing to undo.
Book makeBookFrame();

// One entry as the register makes it (2 or 3 legs): the first leg, then the others, each balanced as it is
// committed, in one undo group.
void enterEntry(Book& book, std::mt19937_64& random, const QDateTime& day, int index);

// While it lives, lot matching is off; when it goes, every investment group and foreign-currency account of
// the context is queued without undo, as for a book just opened. Entries built one undo step each would
// otherwise each match their accounts' every leg again as the step closes.
class DeferredGains {
public:
    explicit DeferredGains(ObjectContext& context);
    ~DeferredGains();
    DeferredGains(const DeferredGains&) = delete;
    DeferredGains& operator=(const DeferredGains&) = delete;

private:
    ObjectContext& m_context;
};

// A whole book of `entries` entries from the fixed seed, its lots matched, with the undo stack cleared.
Book buildBook(int entries);

// Adds the built-in report template of that identifier to the book, as a new document has it.
void addBuiltInReport(Book& book, const QString& identifier);

} // namespace wf::bench

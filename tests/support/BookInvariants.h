#pragma once

// What holds of every book the program leaves behind, whatever road changed it: checked at the end of a test that
// changed a book through the program's own roads. A test that plants a fault on purpose names the invariant it
// expects broken, and the check then also fails when that one holds.
// Needs the accounts summary (wf_library) and the error finder (wf_document).

#include "document/AccountingDocument.h"
#include "document/ErrorFinder.h"
#include "library/LedgerSummary.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/BudgetAmount.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/Decimal.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/GraphDump.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace wf::test {

enum class BookInvariant {
    EntriesBalance,   // every journal entry's legs add to zero in the home currency
    LegsHaveAccounts, // every leg has an account and an entry
    AccountsCounted,  // every account has a type the accounts summary counts
    NetWorthIsEquity, // the summary's Net Worth equals its Equity
    NoErrorsFound,    // File > Verify Document Integrity finds nothing
    EditedMark,       // a book not marked edited is what its file holds
};

struct BrokenInvariant {
    BookInvariant invariant;
    QString text;
};

namespace bookinvariants {

inline QString invariantName(BookInvariant invariant) {
    switch (invariant) {
    case BookInvariant::EntriesBalance:
        return QStringLiteral("entries balance");
    case BookInvariant::LegsHaveAccounts:
        return QStringLiteral("legs have accounts");
    case BookInvariant::AccountsCounted:
        return QStringLiteral("accounts counted");
    case BookInvariant::NetWorthIsEquity:
        return QStringLiteral("net worth is equity");
    case BookInvariant::NoErrorsFound:
        return QStringLiteral("no errors found");
    case BookInvariant::EditedMark:
        return QStringLiteral("edited mark");
    }
    return {};
}

inline QString legText(const LedgerTransaction* leg) {
    return QStringLiteral("leg %1 \"%2\" %3").arg(leg->serial()).arg(leg->name(), leg->amountValue().toString());
}

inline void checkEntries(ObjectContext& context, const Currency* home, QList<BrokenInvariant>& broken) {
    for (ManagedObject* object : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        auto* entry = dynamic_cast<JournalEntry*>(object);
        if (!entry || entry->isDeleted())
            continue;
        Decimal sum;
        QStringList legs;
        for (const LedgerTransaction* leg : entry->transactions()) {
            if (leg->isDeleted())
                continue;
            Decimal value = Decimal::fromDouble(leg->baseCurrencyAmount());
            if (home)
                value = value.rounding(*home);
            sum = sum.adding(value, home);
            legs << legText(leg) + QStringLiteral(" home ") + value.toString();
        }
        if (!sum.isZero())
            broken.append(
                {BookInvariant::EntriesBalance, QStringLiteral("entry %1 is off by %2 in the home currency: %3")
                                                    .arg(entry->serial())
                                                    .arg(sum.toString(), legs.join(QStringLiteral("; ")))});
    }
}

inline void checkLegsAndAccounts(ObjectContext& context, QList<BrokenInvariant>& broken) {
    for (ManagedObject* object : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = dynamic_cast<LedgerTransaction*>(object);
        if (!leg || leg->isDeleted())
            continue;
        if (!leg->account() || leg->account()->isDeleted())
            broken.append({BookInvariant::LegsHaveAccounts, legText(leg) + QStringLiteral(" has no account")});
        if (!leg->journalEntry() || leg->journalEntry()->isDeleted())
            broken.append({BookInvariant::LegsHaveAccounts, legText(leg) + QStringLiteral(" has no entry")});
    }
    QList<FourCharCode> counted;
    for (FourCharCode accountClass : LedgerSummary::classCodes())
        counted << LedgerSummary::typeCodes(accountClass);
    for (ManagedObject* object : context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
        auto* account = dynamic_cast<LedgerAccount*>(object);
        if (account && !account->isDeleted() && !counted.contains(account->type()))
            broken.append(
                {BookInvariant::AccountsCounted,
                 QStringLiteral("account \"%1\" has type %2").arg(account->name()).arg(quint32(account->type()))});
    }
}

inline Decimal homeAmount(const std::optional<MoneyValue>& value) {
    return value && value->homeCurrencyAmount() ? *value->homeCurrencyAmount() : Decimal();
}

// The figures the accounts summary shows, its balances walked to their end.
inline void checkNetWorth(ObjectContext& context, QList<BrokenInvariant>& broken) {
    LedgerSummary summary(&context);
    if (!summary.reload(std::numeric_limits<double>::infinity())) {
        broken.append({BookInvariant::NetWorthIsEquity, QStringLiteral("the summary does not load")});
        return;
    }
    for (int i = 0; i < 100000 && summary.tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); ++i)
        summary.tree().handleRunningBalanceTimer(LedgerSummary::BalanceKey);
    // Equity's total is shown with its sign turned, as Net Worth's counterpart.
    const Decimal worth = homeAmount(summary.netWorth());
    const Decimal equity = homeAmount(summary.balance({summary.classRow(AccountType::EquityClass), true})).negated();
    if (worth != equity)
        broken.append({BookInvariant::NetWorthIsEquity,
                       QStringLiteral("Net Worth %1, Equity %2").arg(worth.toString(), equity.toString())});
}

inline void checkErrorFinder(AccountingDocument& document, QList<BrokenInvariant>& broken) {
    ErrorFinder finder(document);
    finder.find();
    if (!runEventLoopUntil([&] { return !finder.isSearching(); }, std::chrono::seconds(60))) {
        broken.append({BookInvariant::NoErrorsFound,
                       QStringLiteral("the search does not end (modal depth %1)").arg(ModalDepth::depth())});
        return;
    }
    for (const ErrorFinder::Row& row : finder.rows())
        broken.append({BookInvariant::NoErrorsFound, finder.problemDescription(row.error)});
}

// The serials of the blank budget lines a budget's pane adds for the accounts it has none for: they stand for
// no figure, so they are no edit; and of the memorized transactions.
inline QSet<quint64> blankBudgetLines(const ObjectContext& context) {
    QSet<quint64> blank;
    for (ManagedObject* object : context.executeFetch(FetchRequest(BudgetAmount::EntityName)))
        if (auto* line = dynamic_cast<BudgetAmount*>(object);
            line && line->frequency() == BudgetAmount::NoFrequency && line->amount() == 0)
            blank.insert(line->serial());
    // Memorized transactions are what the register learns of the books as it shows them: no edit either.
    for (ManagedObject* object : context.executeFetch(FetchRequest(TemplateTransaction::EntityName)))
        blank.insert(object->serial());
    return blank;
}

// The dump without the settings, which a book keeps without counting them as edits, and without blank budget
// lines.
inline QStringList booksDump(const ObjectContext& context) {
    QStringList dump = canonicalDump(context);
    const QString settings = QLatin1Char(' ') + UserDefaultsValue::EntityName + QLatin1Char(' ');
    const QSet<quint64> blank = blankBudgetLines(context);
    dump.removeIf([&](const QString& line) {
        return line.contains(settings) || blank.contains(line.section(QLatin1Char(' '), 0, 0).toULongLong());
    });
    static const QRegularExpression settingsLinks(QStringLiteral(" defaultValues=\\[[^\\]]*\\]"));
    static const QRegularExpression links(QStringLiteral("=\\[([0-9,]+)\\]"));
    for (QString& line : dump) {
        line.remove(settingsLinks);
        if (blank.isEmpty())
            continue;
        QString kept;
        qsizetype from = 0;
        for (const QRegularExpressionMatch& m : links.globalMatch(line)) {
            QStringList serials = m.captured(1).split(QLatin1Char(','));
            serials.removeIf([&](const QString& serial) { return blank.contains(serial.toULongLong()); });
            kept += line.mid(from, m.capturedStart() - from) + QStringLiteral("=[") + serials.join(QLatin1Char(',')) +
                    QLatin1Char(']');
            from = m.capturedEnd();
        }
        line = kept + line.mid(from);
    }
    return dump;
}

inline void checkEditedMark(AccountingDocument& document, QList<BrokenInvariant>& broken) {
    const QString path = document.fileURL();
    if (path.isEmpty() || !QFileInfo::exists(path) || document.isDocumentEdited())
        return;
    ObjectContext file(document.managedObjectContext()->sharedModel());
    Error error;
    if (!file.open(path, &error)) {
        broken.append({BookInvariant::EditedMark,
                       QStringLiteral("its file does not open: %1").arg(error.localizedDescription())});
        return;
    }
    const QString difference = firstDifference(booksDump(file), booksDump(*document.managedObjectContext()));
    if (!difference.isEmpty())
        broken.append({BookInvariant::EditedMark,
                       QStringLiteral("marked unedited, but it differs from its file: ") + difference});
}

} // namespace bookinvariants

// Every invariant the book breaks, each as a line a reader can follow.
inline QList<BrokenInvariant> brokenBookInvariants(AccountingDocument& document) {
    using namespace bookinvariants;
    QList<BrokenInvariant> broken;
    ObjectContext& context = *document.managedObjectContext();
    AccountingLibrary* library = document.accountingLibrary();
    checkEntries(context, library ? library->homeCurrency() : nullptr, broken);
    checkLegsAndAccounts(context, broken);
    checkNetWorth(context, broken);
    checkErrorFinder(document, broken);
    checkEditedMark(document, broken);
    return broken;
}

// Fails the test for each broken invariant it does not expect, and for each it expects that holds.
inline void expectBookInvariants(AccountingDocument& document, const std::set<BookInvariant>& expectedBroken = {}) {
    std::set<BookInvariant> seen;
    for (const BrokenInvariant& b : brokenBookInvariants(document)) {
        seen.insert(b.invariant);
        if (!expectedBroken.contains(b.invariant))
            ADD_FAILURE() << "broken invariant (" << bookinvariants::invariantName(b.invariant).toStdString()
                          << "): " << b.text.toStdString();
    }
    for (BookInvariant planted : expectedBroken)
        if (!seen.contains(planted))
            ADD_FAILURE() << "the planted fault is not seen: " << bookinvariants::invariantName(planted).toStdString()
                          << " holds";
}

// The broken invariants' texts, for a test that compares a book's faults before and after a step.
inline QStringList bookFaults(AccountingDocument& document) {
    QStringList faults;
    for (const BrokenInvariant& b : brokenBookInvariants(document))
        faults << b.text;
    return faults;
}

// The same for each open book as a test's windows go away; nothing when the test already stopped on a failure,
// which leaves its books halfway.
inline void expectBookInvariantsAtEnd(const QList<AccountingDocument*>& documents,
                                      const std::set<BookInvariant>& expectedBroken = {}) {
    if (::testing::Test::HasFatalFailure())
        return;
    for (AccountingDocument* document : documents)
        if (document && !document->isClosed())
            expectBookInvariants(*document, expectedBroken);
}

} // namespace wf::test

/*
 * Sets up a USD ledger with a bank and an expense account, plus a cheque template with four
 * outlets, for tests that need cheques. The constructor builds in order of dependence: the
 * accounts need the ledger, and outlet() attaches to chequeTemplate, which must exist first.
 * cheque() then posts against the two accounts.
 */
#pragma once

#include "model/ChequeTemplate.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"
#include "model/TransactionType.h"
#include "support/LedgerBooks.h"

namespace wf::test {

// A bank account with unprinted cheques and a template of amount, words, number and date fields.
class ChequeBooks : public LedgerBooks {
public:
    ChequeBooks() {
        dollars = currency(QStringLiteral("USD"), 1.0);
        books = ledger(QStringLiteral("Books"), dollars);
        bank = account(books, QStringLiteral("Chequing"), fourCC("Bank"), dollars);
        expense = account(books, QStringLiteral("Supplies"), fourCC("Expn"), dollars);
        chequeTemplate = ChequeTemplate::insertNew(library);
        chequeTemplate->setName(QStringLiteral("Business"));
        chequeTemplate->setChequesPerPage(3);
        chequeTemplate->setChequeHeight(264);
        // Two outlets share the identifier "amount": this one shows it in figures, the next in
        // words, and only their formatters tell them apart.
        amountField = outlet(QStringLiteral("amount"), QRectF(400, 40, 150, 20), ReportCode::MoneyStyle,
                             QStringLiteral("#,##0.00"));
        wordsField = outlet(QStringLiteral("amount"), QRectF(40, 80, 500, 20), ReportCode::SpelledOutStyle, {});
        numberField = outlet(QStringLiteral("chequeNumber"), QRectF(500, 10, 60, 20), 0, {});
        dateField = outlet(QStringLiteral("journalEntry.date"), QRectF(400, 10, 90, 20), 0, {});
    }

    // A style of 0 means no formatter is made, and the format is then ignored.
    ReportOutlet* outlet(const QString& identifier, const QRectF& frame, FourCharCode style, const QString& format) {
        auto* o = context->insert<ReportOutlet>(ReportOutlet::EntityName);
        o->setIdentifier(identifier);
        o->setFrame(frame);
        if (style) {
            auto* f = context->insert<ReportFormatter>(ReportFormatter::EntityName);
            f->setType(ReportCode::NumberFormatter);
            f->setReportFormatterStyle(style);
            if (!format.isEmpty())
                f->setFormat(format);
            o->setFormatter(f);
        }
        chequeTemplate->addOutletsObject(o);
        return o;
    }

    // A cheque of `amount` paid from the bank on that day.
    LedgerTransaction* cheque(const QDate& day, double amount, const QString& number) {
        // The entry balances: a cheque of 50 posts -50 to the bank and 50 to the expense account.
        JournalEntry* e = entry({{bank, -amount}, {expense, amount}});
        e->setDate(QDateTime(day, QTime(12, 0), Qt::UTC));
        // The bank leg is found by its account, so the order of the entry's transactions does not
        // matter. It carries the negative amount.
        LedgerTransaction* leg = nullptr;
        for (LedgerTransaction* t : e->transactions())
            if (t->account() == bank)
                leg = t;
        leg->setTransactionType(TransactionType::Cheque);
        leg->setChequeNumber(number);
        return leg;
    }

    Currency* dollars = nullptr;
    Ledger* books = nullptr;
    LedgerAccount* bank = nullptr;
    LedgerAccount* expense = nullptr;
    ChequeTemplate* chequeTemplate = nullptr;
    ReportOutlet* amountField = nullptr;
    ReportOutlet* wordsField = nullptr;
    ReportOutlet* numberField = nullptr;
    ReportOutlet* dateField = nullptr;
};

} // namespace wf::test

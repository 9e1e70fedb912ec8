#pragma once

#include "foundation/CalendarDateFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "translators/QIFNamedObjects.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace wf {

class Currency;
class InvestmentTransaction;
class JournalEntry;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;
class QIFFieldProblems;
class Translator;

// Makes the document's accounts, categories, securities and transactions from the fields of QIF records, as
// the grammar hands them over: one handler per field, each given the field's text. The records are filed
// through the translator's services (transfers, journal entries, expected balances, untitled names); a field
// that cannot be read is told to the problems and skipped.
class QIFRecordBuilder {
public:
    QIFRecordBuilder(Translator& translator, QIFFieldProblems& problems);
    ~QIFRecordBuilder();

    ManagedObject* currentObject() const { return m_currentObject; }
    // The word of the last header, "TYPE:BANK": the list it opens gives the type of an account its records make.
    void setListHeader(const QString& header) { m_listHeader = header; }
    int recordsRead() const { return m_recordsRead; }
    // Records skipped for having nothing to post: fields all empty, rejected or ignored; or only a date or a
    // cleared mark.
    int skippedEmptyRecords() const { return m_skippedEmptyRecords; }
    int skippedMarkedRecords() const { return m_skippedMarkedRecords; }

    // A record's object is made at its first field that holds something to keep, so a record of nothing but
    // empty, rejected or ignored fields, dates and flags makes nothing at all. Called before each field's
    // handler: a field that opens with text opens the record when it holds some.
    void beginField(const QString& token, bool opensWithText);
    // Records that began and never reached their end mark go.
    void discardUnfinishedRecords();

    // Handlers, one per grammar state named after it.
    void parseNextAccount(const QString&);
    void parseAccountName(const QString& token);
    void parseAccountDescription(const QString& token);
    // Fields read and not kept.
    void ignoreField(const QString&) {}
    void parseAccountBalance(const QString& token);
    void parseAccountEnd(const QString&);
    void parseAccountTypeBank(const QString&);
    void parseAccountTypeCash(const QString&);
    void parseAccountTypeCCard(const QString&);
    void parseAccountTypeCLine(const QString&);
    void parseAccountTypeInvst(const QString&);
    void parseAccountTypeOthA(const QString&);
    void parseAccountTypeOthL(const QString&);
    void parseNextCategory(const QString&);
    void parseCategoryName(const QString& token);
    void parseCategoryDescription(const QString& token);
    void parseCategoryIncome(const QString&);
    void parseCategoryExpense(const QString&);
    void parseCategoryTaxSchedule(const QString& token);
    void parseCategoryEnd(const QString&);
    void parseNextSecurity(const QString&);
    void parseSecurityName(const QString& token);
    void parseSecuritySymbol(const QString& token);
    void parseSecurityType(const QString& token);
    void parseSecurityEnd(const QString&);
    void parseNextTransaction(const QString&);
    void parseTransactionDate(const QString& token);
    void parseTransactionAmount(const QString& token);
    void parseTransactionClearedOn(const QString&);
    void parseTransactionClearedOff(const QString&);
    void parseTransactionNumber(const QString& token);
    void parseTransactionNumberATM(const QString&);
    void parseTransactionNumberDEP(const QString&);
    void parseTransactionNumberEFT(const QString&);
    void parseTransactionNumberPRINT(const QString&);
    void parseTransactionNumberTXFR(const QString&);
    void parseTransactionNumberWITHD(const QString&);
    void parseTransactionPayee(const QString& token);
    void parseTransactionMemo(const QString& token);
    void parseTransactionCategory(const QString& token);
    void parseTransactionSplitCategory(const QString& token);
    void parseTransactionSplitMemo(const QString& token);
    void parseTransactionSplitAmount(const QString& token);
    void parseTransactionEnd(const QString&);
    void parseInvestmentTransactionAction(const QString&);
    void parseInvestmentTransactionSecurity(const QString& token);
    void parseInvestmentTransactionPrice(const QString& token);
    void parseInvestmentTransactionQuantity(const QString& token);
    void parseInvestmentTransactionCommission(const QString& token);
    void parsePriceEntry(const QString&) {}
    void handleBadAccountTypeToken(const QString& token);
    void handleBadHeaderToken(const QString& token);
    void handleBadSecurityToken(const QString& token);
    void handleBadFieldToken(const QString& token);
    void handleStrayLineToken(const QString& token);

private:
    enum class PendingRecord { None, Account, Category, Transaction };
    void beginPendingRecord(PendingRecord record);
    void openPendingRecord();
    // The currency the pending record's object will have: its amounts are read in it.
    const Currency* currencyOfPendingRecord();
    // Whether the record ending had nothing in it (counted as skipped when it had fields); the record is closed
    // either way.
    bool closeEmptyRecord();
    // The record's entry is made with the date given when it is valid, else with now.
    void openTransactionRecord(const QDateTime& date = QDateTime());
    bool inTransactionRecord() const;
    // The leg a split line takes, with the account it names (none for an empty name).
    void addSplitLeg(const QString& token);
    LedgerTransaction* currentLeg() const;
    InvestmentTransaction* investmentForCurrentLeg();
    void setAccountType(FourCharCode type);
    void setLegType(FourCharCode type);
    void endAccountRecord(QIFNamedObjects::Kind kind);
    void setAmountAndBalance(const QString& token, void (InvestmentTransaction::*setter)(double));

    // The category a field names, or the account named between its brackets; a transfer to the last account
    // itself gives none, or "unassigned transactions" when self-references are reassigned.
    LedgerAccount* accountForCategoryToken(const QString& token);

    // Parses an amount in the current object's currency; an empty token is no amount and no error.
    std::optional<Decimal> amountForToken(const QString& token, QString* errorDescription);
    // A transaction's amount the books cannot keep as read (or no number at all) leaves its whole record out,
    // told once for the record; answers whether the amount is kept.
    bool keepsAmount(const QString& token, const QString& error, const std::optional<Decimal>& amount);
    // The left-out record's objects go, and nothing of it is filed.
    void dropLeftOutRecord();
    std::optional<QDateTime> dateForToken(const QString& token, QString* errorDescription);

    Translator& m_translator;
    QIFFieldProblems& m_problems;
    QString m_listHeader;
    int m_recordsRead = 0;
    bool m_reassignSelfRefs = false;
    QIFNamedObjects m_named;
    QVariantMap m_currentProperties;
    QSet<ManagedObject*> m_uninsertedObjects;
    ManagedObject* m_currentObject = nullptr;
    PendingRecord m_pendingRecord = PendingRecord::None;
    bool m_recordHasFields = false; // the record had a field line
    bool m_recordHasMark = false;   // a date or a cleared mark was read in it
    bool m_recordLeftOut = false;   // an amount of it cannot be kept
    QDateTime m_pendingDate;        // the date read before the record was made
    int m_pendingSplits = 0;        // split lines without an account read before the record was made
    int m_skippedEmptyRecords = 0;
    int m_skippedMarkedRecords = 0;
    JournalEntry* m_currentEntry = nullptr;
    bool m_currentCleared = false;
    LedgerAccount* m_lastAccount = nullptr;
    QList<LedgerTransaction*> m_splitEntries;
    // The record's other legs are its split lines as read: made for them, touched by no balancing.
    bool m_splitsAsRead = true;
    std::unique_ptr<CalendarDateFormatter> m_dateFormatter;
    // The date token last read, and its date: records in a row often share their day.
    QString m_lastDateToken;
    QDateTime m_lastDate;
    bool m_shouldNegateInvestmentQuantity = false;
    const void* m_formatterCurrency = nullptr; // the currency the money formatter is set up for
    PatternNumberFormatter m_quantityFormatter;
};

} // namespace wf

#pragma once

#include "foundation/CalendarDateFormatter.h"
#include "translators/KXFiniteStateMachine.h"
#include "translators/Translator.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace wf {

class InvestmentTransaction;
class JournalEntry;
class LedgerAccount;
class LedgerTransaction;
class Currency;
class ManagedObject;
class Security;

// Reads QIF files into the document it is given. There is no hand-written parser: the grammar resource
// ":/grammars/QIFReader.plist" drives a KXFiniteStateMachine whose states name this reader's tokenizers and
// handlers. The input is one string scanned by index; a record's end is a milestone, so one step reads about
// one record. Bad fields are reported (logged as warnings and kept, see badRecordMessages) and the read goes
// on; a grammar dead end or a step that consumes nothing fails the read naming the line.
class QIFReader : public Translator, public KXFiniteStateMachineDelegate {
public:
    static inline const QString GrammarPath = QStringLiteral(":/grammars/QIFReader.plist");
    static inline const QString ReassignsSelfReferencingTransactionsKey =
        QStringLiteral("QIFReader ReassignsSelfReferencingTransactions");
    static constexpr int KeptMessages = 100;

    QIFReader();
    ~QIFReader() override;

    QString className() const override { return QStringLiteral("QIFReader"); }
    // Once per reader: a second call raises "Illegal attempt to reset QIFReader".
    void setImportFiles(const QStringList& paths) override;
    Object* internaliseNext() override;

    const QString& inputString() const { return m_string; }
    void setInputString(const QString& text);
    uint32_t line() const { return m_line; }

    ManagedObject* currentObject() const { return m_currentObject; }
    LedgerAccount* lastAccount() const { return m_lastAccount; }
    bool allowsSelfReferencingTransactions() const { return m_reassignSelfRefs; }
    bool shouldNegateInvestmentQuantity() const { return m_shouldNegateInvestmentQuantity; }

    // Made when missing; only objects of this read are found.
    LedgerAccount* accountNamed(const QString& name);
    LedgerAccount* categoryNamed(const QString& name);
    Security* securityNamed(const QString& name);

    // Tokenizers: null at the end of the input.
    QString nextCharacterToken();
    QString nextLineToken();
    QString nextHeaderCharacterToken();
    QString nextEnumeratedValueToken();
    // A header's word, remembered: the list it opens gives the type of an account its records must make.
    QString nextHeaderWordToken();
    QString nextPriceEntryToken();
    QString nextCategoryToken() { return nextLineToken(); }
    QString reverseCharacterToken();

    static bool isLineEndingToken(const QString& token);
    static bool isTransferAccountToken(const QString& token);
    static bool isEndOfFileToken(const QString& token);
    static bool isWhitespaceToken(const QString& token);
    // The name between the brackets; a transfer to the last account itself gives none, or "unassigned
    // transactions" when self-references are reassigned.
    QString transferAccountForToken(const QString& token) const;

    // Parses an amount in the current object's currency; an empty token is no amount and no error.
    std::optional<Decimal> amountForToken(const QString& token, QString* errorDescription);

    // The reasons of bad fields, in order (the first KeptMessages, which alone are logged), and how many there
    // were in all.
    const QStringList& badRecordMessages() const { return m_messages; }
    int badRecordCount() const { return m_badRecordCount; }
    // Records skipped for having nothing to post: fields all empty, rejected or ignored; or only a date or a
    // cleared mark.
    int skippedEmptyRecords() const { return m_skippedEmptyRecords; }
    int skippedMarkedRecords() const { return m_skippedMarkedRecords; }
    QStringList importNotes() const override;

    // KXFiniteStateMachineDelegate. A state named "handler:qualifier" calls the handler "handler:", so states
    // with different ways out can share one handler.
    Tokenizer tokenizerNamed(const QString& name) override;
    Handler handlerNamed(const QString& name) override;
    static bool hasHandlerNamed(const QString& name);
    static bool hasTokenizerNamed(const QString& name);
    // The grammar resource as a dictionary.
    static QVariantMap grammar();

protected:
    void readDidTerminate(KXTimerTask& task) override;

private:
    using HandlerMethod = void (QIFReader::*)(const QString&);
    static const QHash<QString, HandlerMethod>& handlers();

    void handleBadToken(const QString& token, const QString& reason);
    void handleBadAmountToken(const QString& token, const QString& error);
    void handleBadDateToken(const QString& token, const QString& error);
    void failAtLine(const QString& what) const;
    int reportedLine() const { return int(m_tokenLine) + 1; }

    QString takeLine(bool keepLineEnd);
    int lineEndLength(qsizetype at) const;
    bool atEnd() const { return m_location >= uint32_t(m_string.size()); }

    // A record's object is made at its first field that holds something to keep, so a record of nothing but
    // empty, rejected or ignored fields, dates and flags makes nothing at all.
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
    LedgerAccount* newAccount(const QString& name, FourCharCode type);
    // The cache's account of that name, made with the type when missing; none for no name.
    LedgerAccount* cachedAccount(QHash<QString, LedgerAccount*>& cache, const QString& name, FourCharCode type);
    void endAccountRecord(QHash<QString, LedgerAccount*>& cache, bool isAccount);
    std::optional<QDateTime> dateForToken(const QString& token, QString* errorDescription);
    void setAmountAndBalance(const QString& token, void (InvestmentTransaction::*setter)(double));

    // Handlers (one per grammar state named after it).
    void parseNextAccount(const QString&);
    void parseAccountName(const QString& token);
    void parseAccountDescription(const QString& token);
    // Fields read and not kept.
    void ignoreField(const QString&) {}
    void parseAccountBalance(const QString& token);
    void parseAccountEnd(const QString&);
    void setAccountType(FourCharCode type);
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
    void setLegType(FourCharCode type);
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

    QString m_string;
    QString m_listHeader; // the word of the last header, "TYPE:BANK"
    int m_recordsRead = 0;
    uint32_t m_location = 0;
    uint32_t m_line = 0;      // line ends passed
    uint32_t m_tokenLine = 0; // line ends passed before the last token began
    bool m_hasInput = false;
    QString m_inputError;
    KXFiniteStateMachine m_parser;
    bool m_reassignSelfRefs = false;
    QHash<QString, LedgerAccount*> m_accounts;
    QHash<QString, LedgerAccount*> m_categories;
    QHash<QString, Security*> m_securities;
    QVariantMap m_currentProperties;
    QSet<ManagedObject*> m_uninsertedObjects;
    ManagedObject* m_currentObject = nullptr;
    PendingRecord m_pendingRecord = PendingRecord::None;
    bool m_recordHasFields = false; // the record had a field line
    bool m_recordHasMark = false;   // a date or a cleared mark was read in it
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
    QStringList m_messages;
    int m_badRecordCount = 0;
};

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"
#include "translators/KXFiniteStateMachine.h"
#include "translators/LeftOutRecords.h"
#include "translators/OFXConverter.h"
#include "translators/OFXTree.h"
#include "translators/Translator.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace wf {

class Currency;
class JournalEntry;
class LedgerAccount;
class LedgerAccountBalance;
class LedgerTransaction;
class ManagedObject;

// Reads one OFX or QFX statement into the import document. SGML files (OFX 1.x) go through the converter
// behind our lenient document type; XML is parsed into an OFXTree, which a KXFiniteStateMachine walks on the
// grammar "OFXReader", its handlers building accounts, legs, balances and currencies. Whatever stops a file
// from being read is kept as readError() and fails the read with status 2. The file is read, converted and
// parsed on a thread of its own as the read begins, which its first steps wait for a moment at a time, so the
// event loop keeps its turns however long the converter takes; the walk that makes the objects stays on the main
// thread.
class OFXReader : public Translator, private KXFiniteStateMachineDelegate {
public:
    static constexpr qint64 MaxFileBytes = qint64(64) * 1024 * 1024;
    // Whole digits an amount may have.
    static constexpr int MaxAmountDigits = LeftOutRecords::MaxWholeDigits;
    static constexpr int KeptMessages = 100;
    static inline const QString DefaultDateFormat = QStringLiteral("%Y%m%d%H%M%S");

    OFXReader();
    ~OFXReader() override;

    QString className() const override { return QStringLiteral("OFXReader"); }
    bool allowsMultipleFiles() const override { return false; }
    QString dateFormat() const override;

    void setDocument(AccountingDocument* document) override;
    // Starts reading, converting and parsing the last path, which the read's steps then wait for; refuses a
    // second file while the first is not read to its end.
    void setImportFiles(const QStringList& paths) override;
    Object* internaliseNext() override;

    // Why the file could not be read; empty when it could.
    const QString& readError() const { return m_readError; }
    // The warnings of values that could not be read, in order (the first KeptMessages), and how many in all.
    const QStringList& badRecordMessages() const { return m_messages; }
    int badRecordCount() const { return m_badRecordCount; }
    // The converter used for SGML files (tests point it elsewhere).
    OFXConverter& converter() { return m_converter; }
    // Seconds spent in the converter for the last file, once the read has its tree.
    double conversionSeconds() const { return m_conversionSeconds; }

    // What the file's thread makes of one file: its tree, or why it could not be read.
    struct Loaded {
        OFXTree tree;
        QString error;
        QString converterComplaint; // the converter's first complaint, when it had one
        double conversionSeconds = 0;
    };
    static Loaded load(const QString& path, const OFXConverter& converter);
    // XML for a file: the file's own bytes for OFX 2, converted SGML for OFX 1. Empty with loaded->error on
    // failure. Both run on the file's thread: they touch no reader.
    static QString ofxData(const QString& path, const OFXConverter& converter, Loaded* loaded);
    static QString xmlData(const QString& body, const OFXConverter& converter, Loaded* loaded);
    // The text the converter is given: our document type with this file's own names declared, then the body
    // with every "&" that begins no reference written as "&amp;".
    static QString sgmlDocumentForBody(const QString& body);
    static QString escapeRawAmpersands(const QString& body);

    const OFXTree& tree() const { return m_tree; }
    const KXFiniteStateMachine& parser() const { return *m_parser; }
    uint32_t numberOfElements() const { return m_numberOfElements; }
    uint32_t numberOfElementsProcessed() const { return m_processed; }

    // Tokenizers of the grammar.
    QString nextChildToken();
    QString elementTextToken();
    QString skipCurrentToken();
    QString tokenForNode(int32_t node) const;
    static QString stripSXWhitespaceFromToken(const QString& token);
    static QString completeDateString(const QString& text);
    // Sign, digits and one "." or "," as the decimal point; nothing else, and only what the books can keep
    // (LeftOutRecords::amountProblem). A refused amount's problem is given where asked for.
    static std::optional<Decimal> readAmount(const QString& text, QString* problem = nullptr);
    std::optional<QDateTime> readDate(const QString& text) const;

    // Scope stack.
    const QList<ManagedObject*>& scopedObjects() const { return m_scopedObjects; }
    void pushScopedObject(ManagedObject* object) { m_scopedObjects.append(object); }
    ManagedObject* popScopedObject();
    LedgerAccount* currentAccount() const { return m_currentAccount; }
    void setCurrentAccount(LedgerAccount* account) { m_currentAccount = account; }

    LedgerAccount* existingAccountForAccount(LedgerAccount* account);
    Currency* existingCurrencyForCode(const QString& code) const;

private:
    Tokenizer tokenizerNamed(const QString& name) override;
    Handler handlerNamed(const QString& name) override;

    ManagedObject* top() const { return m_scopedObjects.isEmpty() ? nullptr : m_scopedObjects.last(); }
    LedgerAccount* newAccount(FourCharCode type, bool makesCurrent);
    void endFromAccount();
    void endToAccount();
    void beginTransaction();
    void endTransaction();
    void beginBalance(const QString& name, bool hasName);
    void endLedgerBalance();
    void endBalance();
    void dropBalance(ManagedObject* balance);
    // The leg's transaction is left out, told with its field's word, the value and the problem.
    void markBadLeg(LedgerTransaction* leg, const QString& element, const QString& text, const QString& error,
                    const QString& field, const QString& problem);
    void noteBadValue(const QString& element, const QString& text, const QString& error);
    QString withConverterComplaint(const QString& reason) const;
    static QString withComplaint(const QString& reason, const QString& complaint);
    Currency* currencyForAggregate();
    void endCurrency(bool original);
    void setLeaf(const QString& element, const QString& text);
    // The current object a leaf element needs; an element anywhere else fails the read.
    LedgerAccount* accountFor(const QString& element) const;
    LedgerTransaction* legFor(const QString& element) const;
    LedgerAccountBalance* balanceFor(const QString& element) const;
    void setBalanceAmount(const QString& element, const QString& text);
    void beginCurrency();
    void resetWalk();
    // Starts the file's thread on the read's first step, then takes its tree once it is there (waiting a
    // moment for it); false while it is not.
    bool takeLoaded();
    void startLoading();

    std::unique_ptr<KXFiniteStateMachine> m_parser;
    OFXConverter m_converter;
    OFXTree m_tree;
    struct Loading;
    std::shared_ptr<Loading> m_loading; // the file's thread, until its tree is taken
    int32_t m_cursor = OFXTree::None;
    bool m_descend = true;
    uint32_t m_numberOfElements = 0;
    uint32_t m_processed = 0;
    uint32_t m_stepsAfterWalk = 0;
    QString m_readError;
    QString m_converterComplaint; // the converter's first complaint, when it had one
    QStringList m_messages;
    int m_badRecordCount = 0;
    QHash<LedgerTransaction*, QStringList> m_badLegs; // the first bad field's word, value and problem
    bool m_badBalance = false;
    double m_conversionSeconds = 0;

    QList<ManagedObject*> m_scopedObjects;
    QHash<QString, LedgerAccount*> m_existingAccounts;
    QHash<QString, Currency*> m_existingCurrencies;
    LedgerAccount* m_currentAccount = nullptr;
    QHash<LedgerTransaction*, JournalEntry*> m_pendingEntries;
    std::optional<Decimal> m_currencyRate;
    std::optional<Decimal> m_balanceAmount;
    // The amount of the transaction being read, to every place the file gave.
    std::optional<Decimal> m_readAmount;
    std::optional<QDateTime> m_userDate;
    QString m_currencyCode;
    QString m_dateFormat;
};

} // namespace wf

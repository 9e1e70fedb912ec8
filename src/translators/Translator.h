#pragma once

#include "document/AccountingDocument.h"
#include "foundation/MoneyFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/HeapGrowth.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectId.h"
#include "translators/LeftOutRecords.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

class JournalEntry;
class KXTimerTask;
class LedgerAccount;
class LedgerTransaction;
class Object;
class ObjectContext;

// The base of every file reader and writer, made by the factory from a format code and an operation. It
// holds the document read into or written from, the files, the formatters, the progress and the task the
// work runs in; keeps per-class settings in the user defaults ("<class name> <key>"); and posts
// TranslatorDidUpdateNotification once per slice and TranslatorDidFinishNotification at the end. Main
// thread only; always held by a shared_ptr, since a running task keeps its translator alive.
class Translator : public std::enable_shared_from_this<Translator> {
public:
    enum Operation : int { Read = 0, Write = 1 };

    static constexpr FourCharCode OFX = fourCC(".OFX");
    static constexpr FourCharCode QIF = fourCC(".QIF");
    static constexpr FourCharCode CSV = fourCC(".CSV");
    static constexpr FourCharCode TXT = fourCC(".TXT");

    static inline const QString DidUpdateNotification = QStringLiteral("TranslatorDidUpdateNotification");
    static inline const QString DidFinishNotification = QStringLiteral("TranslatorDidFinishNotification");
    static inline const QString StartTimeKey = QStringLiteral("startTime");
    static inline const QString ProgressRangeKey = QStringLiteral("progressRange"); // QVariantList {location, length}
    static inline const QString CaptionKey = QStringLiteral("caption");
    static inline const QString SubcaptionKey = QStringLiteral("subcaption");
    static inline const QString StatusKey = QStringLiteral("status");
    static inline const QString ReasonKey = QStringLiteral("reason");
    static inline const QString DefaultCurrencyFormat = QStringLiteral("_#,##0.00");

    struct Range {
        uint32_t location = 0;
        uint32_t length = 0;
        bool operator==(const Range&) const = default;
    };

    using Maker = std::function<std::shared_ptr<Translator>()>;
    // The factory's table, one row per format and operation (0 read, anything else write), filled by
    // registerTranslators(); a later row replaces an earlier one. Rows of known formats that no class fills
    // answer no translator with a warning.
    static void registerClass(FourCharCode format, int operation, Maker maker);
    // Raises "Invalid format %i" for a code no TranslatorFormat has.
    static std::shared_ptr<Translator> make(FourCharCode format, int operation);

    virtual ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // The concrete class's name, which prefixes its settings.
    virtual QString className() const { return QStringLiteral("Translator"); }

    AccountingDocument* document() const { return m_document; }
    virtual void setDocument(AccountingDocument* document) {
        m_document = document;
        m_readAmounts.clear();
        endRecordReads();
    }
    // A read whose caller holds an undo step around it (to take the read back whole) records its changes into
    // that step, resumed for each slice of the read; every other read records nothing. The step is asked for at
    // each slice, so one that has gone meanwhile is never touched.
    void setUndoStep(std::function<UndoManager::Step*()> step) { m_undoStep = std::move(step); }
    QString& externalRepresentation() { return m_externalRepresentation; }
    void setExternalRepresentation(const QString& text) { m_externalRepresentation = text; }
    void resetExternalRepresentation() { m_externalRepresentation.clear(); }

    FourCharCode fileFormat() const { return m_fileFormat; }
    int operation() const { return m_operation; }
    void setOperation(int operation) { m_operation = operation; }
    bool isReading() const { return m_operation == Read; }

    const QStringList& importFiles() const { return m_files; }
    virtual void setImportFiles(const QStringList& paths) { m_files = paths; }
    QString exportFile() const { return m_files.isEmpty() ? QString() : m_files.last(); }
    void setExportFile(const QString& path) { m_files = QStringList{path}; }
    // The extensions of its format's files.
    QStringList fileTypes() const;
    virtual bool allowsMultipleFiles() const { return true; }

    Range progressRange() const { return m_progressRange; }
    void setProgressRange(Range range) { m_progressRange = range; }
    bool completed() const { return m_completed; }
    void setCompleted(bool completed) { m_completed = completed; }

    PatternNumberFormatter& chequeNumberFormatter() { return m_chequeNumberFormatter; }
    MoneyFormatter& currencyFormatter() { return m_currencyFormatter; }

    // Settings, under the class name and the Import or Export key of the operation.
    QString userDefaultsNameForKey(const QString& key) const;
    virtual QString dateFormat() const;
    void setDateFormat(const QString& format);
    bool localizesCurrencyFormat() const;
    void setLocalizesCurrencyFormat(bool localizes);
    QString currencyFormat() const;
    QString lastImportDirectory() const;
    void setLastImportDirectory(const QString& path);
    QString lastExportDirectory() const;
    void setLastExportDirectory(const QString& path);

    // Four decimal digits in a row.
    static bool dateStringIncludesCentury(const QString& text);
    // dateFormat, with its first "%y" made "%Y" when the sample carries a century.
    QString dateFormatStringWithSampleDate(const QString& sample) const;
    // "untitled1", "untitled2", ... counted apart for accounts and currencies.
    QString nextUntitledNameForObject(const Object* object);
    // Whether the name is one the readers or the import make up for an object the file left unnamed
    // ("untitled2", "untitled account", "untitled"): such a name never replaces one the user gave.
    static bool isUntitledName(const QString& name);
    virtual QString captionForObject(const Object* object) const;
    virtual QString subcaptionForObject(const Object* object) const { return {}; }

    // Setting a task aborts a running one first.
    const std::shared_ptr<KXTimerTask>& timerTask() const { return m_timerTask; }
    void setTimerTask(std::shared_ptr<KXTimerTask> task);
    // Stops a running task with status 3; anything else is left alone.
    void abort();

    // Reading: runs internaliseNext while the progress location is below its length.
    void internaliseInBackground(bool background);
    // One unit of the read; answers the object read (for the caption).
    virtual Object* internaliseNext() { return nullptr; }
    // What the user should hear of a finished read beyond what it made (records it skipped and why), one
    // sentence a line; by default the records a reader left out.
    virtual QStringList importNotes() const { return m_leftOutRecords.notes(); }

    // Files one read leg (already in its account) as a journal entry of the general journal, the siblings
    // being the other legs read with it, each in its account and in no entry. A transfer whose far side was
    // read before takes the place of the placeholder leg that side left, so it ends up as one entry.
    // A reader that held the legs in an entry of its own (the leg first, then the siblings, in order) passes it
    // as holding: where a new entry would be made, that one is filed instead, saving an entry made and deleted
    // per transaction. Answers whether holding was filed; if not, it is left empty for the caller to delete.
    // siblingsAsRead: the siblings in holding were made for this and hold nothing but an account, an amount and
    // a memo, so that where each stands for an account of its own they can be the split's lines themselves,
    // with the values lines made afresh would get, instead of lines made while they are deleted.
    bool addJournalEntryForTransaction(LedgerTransaction* leg, const QDateTime& date, const QString& explanation,
                                       const QList<LedgerTransaction*>& siblings, JournalEntry* holding = nullptr,
                                       bool siblingsAsRead = false);
    // Gives a read leg the account of its other side, as setting its transfer account does: a lone plain leg
    // gets its balancing leg made and filled here, with the same values; any other goes through the balancing.
    void setTransferAccountOfLeg(LedgerTransaction* leg, LedgerAccount* account);
    // The transfer-linking table, keyed by the leg's account, the other account, the date and the leg's amount
    // rounded by the account's currency (else the home currency; with neither, nothing is kept or found).
    void addPlaceholder(LedgerTransaction* leg, LedgerAccount* account, const QDateTime& date,
                        LedgerAccount* accountTo);
    // The first leg registered under the key (with allowSplitEntry false, the first in an entry of at most
    // two legs), taken out of the table; null when none.
    LedgerTransaction* removePlaceholder(LedgerAccount* account, const QDateTime& date,
                                         const std::optional<Decimal>& amount, LedgerAccount* accountTo,
                                         bool allowSplitEntry);
    struct Consolidated {
        LedgerAccount* account = nullptr;
        Decimal amount;
        QString memo;                      // of the last leg of the account that has one
        std::optional<Decimal> readAmount; // when every leg summed was read with its amount
    };
    // Sibling legs summed by account, accounts in the order they first appear.
    QList<Consolidated> consolidateTransactions(const QList<LedgerTransaction*>& legs) const;
    // Whether each sibling is a plain leg alone in its account, and no placeholder waits for that account.
    bool canStandAsLines(const QList<LedgerTransaction*>& siblings) const;

    // Expected (statement) balances by account.
    const QHash<ObjectId, Decimal>& accountBalances() const { return m_accountBalances; }
    std::optional<Decimal> expectedBalanceForAccount(const LedgerAccount* account) const;
    // None changes nothing. The date the statement gives the balance for, when it gives one, is kept with it.
    void setExpectedBalance(const std::optional<Decimal>& balance, const LedgerAccount* account,
                            const QDateTime& asOf = QDateTime());
    // Invalid when the file gave the balance without a date.
    QDateTime expectedBalanceDateForAccount(const LedgerAccount* account) const;
    void removeExpectedBalanceForAccount(const LedgerAccount* account);
    // The amount a leg was read with, to all the places the file gave. The import document rounds its legs by
    // its own currency; a copy of the leg in the user's books takes this amount and rounds it by the currency of
    // its own account. None where the leg holds the amount as read (most do), or the reader kept none.
    std::optional<Decimal> readAmountOfLeg(const LedgerTransaction* leg) const;
    // Called once the leg holds its amount: only a figure it does not hold exactly is kept.
    void setReadAmount(const Decimal& amount, const LedgerTransaction* leg);
    // The one leg of an entry read without an amount of its own (a transfer's far side, a category the reader
    // balanced) is the other side of what the rest were read with.
    void completeReadAmounts(LedgerTransaction* leg, const QList<LedgerTransaction*>& siblings);
    // The record being filed is done with (filed or left out): the legs read in it are forgotten.
    void endRecordReads();
    // What the readers left out, and why.
    LeftOutRecords& leftOutRecords() { return m_leftOutRecords; }
    const LeftOutRecords& leftOutRecords() const { return m_leftOutRecords; }
    // Every leg without an account goes to one new "untitled account" of the general ledger.
    void fixOrphanedTransactions();

    // Writing: segments are the writer's own values; always in the background.
    void externaliseSegments(const QVariantList& segments);
    virtual uint32_t numberOfObjectsForSegment(const QVariant& segment);
    virtual QVariantList objectsForSegment(const QVariant& segment) { return {}; }
    virtual void willExternaliseObjects(const QVariantList& objects, const QVariant& segment) {}
    virtual void externaliseObject(const QVariant& object, const QVariant& segment) {}
    virtual void didExternaliseObjects(const QVariantList& objects, const QVariant& segment) {}
    virtual QString captionForValue(const QVariant& object) const;
    virtual QString subcaptionForValue(const QVariant& object) const;

    // What the last write did with the file: empty on success.
    const QString& writeError() const { return m_writeError; }

protected:
    Translator();
    // Called by the factory once the code and operation are stored, so settings of the right operation apply.
    virtual void configure(FourCharCode format, int operation);

    // The reader's own end of a read, before orphaned legs are repaired and the finish notification goes out.
    virtual void readDidTerminate(KXTimerTask& task) {}
    // Reading without undo registration (unless told to record): the read never becomes an undoable slice.
    void beginRead();
    void endRead();
    // For a read that knows about how much it will make: the heap is readied for it (see HeapGrowth).
    void prepareHeapForRead(std::size_t bytes) {
        if (m_readHeap)
            m_readHeap->prepare(bytes);
    }

    void postFinish(KXTimerTask& task);

private:
    bool internaliseStep(KXTimerTask& task, bool willYield);
    void internaliseDidTerminate(KXTimerTask& task);
    bool externaliseStep(KXTimerTask& task, bool willYield);
    void externaliseDidTerminate(KXTimerTask& task);
    QString settingKey(const QString& importKey, const QString& exportKey) const;

    QPointer<AccountingDocument> m_document;
    QString m_externalRepresentation;
    FourCharCode m_fileFormat = 0;
    int m_operation = Read;
    QStringList m_files;
    std::shared_ptr<KXTimerTask> m_timerTask;
    PatternNumberFormatter m_chequeNumberFormatter;
    MoneyFormatter m_currencyFormatter;
    struct PlaceholderKey {
        ObjectId account;
        ObjectId accountTo;
        qint64 date = 0;
        Decimal amount;
        bool operator==(const PlaceholderKey&) const = default;
        friend size_t qHash(const PlaceholderKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.account, k.accountTo, k.date, k.amount);
        }
    };
    std::optional<PlaceholderKey> placeholderKey(LedgerAccount* account, const QDateTime& date,
                                                 const std::optional<Decimal>& amount, LedgerAccount* accountTo) const;

    QHash<PlaceholderKey, QList<ObjectId>> m_placeholders; // legs in the order registered
    // Legs of income and expense accounts are kept aside without a key until a leg of such an account looks
    // for its far side (few files list a category's own legs); then every one gets its key, in order.
    // Small, as a book's worth of them is kept: the accounts by the index of their pair, the amount as the leg's
    // own, of which its decimal is made again when keyed.
    struct PendingPlaceholder {
        ObjectId leg;
        QDateTime date;
        double amount = 0;
        quint32 accounts = 0;
    };
    // In chunks that never move: a book's worth is gathered without being copied as it grows.
    std::vector<std::vector<PendingPlaceholder>> m_pendingPlaceholders;
    // Each pair of a pending leg's account and other account, once: few, as each is a category and an account.
    std::vector<std::pair<ObjectId, ObjectId>> m_pendingPairs;
    QHash<std::pair<ObjectId, ObjectId>, quint32> m_pendingPairIndex;
    quint32 pendingPairOf(LedgerAccount* account, LedgerAccount* accountTo);
    QSet<ObjectId> m_pendingAccounts;
    bool m_placeholdersKeyed = false;
    // The other accounts of every leg registered: a search toward any other account finds nothing.
    QSet<ObjectId> m_placeholderTargets;
    void keyPendingPlaceholders(ObjectContext* context);
    QHash<ObjectId, Decimal> m_accountBalances;
    QHash<ObjectId, QDateTime> m_accountBalanceDates;
    QHash<ObjectId, Decimal> m_readAmounts; // only the figures their legs do not hold
    // The legs of the record being filed that were read with an amount, and whether one of them holds another
    // figure: only then has the record's unread leg a figure of its own to be given.
    QVarLengthArray<const LedgerTransaction*, 8> m_recordReadLegs;
    bool m_recordReadDiffers = false;
    std::optional<Decimal> amountAsRead(const LedgerTransaction* leg) const;
    LeftOutRecords m_leftOutRecords;
    uint32_t m_nextAccountIndex = 1;
    uint32_t m_nextCurrencyIndex = 1;
    Range m_progressRange;
    bool m_completed = false;
    // Reading fills the books with no undo step; held across the read's turns.
    std::optional<UndoManager::Paused> m_readPause;
    // A read makes many small objects: the heap grows in large steps while it runs.
    std::optional<HeapGrowth> m_readHeap;
    std::function<UndoManager::Step*()> m_undoStep;
    QString m_writeError;
};

} // namespace wf

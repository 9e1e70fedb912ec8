#pragma once

#include "platform/core/Error.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wf {

class AccountingDocument;
class EntityDescription;
class LedgerAccount;
class ManagedObject;
class TimerQueue;

// The document's data errors, found and repaired in time slices. A search validates every object once as a save
// would, and finds what the model and stores call damage: unbalanced entries, legs without an account,
// relationships their inverse does not answer. Each finding is an Error naming its object; each has its
// recovery. One Repair is one undo step, and holds the document while it runs (a modal session: nothing else
// changes the books between its slices); its undo also reads the rows back as unrepaired. A row counts as
// repaired only when its objects, checked again, show no finding that is not listed: a recovery that fails,
// throws or leaves a finding is taken back, and the row says why. A revert of the document drops the list,
// which named the objects it replaced; a list shown, or being made, is made again from the reverted books.

class ErrorFinder : public QObject {
    Q_OBJECT

public:
    // Recovery status of a listed error.
    enum Status { Unrepaired = -1000, Repaired = 0, RecoveryFailed = -1, NoRecovery = -2 };
    // The finder's own findings, in the accounting validation domain.
    enum Code { UnbalancedEntry = 10010, LegWithoutAccount = 10011, InverseDisagrees = 10012 };
    static inline const QString RepairActionName = QStringLiteral("Repair Errors");

    struct Row {
        Error error;
        int status = Unrepaired;
        QString reason; // why a repair did not hold; empty otherwise
        QString done;   // what a repair that deleted the object did, in words; empty otherwise
    };

    explicit ErrorFinder(AccountingDocument& document, QObject* parent = nullptr);
    ~ErrorFinder() override;

    const QList<Row>& rows() const { return m_rows; }
    bool isSearching() const { return m_searching; }
    bool isRepairing() const { return m_repairing; }
    // Share of the running work done, 0 to 100.
    float progress() const;
    // Told after each slice and at the end of a search or repair.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    void setFinishHandler(std::function<void()> handler) { m_finished = std::move(handler); }

    // Starts a search from an empty list; a search or repair under way stops first.
    void find();
    // Tries each unrepaired error's recovery, as one undo step under a modal session.
    void repair();
    // The list made from a save's error: a fixable 1560 as its detailed errors, another fixable error as its
    // underlying error (or itself without one), anything else itself.
    void reloadWithError(const Error& error);
    // Listed with a new unrepaired status; a 1560 as each of its detailed errors.
    void addError(const Error& error);
    void clear();

    // The validation errors of the framework (Cocoa 1024-2047).
    static bool isFixable(const Error& error);
    // What a search lists for one object.
    static QList<Error> checkObject(ManagedObject* object);
    // The listed error's object, in the document's context; null when it names none.
    ManagedObject* validationObject(const Error& error) const;
    // "<entity title> <description>": the title from the strings table "AccountingDocument", else the class name.
    QString entityTitle(const Error& error) const;
    // The title, the transaction the error's object belongs to (date, payee and amount in its account's
    // currency) and the description.
    QString problemDescription(const Error& error) const;
    // The row's text: what its repair did when that deleted its object, else the problem.
    QString rowDescription(const Row& row) const;
    // "Repaired", or why the row is not: the reason its repair did not hold, or that it has none. Empty while
    // no repair was tried.
    static QString statusDescription(const Row& row);
    // The date, “payee” and amount (in its account's currency) of a leg, or of an entry's first leg in an
    // account; empty for other objects.
    static QString transactionDescription(ManagedObject* object);

    int unrepairedCount() const;
    // "No errors found", "1 error found" or "%i errors found", of the errors not repaired.
    QString statusCaption() const;
    bool canRepair() const { return !m_searching && !m_repairing && unrepairedCount() > 0; }

    // Every listed error with its domain, code, user info and status.
    QString reportText() const;
    // Written atomically in UTF-8; false with the reason on failure.
    bool saveReport(const QString& path, Error* error) const;
    static QString proposedReportName(const QDateTime& when);

private:
    void stop();
    void documentDidRevert();
    // A search fetches an entity's objects as one item, and orders and queues them as the next.
    void searchEntity(const QString& entityName);
    void queueFetched();
    void searchObject(const QVariant& object);
    void repairRow(int index);
    void searchDidEnd();
    void repairDidEnd();
    int recover(const Error& error);
    // A finding on the repaired object, or on the transaction it belongs to, that no other unrepaired row lists.
    std::optional<Error> findingLeftBy(int index) const;
    LedgerAccount* untitledAccount();
    // The title and transaction of the error's object, as the row text begins.
    QString subjectOf(const Error& error) const;
    // "<subject> deleted, as <the error's failure reason>".
    static QString deletionDescription(const QString& subject, const Error& error);
    void setStatuses(const QList<int>& statuses);
    // Undo shows the rows as they were on its side of the repair and registers the way back, for redo and the
    // undos after it.
    void registerStatuses(UndoManager* undo, const QList<int>& shown, const QList<int>& other);
    void notifyChanged();

    QPointer<AccountingDocument> m_document;
    QList<Row> m_rows;
    std::shared_ptr<TimerQueue> m_queue;
    // The objects of the entity fetched last, until they are queued.
    QList<ManagedObject*> m_fetched;
    const EntityDescription* m_fetchedEntity = nullptr;
    // Whether the search's slice has worked on an item yet.
    bool m_sliceBusy = false;
    bool m_searching = false;
    bool m_repairing = false;
    std::optional<UndoManager::Step> m_repairStep;
    std::optional<ModalSession> m_repairSession;
    QList<int> m_statusesBefore;
    LedgerAccount* m_untitled = nullptr;
    std::function<void()> m_changed;
    std::function<void()> m_finished;
    NotificationObservation m_reverted;
};

} // namespace wf

#pragma once

#include "platform/core/SliceTimer.h"
#include "platform/core/UndoManager.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace wf {

class LedgerAccount;
class LedgerTransaction;
class LedgerTransactionsViewController;
class ManagedObject;
class OutlineItem;
class TemplateTransaction;

// The register's memorized transactions: the suggestion while a name is typed, the fill of a leg from it, and
// the memorizing of committed legs, done after the edit's turn and never an undo step.
class Memorizer {
public:
    explicit Memorizer(LedgerTransactionsViewController& pane);
    ~Memorizer();
    Memorizer(const Memorizer&) = delete;
    Memorizer& operator=(const Memorizer&) = delete;

    // The memorized transaction suggested for the name being typed, if any.
    TemplateTransaction* suggestion() const { return m_suggestion; }
    void setSuggestion(TemplateTransaction* memorized) { m_suggestion = memorized; }
    // The first memorized transaction of the shown accounts (the edited one first) whose name begins with the
    // text; unnamed ones met on the way are deleted unless told not to.
    TemplateTransaction* memorizedForName(const QString& text, bool deleteUnnamed = true);
    // What the suggestion holds for a column.
    QVariant suggestedValue(const QString& identifier) const;
    // While a name is typed: the completed text, or nothing; deleting never completes.
    std::optional<QString> suggestCompletion(const QString& typed, bool deleting);
    // Fills the leg of a committed name cell from the standing suggestion; false when none stands.
    bool autoFill(OutlineItem& item, const QString& identifier);
    // The name cell was left.
    void nameDidEndEditing(OutlineItem* item, const QString& identifier);
    void acceptSuggestion(LedgerTransaction* leg);

    // An edit's undo step, for its scope: the legs it queues are memorized again when the step is undone or
    // redone, when it changed the books.
    class EditStep {
    public:
        EditStep(Memorizer& memorizer, const UndoManager::Step& step);
        ~EditStep();
        EditStep(const EditStep&) = delete;
        EditStep& operator=(const EditStep&) = delete;

    private:
        Memorizer& m_memorizer;
        const UndoManager::Step& m_step;
        int m_exceptions;
        QList<LedgerTransaction*> m_outer; // the legs of the step around it
    };

    bool autoupdates() const;
    // Memorizes the leg once the current turn ends.
    void memorizeLater(LedgerTransaction* leg);
    void memorizeNow(LedgerTransaction* leg);
    // The legs a load showed: each name not memorized yet in its account is memorized once, from its newest leg
    // (in the date range when one is given), in slices after the rows are shown. A memorized transaction that is
    // there already, edited by the user or not, stays as it is.
    void memorizeLoaded(const QList<ManagedObject*>& legs, std::optional<std::pair<QDateTime, QDateTime>> range);
    bool isMemorizing() const { return m_timer.isActive(); }
    // The books went away, or the window closes.
    void stop(bool forget);

    // Legs looked at, and legs memorized, in one turn of a loaded register's memorizing.
    static constexpr qsizetype LoadedWalkSlice = 4096;
    static constexpr qsizetype LoadedMemorizeSlice = 64;

private:
    using LoadSource = std::pair<QList<LedgerAccount*>, qsizetype>; // shown accounts, number of legs
    struct LoadedLegs {
        LoadSource source;
        QList<ManagedObject*> legs;
        std::optional<std::pair<QDateTime, QDateTime>> range;
        qsizetype next = 0;
        QHash<LedgerAccount*, QSet<QString>> memorized; // folded names memorized before the walk
        QHash<QPair<LedgerAccount*, QString>, std::pair<LedgerTransaction*, QDateTime>> newest;
        QList<LedgerTransaction*> chosen;
        bool walked = false;
    };
    // An undo or redo of the step that changed the leg memorizes it again, as the step leaves it.
    void followUndoOf(LedgerTransaction* leg);
    void timerFired();
    void walkLoaded();
    void memorizeChosen();
    void loadedDone();
    static QSet<QString> memorizedNames(LedgerAccount* account);
    void fill(ManagedObject* target, ManagedObject* source);
    static void balanceFilled(LedgerTransaction* leg);

    LedgerTransactionsViewController& m_pane;
    TemplateTransaction* m_suggestion = nullptr;
    QList<LedgerTransaction*> m_queue;
    std::unique_ptr<LoadedLegs> m_loaded;
    // The accounts and number of legs of the last load memorized: a reload of the same rows adds nothing.
    LoadSource m_lastLoaded;
    // Memorizing writes to the books: it waits while a modal session holds them (an import among them).
    SliceTimer m_timer;
    // Edit steps open, and the legs queued in the innermost.
    int m_editSteps = 0;
    QList<LedgerTransaction*> m_stepLegs;
    // Held weakly by the undo actions of followUndoOf, which may outlive the register.
    std::shared_ptr<Memorizer*> m_self = std::make_shared<Memorizer*>(this);
};

} // namespace wf

#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

namespace wf {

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

    bool autoupdates() const;
    // Memorizes the leg once the current turn ends.
    void memorizeLater(LedgerTransaction* leg);
    void memorizeNow(LedgerTransaction* leg);
    bool isMemorizing() const { return m_timer.isActive(); }
    // The books went away, or the window closes.
    void stop(bool forget);

private:
    void timerFired();
    void fill(ManagedObject* target, ManagedObject* source);

    LedgerTransactionsViewController& m_pane;
    TemplateTransaction* m_suggestion = nullptr;
    QList<LedgerTransaction*> m_queue;
    QTimer m_timer;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace wf

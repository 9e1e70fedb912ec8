#pragma once

#include "uikit/EnumerationList.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace wf {

class Currency;
class Formatter;
class TimerQueue;

// A column of the currencies table as its cells read as text: through the column's enumeration titles or
// formatter, from the value the cell draws.
struct CurrencyCellText {
    QString identifier;
    std::shared_ptr<const Formatter> formatter;
    std::optional<EnumerationList> enumeration;

    // The currency's cell as it is drawn; a check box or image has no text.
    QString textFor(const Currency* currency) const;
    // The value a cell of the column draws as text: none for the check box and the home mark.
    static QVariant displayValue(const Currency* currency, const QString& identifier);
};

// A search through the cell texts of the currencies in time slices. Only the latest search runs: starting or
// cancelling one drops the one under way. Each slice's end tells its progress as a caption; the end tells the
// currencies that matched.
class CurrencySearch : public QObject {
public:
    using Progress = std::function<void(const QString& caption)>;
    using Finished = std::function<void(const QSet<Currency*>& matches)>;

    CurrencySearch(Progress progress, Finished finished, QObject* parent = nullptr);
    ~CurrencySearch() override;

    // The columns as the search starts: a column hidden meanwhile is still looked through.
    void start(const QVariantList& currencies, const QList<CurrencyCellText>& columns, const QString& text);
    void cancel();
    bool isRunning() const { return !m_queue.expired(); }
    // A deleted currency leaves the matches.
    void forget(Currency* currency) { m_matches.remove(currency); }

private:
    void didProcess(TimerQueue& queue, const QVariant& object);
    void didSuspend(TimerQueue& queue);
    void didFinish(TimerQueue& queue);

    Progress m_progress;
    Finished m_finished;
    std::weak_ptr<TimerQueue> m_queue;
    QSet<Currency*> m_matches;
    QList<CurrencyCellText> m_columns;
    QString m_text;
};

} // namespace wf

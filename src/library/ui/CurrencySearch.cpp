/*
 * Finds the currencies whose drawn cell text matches a search text, a few at a time on a
 * TimerQueue. start() drops an earlier run, copies the columns and text and hands the currencies
 * to a new queue, whose callbacks collect matches, report progress and deliver the result. Each
 * callback acts on the search only if its queue is the current one, so a replaced queue can't add
 * to a newer search.
 */
#include "library/ui/CurrencySearch.h"

#include "foundation/Formatter.h"
#include "foundation/TimerQueue.h"
#include "library/CurrenciesTable.h"
#include "model/Currency.h"

namespace wf {

QVariant CurrencyCellText::displayValue(const Currency* currency, const QString& identifier) {
    // The check box and the home mark show no text.
    if (identifier == CurrenciesTable::HomeColumn || identifier == Currency::Key::enabled)
        return {};
    return CurrenciesTable::cellValue(currency, identifier);
}

QString CurrencyCellText::textFor(const Currency* currency) const {
    if (!currency || currency->isDeleted() || identifier.isEmpty())
        return {};
    // The cell as it is drawn: an enumeration's title, a formatted number, a check box or image without text.
    if (enumeration) {
        const QVariant code = CurrenciesTable::cellValue(currency, identifier);
        // A code without a title of its own is shown as the code's text.
        const QString title = enumeration->titleForValue(code.toInt());
        return title.isNull() ? code.toString() : title;
    }
    const QVariant value = displayValue(currency, identifier);
    // Strings and invalid values skip the formatter; an invalid one ends as empty text.
    if (formatter && value.isValid() && value.metaType() != QMetaType::fromType<QString>())
        return formatter->stringForObjectValue(value);
    return value.toString();
}

CurrencySearch::CurrencySearch(Progress progress, Finished finished, QObject* parent)
    : QObject(parent), m_progress(std::move(progress)), m_finished(std::move(finished)) {}

CurrencySearch::~CurrencySearch() { cancel(); }

void CurrencySearch::cancel() {
    if (auto running = m_queue.lock())
        running->invalidate();
    m_queue.reset();
    m_matches.clear();
}

void CurrencySearch::start(const QVariantList& currencies, const QList<CurrencyCellText>& columns,
                           const QString& text) {
    cancel();
    m_columns = columns;
    m_text = text;
    std::shared_ptr<TimerQueue> queue = TimerQueue::create(this);
    queue->setDidProcessObjectSelector(&CurrencySearch::didProcess);
    queue->setDidSuspendSelector(&CurrencySearch::didSuspend);
    queue->setDidFinishSelector(&CurrencySearch::didFinish);
    // The member is weak, so isRunning() turns false once the queue is gone. It is set before
    // processing begins because the callbacks compare themselves against it.
    m_queue = queue;
    queue->addObjects(currencies);
    queue->beginProcessingInBackground(true);
}

void CurrencySearch::didProcess(TimerQueue& queue, const QVariant& object) {
    if (m_queue.lock().get() != &queue)
        return;
    auto* currency = objectAs<Currency>(object);
    if (!currency)
        return;
    for (const CurrencyCellText& column : std::as_const(m_columns))
        if (CurrenciesTable::matchesSearch(column.textFor(currency), m_text)) {
            // One matching column is enough, so the remaining ones aren't read.
            m_matches.insert(currency);
            return;
        }
}

void CurrencySearch::didSuspend(TimerQueue& queue) {
    if (m_progress && m_queue.lock().get() == &queue)
        m_progress(CurrenciesTable::searchProgressCaption(queue.currentIndex(), queue.totalCount()));
}

void CurrencySearch::didFinish(TimerQueue& queue) {
    if (m_queue.lock().get() != &queue)
        return;
    // Matches and queue are let go before the callback, which may therefore start another search
    // without losing its state here.
    const QSet<Currency*> matches = std::exchange(m_matches, {});
    m_queue.reset();
    if (m_finished)
        m_finished(matches);
}

} // namespace wf

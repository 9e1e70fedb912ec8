#include "reports/ReportDates.h"

#include "model/KeyPathReader.h"
#include "model/Query.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportValues.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"

namespace wf::ReportDates {

namespace {

QDateTime localMidnight(const QDate& day) { return LocalInstants::dateTimeOf(day, QTime(0, 0)); }

QDate localDay(const QDateTime& date) { return date.toLocalTime().date(); }

class SuspendedUndo {
public:
    explicit SuspendedUndo(ManagedObject* object)
        : m_undo(object && object->managedObjectContext() ? object->managedObjectContext()->undoManager() : nullptr) {
        if (m_undo)
            m_undo->disableUndoRegistration();
    }
    ~SuspendedUndo() {
        if (m_undo)
            m_undo->enableUndoRegistration();
    }
    SuspendedUndo(const SuspendedUndo&) = delete;
    SuspendedUndo& operator=(const SuspendedUndo&) = delete;

private:
    UndoManager* m_undo;
};

} // namespace

QString dateKeyPathForEntityName(const QString& entity) {
    if (entity == QLatin1String("LedgerTransaction"))
        return QStringLiteral("journalEntry.date");
    if (entity == QLatin1String("InvestmentTransaction"))
        return QStringLiteral("transaction.journalEntry.date");
    if (entity == QLatin1String("CurrencyLotAllocation"))
        return QStringLiteral("sellTransaction.journalEntry.date");
    if (entity == QLatin1String("InvestmentLotAllocation"))
        return QStringLiteral("sellTransaction.transaction.journalEntry.date");
    return QStringLiteral("date");
}

std::optional<Predicate> predicateForDates(const Report& report, const QDateTime& start, const QDateTime& end,
                                           const QString& entity) {
    const QString keyPath = dateKeyPathForEntityName(entity);
    QList<Predicate> conditions;
    if (report.parameterForKey(QStringLiteral("startdate")) && start.isValid())
        conditions.append(
            Predicate::comparison(keyPath, PredicateOperator::GreaterThanOrEqualTo, localMidnight(localDay(start))));
    if (report.parameterForKey(QStringLiteral("enddate")) && end.isValid())
        conditions.append(
            Predicate::comparison(keyPath, PredicateOperator::LessThan, localMidnight(localDay(end).addDays(1))));
    if (conditions.isEmpty())
        return std::nullopt;
    return conditions.size() == 1 ? conditions.first() : Predicate::andPredicate(conditions);
}

void restrict(Report& report, const QDateTime& start, const QDateTime& end) {
    for (ReportSection* section : report.orderedSections())
        if (const Query* query = section->query())
            report.setRuntimePredicate(predicateForDates(report, start, end, query->fetchedEntityName()), query);
}

void restrictToParameters(Report& report) {
    auto date = [&](const char* name) {
        const ReportParameter* p = report.parameterForKey(QString::fromLatin1(name));
        return p ? p->objectValue().toDateTime() : QDateTime();
    };
    restrict(report, date("startdate"), date("enddate"));
}

std::optional<Range> defaultDateRange(Report& report) {
    std::optional<Range> range;
    for (ReportSection* section : report.orderedSections()) {
        const Query* query = section->query();
        if (!query)
            continue;
        const QString keyPath = dateKeyPathForEntityName(query->fetchedEntityName());
        QDateTime first, last;
        for (const QVariant& record : report.inputRecordsForQuery(query)) {
            const QDateTime date = KeyPathReader::valueForKeyPath(record, keyPath).toDateTime();
            if (!date.isValid())
                continue;
            if (!first.isValid() || date < first)
                first = date;
            if (!last.isValid() || date > last)
                last = date;
        }
        if (!first.isValid())
            continue;
        if (!range)
            range = Range(first, last);
        if (first < range->first)
            range->first = first;
        if (last > range->second)
            range->second = last;
    }
    return range;
}

bool setDateParameters(Report& report, const QDateTime& start, const QDateTime& end) {
    bool changed = false;
    auto set = [&](const char* name, const QDateTime& date) {
        ReportParameter* p = report.parameterForKey(QString::fromLatin1(name));
        if (!p)
            return;
        SuspendedUndo quiet(p);
        // The text is what the book keeps: one form that reads back in every locale.
        const QString text = date.isValid() ? ReportValues::dateText(localDay(date)) : QString();
        if (p->stringValue() != text) {
            p->setStringValue(text);
            changed = true;
        }
        p->setObjectValue(date.isValid() ? QVariant(date) : QVariant());
    };
    set("startdate", start);
    set("enddate", end);
    return changed;
}

} // namespace wf::ReportDates

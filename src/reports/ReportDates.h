#pragma once

#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

namespace wf {

class Report;

// The date range a report is focused on. Days are local: a range keeps whole local days, from midnight of the
// start day to midnight after the end day, excluded. Predicates are built in code, never from text.
namespace ReportDates {

using Range = std::pair<QDateTime, QDateTime>;

// "journalEntry.date" for ledger transactions and so on; "date" for any other entity.
QString dateKeyPathForEntityName(const QString& entity);
// The conditions on the entity's date for the parameters the template has ("startdate", "enddate") and the
// dates given (either may be invalid); none when no condition applies.
std::optional<Predicate> predicateForDates(const Report& report, const QDateTime& start, const QDateTime& end,
                                           const QString& entity);
// Every section's query gets the predicate built for its entity.
void restrict(Report& report, const QDateTime& start, const QDateTime& end);
// The range of the template's date parameters, applied as restrict does.
void restrictToParameters(Report& report);
// From the earliest first date to the latest last date of the records of every section; none without records.
std::optional<Range> defaultDateRange(Report& report);
// Writes the template's date parameters that exist, without undo registration: focusing is no Undo step. The
// days are kept as ReportValues::dateText writes them. True when a kept text changed: the book then holds an
// edit its file lacks.
bool setDateParameters(Report& report, const QDateTime& start, const QDateTime& end);

} // namespace ReportDates
} // namespace wf

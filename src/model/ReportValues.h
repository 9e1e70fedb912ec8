#pragma once

#include "platform/core/Decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace wf::ReportValues {

// The text's leading decimal integer (blanks skipped, optional sign), 0 when it does not begin with one;
// saturates at the 64-bit range.
qint64 leadingInteger(const QString& text);
// The leading decimal number of a text ("12.5abc" is 12.5), for ordering texts by number; 0 when none.
Decimal leadingNumber(const QString& text);
// The whole text read as a real number; 0 when it is no number or not finite.
double realValue(const QString& text);
// "true", "yes" or "1", in any case.
bool booleanValue(const QString& text);
// A day as written into a book: "2010-03-31", whatever the locale; empty for an invalid day.
QString dateText(const QDate& day);
// A date as written by dateText, or typed the way the user types dates (short date format, month names,
// "today"), at noon; nil when none.
QVariant dateValue(const QString& text);

// The number a value holds for totals: a Decimal as it is, other numbers through fromDouble, numeric text by
// its leading number; nullopt for anything else.
std::optional<Decimal> decimalValue(const QVariant& value);
// Whether a value is a money amount of the platform.
bool isMoney(const QVariant& value);

// Lengths read from data stay finite and within 0 to 10,000 points.
float clampedLength(double points);

} // namespace wf::ReportValues

#pragma once

#include <QString>

namespace wf {

// A count as the user reads it: the number grouped by the user's thousands separator ("1,000").
QString groupedCount(qint64 count);
// The count in the form of its noun: `one` for exactly one, else `many`; each holds "%1" for the number
// ("1 account", "0 accounts", "1,000 items").
QString countText(qint64 count, const QString& one, const QString& many);

} // namespace wf

#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace wf {

// The dates that stand for "no start" and "no end": 1 January 0001 and 1 January 4001, midnight UTC.
inline QDateTime distantPast() {
    static const QDateTime date(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

inline QDateTime distantFuture() {
    static const QDateTime date(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace wf

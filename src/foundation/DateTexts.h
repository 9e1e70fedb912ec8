#pragma once

#include "foundation/Formatter.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace wf {

// One date formatter's texts, each date's written once: rows and records share their days, and writing a local
// date converts it through the zone. The key is the date as it reads, not the instant, so equal instants in two
// zones read apart; dates in a named zone are written each time. Texts start again past a bound, which only a book
// of unforeseen dates reaches.
class DateTexts {
public:
    // The formatter's text of the value; only date-times are kept.
    QString text(const Formatter& formatter, const QVariant& value) {
        if (value.typeId() != QMetaType::QDateTime)
            return formatter.stringForObjectValue(value);
        const QDateTime& date = *static_cast<const QDateTime*>(value.constData());
        if (!date.isValid() || date.timeSpec() == Qt::TimeZone)
            return formatter.stringForObjectValue(value);
        const qint64 offset = date.timeSpec() == Qt::OffsetFromUTC ? date.offsetFromUtc() : 0;
        const Key key{date.date().toJulianDay(),
                      (offset << 34) | (qint64(date.time().msecsSinceStartOfDay()) << 4) | int(date.timeSpec())};
        if (const auto known = m_texts.constFind(key); known != m_texts.cend())
            return *known;
        if (m_texts.size() >= Most)
            m_texts.clear();
        return *m_texts.insert(key, formatter.stringForObjectValue(value));
    }

private:
    struct Key {
        qint64 day = 0;
        qint64 time = 0; // milliseconds of the day, time spec and offset
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, key.day, key.time); }
    };
    static constexpr qsizetype Most = 100000;
    QHash<Key, QString> m_texts;
};

} // namespace wf

#pragma once

#include "platform/core/LocalInstants.h"

#include <QByteArray>
#include <QDateTime>
#include <ctime>
#include <string>

namespace wf::test {

// Makes the process's local time that of a zone for its lifetime, then restores the previous one; the
// program's zone-offset cache is told each time, as the system would tell it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
        LocalInstants::zoneDidChange();
    }
    ~ScopedTimeZone() {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
        LocalInstants::zoneDidChange();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// A local date and time.
inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// A date and time as a test message shows it, "absent" when there is none.
inline std::string dateText(const QDateTime& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : "absent";
}

} // namespace wf::test

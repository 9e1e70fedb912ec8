#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

namespace wf {

class Formatter;

// The formatters a column definition may name, by class name ("NSDateFormatter" is the calendar-date
// formatter on the user's short date format, natural language allowed), each with the properties it takes.
class ColumnFormatterRegistry {
public:
    static bool isKnown(const QString& className);
    // A new formatter with the properties set; an unknown property or a value of the wrong kind is logged as a
    // warning and skipped. Null for an unknown class.
    static std::shared_ptr<Formatter> make(const QString& className, const QVariantMap& properties);
};

} // namespace wf

#pragma once

#include "platform/core/TypedStream.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace wf {

// The archived form of a transient value kept in a stored "…Data" companion: a typed-stream archive with the
// value as its single root. Stored data is read as hostile: only colours and plain or rich text may come out,
// within tight bounds.
class ArchivedCompanion {
public:
    enum class Kind {
        Colour,   // QColor
        RichText, // wf::AttributedText or QString
    };

    // No data for a nil value, an empty text or a value the archive cannot hold (logged as a warning).
    static QByteArray archive(const QVariant& value, const QString& whereForLog = {});
    // The value, or nil for empty data. Data that does not decode to a value of the kind gives nil and logs a
    // line "Warning: …" naming whereForLog.
    static QVariant unarchive(const QByteArray& data, Kind kind, const QString& whereForLog = {});
    static TypedStreamLimits limits();
};

} // namespace wf

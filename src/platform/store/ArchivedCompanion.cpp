/*
 * Converts a colour or text to typed-stream bytes and back, with empty bytes standing for nil in
 * both directions. Reading passes through three gates: the decoder with its limits, a check for
 * nil, and a check that the value suits the kind the caller expects. A failure is logged and
 * becomes nil, so callers needn't handle errors.
 */
#include "platform/store/ArchivedCompanion.h"

#include "platform/core/AttributedText.h"
#include "platform/core/Log.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"

#include <QColor>

namespace wf {

namespace {

// Rich text counts as empty by its characters alone, so attributes on an empty text are not kept.
bool isEmptyValue(const QVariant& value) {
    if (!value.isValid())
        return true;
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty();
    if (value.metaType() == QMetaType::fromType<AttributedText>())
        return value.value<AttributedText>().text.isEmpty();
    if (value.typeId() == QMetaType::QColor)
        return !value.value<QColor>().isValid();
    return false;
}

// Plain and rich text both pass as RichText, so a caller must be ready for either type.
bool fits(const QVariant& value, ArchivedCompanion::Kind kind) {
    if (kind == ArchivedCompanion::Kind::Colour)
        return value.typeId() == QMetaType::QColor;
    return value.typeId() == QMetaType::QString || value.metaType() == QMetaType::fromType<AttributedText>();
}

QString where(const QString& whereForLog) {
    return whereForLog.isEmpty() ? QStringLiteral("archived value") : whereForLog;
}

} // namespace

TypedStreamLimits ArchivedCompanion::limits() {
    // The reader gets these bounds on each unarchive call. A new kind of value or text attribute
    // needs its class listed here too.
    TypedStreamLimits limits;
    // Colours and text with their attribute dictionaries (fonts, colours, numbers, strings); nothing else.
    limits.allowedClasses = {
        QStringLiteral("NSColor"),
        QStringLiteral("NSString"),
        QStringLiteral("NSMutableString"),
        QStringLiteral("NSAttributedString"),
        QStringLiteral("NSMutableAttributedString"),
        QStringLiteral("NSDictionary"),
        QStringLiteral("NSMutableDictionary"),
        QStringLiteral("NSFont"),
        QStringLiteral("NSNumber"),
    };
    limits.maxDepth = 16;
    limits.maxCount = 100'000;
    limits.maxLength = 4 * 1024 * 1024;
    limits.maxExpandedValues = 200'000;
    return limits;
}

QByteArray ArchivedCompanion::archive(const QVariant& value, const QString& whereForLog) {
    // Tested before canArchive, so that clearing a value gives empty data without a warning.
    if (isEmptyValue(value))
        return {};
    if (!TypedStreamWriter::canArchive(value)) {
        log::warning(QStringLiteral("%1 cannot be archived: a value of type %2.")
                         .arg(where(whereForLog), QString::fromLatin1(value.typeName())));
        return {};
    }
    return TypedStreamWriter::archive(value);
}

QVariant ArchivedCompanion::unarchive(const QByteArray& data, Kind kind, const QString& whereForLog) {
    if (data.isEmpty())
        return {};
    Error error;
    const QVariant value = TypedStreamReader::unarchive(data, &error, limits());
    if (error) {
        log::warning(QStringLiteral("%1 could not be read: %2").arg(where(whereForLog), error.localizedDescription()));
        return {};
    }
    // An archive that decodes cleanly to nil is no error and is not logged; it has to leave before
    // fits(), which would reject it with a warning.
    if (!value.isValid())
        return {};
    if (!fits(value, kind)) {
        log::warning(QStringLiteral("%1 holds a value of the wrong kind (%2).")
                         .arg(where(whereForLog), QString::fromLatin1(value.typeName())));
        return {};
    }
    return value;
}

} // namespace wf

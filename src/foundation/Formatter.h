#pragma once

#include "platform/core/AttributedText.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace wf {

// Converts values to text and text to values for fields, columns and reports.
class Formatter {
public:
    virtual ~Formatter() = default;

    // The text shown for a value; a null string when the value is not one this formatter shows.
    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    virtual QString editingStringForObjectValue(const QVariant& value) const { return stringForObjectValue(value); }
    // Nullopt when the formatter has no attributed form of its own; callers then show the plain text
    // with their default attributes (keys as in AttributedText: "NSFont", "NSColor", ...).
    virtual std::optional<AttributedText> attributedStringForObjectValue(const QVariant& value,
                                                                         const QVariantMap& defaultAttributes) const {
        return std::nullopt;
    }

    // Reads text into *value (an invalid QVariant for no value) and answers whether it succeeded.
    // Never raises: empty text reads as no value and succeeds (unless the formatter reads it
    // itself), and an exception during reading becomes a failure described by its reason.
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const;

protected:
    // The reading proper; may raise. value and errorDescription are never null here.
    virtual bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const = 0;
    // Whether the empty text goes to readObjectValue instead of reading as no value.
    virtual bool readsEmptyText() const { return false; }
};

} // namespace wf

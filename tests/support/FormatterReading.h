#pragma once

#include "foundation/Formatter.h"

#include <QString>
#include <QVariant>

namespace wf::test {

// What a formatter made of a text.
struct Reading {
    bool ok = false;
    QVariant value;
    QString error;
};

// Reads the text through the formatter. The value starts as a text of its own, so a failed read
// shows whether the formatter cleared it; the error starts empty, so a failure shows it was given.
inline Reading read(const Formatter& formatter, const QString& text) {
    Reading r;
    r.value = QStringLiteral("untouched");
    r.ok = formatter.getObjectValue(&r.value, text, &r.error);
    return r;
}

} // namespace wf::test

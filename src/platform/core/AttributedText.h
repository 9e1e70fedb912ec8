#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace wf {

// Rich text as archives hold it: the plain text and runs of attributes that cover it in order.
// Attribute keys are the archive's names ("NSFont" as a QFont, "NSColor" as a QColor, others as decoded).
struct AttributedText {
    struct Run {
        qsizetype length = 0; // in UTF-16 code units, like QString
        QVariantMap attributes;
        bool operator==(const Run&) const = default;
    };

    QString text;
    QList<Run> runs; // lengths add up to text.size(); empty for text without attributes

    AttributedText() = default;
    explicit AttributedText(QString plain, QVariantMap attributes = {});

    // True when the runs cover the text exactly, each with a positive length.
    bool isValid() const;
    // The attributes in force at a position of the text (empty outside it).
    QVariantMap attributesAt(qsizetype position) const;

    bool operator==(const AttributedText&) const = default;
};

} // namespace wf

Q_DECLARE_METATYPE(wf::AttributedText)

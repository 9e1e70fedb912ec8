#pragma once

#include "model/ReportOutlet.h"

#include <QColor>

namespace wf {

// A text-field outlet: colours, border and text attributes of the field.
class ReportTextFieldOutlet : public ReportOutlet {
public:
    using ReportOutlet::ReportOutlet;
    static inline const QString EntityName = QStringLiteral("ReportTextFieldOutlet");

    // Invalid when none; archived into their "…Data" companions before each save.
    QColor backgroundColour() const { return primitive<QColor>(QStringLiteral("backgroundColour")); }
    void setBackgroundColour(const QColor& colour);
    QColor textColour() const { return primitive<QColor>(QStringLiteral("textColour")); }
    void setTextColour(const QColor& colour);
    // 0 none, 1 line, 2 bezel.
    unsigned borderType() const { return unsigned(intValue(QStringLiteral("borderType"))); }
    void setBorderType(unsigned type);
    bool drawsBackground() const { return primitive<bool>(QStringLiteral("drawsBackground")); }
    void setDrawsBackground(bool flag);
    bool editable() const { return primitive<bool>(QStringLiteral("editable")); }
    void setEditable(bool flag);
    bool rounded() const { return primitive<bool>(QStringLiteral("rounded")); }
    void setRounded(bool flag);
    bool selectable() const { return primitive<bool>(QStringLiteral("selectable")); }
    void setSelectable(bool flag);
    int underlineStyle() const { return intValue(QStringLiteral("underlineStyle")); }
    void setUnderlineStyle(int style);
    QString placeholderString() const { return primitive<QString>(QStringLiteral("placeholderString")); }
    void setPlaceholderString(const QString& text);
    // Applied as a whole number.
    float strokeWidth() const;
    void setStrokeWidth(float width);

    const EntityConventions& conventions() const override;
};

} // namespace wf

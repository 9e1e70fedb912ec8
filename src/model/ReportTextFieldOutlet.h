#pragma once

#include "model/ReportOutlet.h"

#include <QColor>

namespace wf {

// A text-field outlet: colours, border and text attributes of the field; the form editor's text field.
class ReportTextFieldOutlet : public ReportOutlet, public virtual FormTextField {
public:
    using ReportOutlet::ReportOutlet;
    static inline const QString EntityName = QStringLiteral("ReportTextFieldOutlet");

    // Invalid when none; archived into their "…Data" companions before each save.
    QColor backgroundColour() const override { return primitive<QColor>(QStringLiteral("backgroundColour")); }
    void setBackgroundColour(const QColor& colour) override;
    QColor textColour() const override { return primitive<QColor>(QStringLiteral("textColour")); }
    void setTextColour(const QColor& colour) override;
    // 0 none, 1 line, 2 bezel.
    unsigned borderType() const override { return unsigned(intValue(QStringLiteral("borderType"))); }
    void setBorderType(unsigned type) override;
    bool drawsBackground() const override { return primitive<bool>(QStringLiteral("drawsBackground")); }
    void setDrawsBackground(bool flag) override;
    bool editable() const override { return primitive<bool>(QStringLiteral("editable")); }
    void setEditable(bool flag) override;
    bool rounded() const override { return primitive<bool>(QStringLiteral("rounded")); }
    void setRounded(bool flag) override;
    bool selectable() const override { return primitive<bool>(QStringLiteral("selectable")); }
    void setSelectable(bool flag) override;
    int underlineStyle() const override { return intValue(QStringLiteral("underlineStyle")); }
    void setUnderlineStyle(int style) override;
    QString placeholderString() const override { return primitive<QString>(QStringLiteral("placeholderString")); }
    void setPlaceholderString(const QString& text) override;
    // Applied as a whole number.
    float strokeWidth() const override;
    void setStrokeWidth(float width) override;

    const EntityConventions& conventions() const override;
};

} // namespace wf

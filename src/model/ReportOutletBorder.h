/*
 * Describes how one edge of an outlet is drawn and spaced, with typed accessors over attributes
 * stored by key. Reading goes straight to the primitive or through length(), and writing goes
 * through the private setValue. A border points back to its outlet, which lists its borders in
 * document order.
 */
#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>

namespace wf {

// Declared only, since pointers are all this header needs; the source file includes the full
// class.
class ReportOutlet;

// The border of one edge of an outlet: line style, colour and thickness, padding and a background.
class ReportOutletBorder : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportOutletBorder");

    // 0 left, 1 top, 2 right, 3 bottom.
    int edge() const { return primitive<int>(QStringLiteral("edge")); }
    // Stores the number as given, without checking it against the four edges.
    void setEdge(int edge);
    // 'Sold', 'Dttd', 'Dshd', 'Dubl'.
    FourCharCode lineStyle() const { return primitive<FourCharCode>(QStringLiteral("lineStyle")); }
    void setLineStyle(FourCharCode style);
    QColor lineColour() const { return primitive<QColor>(QStringLiteral("lineColour")); }
    // An invalid colour clears the attribute.
    void setLineColour(const QColor& colour);
    QColor backgroundColour() const { return primitive<QColor>(QStringLiteral("backgroundColour")); }
    void setBackgroundColour(const QColor& colour);
    // Points, finite and within 0 to 10,000.
    float lineThickness() const { return length(QStringLiteral("lineThickness")); }
    // Values outside the range are clamped, not refused, so reading back can give another number
    // than was set.
    void setLineThickness(float points);
    float paddingThickness() const { return length(QStringLiteral("paddingThickness")); }
    void setPaddingThickness(float points);
    float marginThickness() const { return length(QStringLiteral("marginThickness")); }
    void setMarginThickness(float points);
    ReportOutlet* outlet() const;
    void setOutlet(ReportOutlet* outlet);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    // The common reader of the three thicknesses, which applies the range to whatever is stored.
    float length(const QString& key) const;
    // The one path by which the setters write; it wraps the change in notifications.
    void setValue(const QString& key, const QVariant& value);
};

} // namespace wf

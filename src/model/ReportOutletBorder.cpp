/*
 * Keeps the line, colours and spacing of one outlet edge as attributes of a managed object. Every
 * setter goes through setValue, so each change is announced before and after it is made.
 * Thicknesses are clamped when written and when read, and invalid colours are turned into nil. The
 * conventions supply the values for attributes that are nil and pair each colour with the
 * attribute that holds its archived data.
 */
#include "model/ReportOutletBorder.h"

#include "model/ReportCodes.h"
#include "model/ReportOutlet.h"
#include "model/ReportValues.h"

namespace wf {

void ReportOutletBorder::setValue(const QString& key, const QVariant& value) {
    willChangeValueForKey(key);
    setPrimitiveValueForKey(value, key);
    didChangeValueForKey(key);
}

// Stored numbers may not have come through the setters, so the range is enforced here as well.
float ReportOutletBorder::length(const QString& key) const {
    return ReportValues::clampedLength(primitive<double>(key));
}

void ReportOutletBorder::setEdge(int edge) { setValue(QStringLiteral("edge"), edge); }
void ReportOutletBorder::setLineStyle(FourCharCode style) { setValue(QStringLiteral("lineStyle"), qint32(style)); }
// An invalid QColor stands for no colour and is stored as nil, so no invalid colour object reaches
// the attribute.
void ReportOutletBorder::setLineColour(const QColor& colour) {
    setValue(QStringLiteral("lineColour"), colour.isValid() ? QVariant(colour) : QVariant());
}
void ReportOutletBorder::setBackgroundColour(const QColor& colour) {
    setValue(QStringLiteral("backgroundColour"), colour.isValid() ? QVariant(colour) : QVariant());
}
// Clamped first and then widened to double, which is the type length() reads; 12000 points are
// stored as 10000.
void ReportOutletBorder::setLineThickness(float points) {
    setValue(QStringLiteral("lineThickness"), double(ReportValues::clampedLength(points)));
}
void ReportOutletBorder::setPaddingThickness(float points) {
    setValue(QStringLiteral("paddingThickness"), double(ReportValues::clampedLength(points)));
}
void ReportOutletBorder::setMarginThickness(float points) {
    setValue(QStringLiteral("marginThickness"), double(ReportValues::clampedLength(points)));
}
ReportOutlet* ReportOutletBorder::outlet() const { return primitive<ReportOutlet*>(QStringLiteral("outlet")); }
void ReportOutletBorder::setOutlet(ReportOutlet* outlet) { setValue(QStringLiteral("outlet"), objectValue(outlet)); }

const KeyValueTable& ReportOutletBorder::staticKeyTable() {
    using B = ReportOutletBorder;
    // Both setters listed below announce their changes through setValue, hence the Manual mark.
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(QStringLiteral("edge"), &B::edge, &B::setEdge, M)
                                         .property(QStringLiteral("lineStyle"), &B::lineStyle, &B::setLineStyle, M);
    return table;
}

// Built once and shared by all borders. The nil default for lineStyle is the solid line and not 0,
// so a border without a stored style still has a usable code. The thicknesses fall back to 0.0 and
// the edge to 0, which is the left one.
const EntityConventions& ReportOutletBorder::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({QStringLiteral("edge"), QStringLiteral("lineStyle")})
            .companion(QStringLiteral("lineColour"), QStringLiteral("lineColourData"), ArchivedCompanion::Kind::Colour)
            .companion(QStringLiteral("backgroundColour"), QStringLiteral("backgroundColourData"),
                       ArchivedCompanion::Kind::Colour)
            .nilDefault(QStringLiteral("edge"), 0)
            .nilDefault(QStringLiteral("lineStyle"), qint64(ReportCode::SolidLine))
            .nilDefault(QStringLiteral("lineThickness"), 0.0)
            .nilDefault(QStringLiteral("marginThickness"), 0.0)
            .nilDefault(QStringLiteral("paddingThickness"), 0.0);
    return c;
}

} // namespace wf

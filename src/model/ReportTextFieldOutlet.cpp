/*
 * Adds the text field's colours, border, flags and stroke width to an outlet. The setters pass
 * through the inherited setValue() after bringing colours and the stroke width into a storable
 * form. conventions() extends the outlet's own rules with defaults for these keys and pairs each
 * colour with its archived data.
 */
#include "model/ReportTextFieldOutlet.h"

#include <cmath>

namespace wf {

// An invalid colour means none and is stored as an empty variant, which the getter gives back as
// an invalid QColor.
void ReportTextFieldOutlet::setBackgroundColour(const QColor& colour) {
    setValue(QStringLiteral("backgroundColour"), colour.isValid() ? QVariant(colour) : QVariant());
}
void ReportTextFieldOutlet::setTextColour(const QColor& colour) {
    setValue(QStringLiteral("textColour"), colour.isValid() ? QVariant(colour) : QVariant());
}
void ReportTextFieldOutlet::setBorderType(unsigned type) { setValue(QStringLiteral("borderType"), qint32(type)); }
void ReportTextFieldOutlet::setDrawsBackground(bool flag) { setValue(QStringLiteral("drawsBackground"), flag); }
void ReportTextFieldOutlet::setEditable(bool flag) { setValue(QStringLiteral("editable"), flag); }
void ReportTextFieldOutlet::setRounded(bool flag) { setValue(QStringLiteral("rounded"), flag); }
void ReportTextFieldOutlet::setSelectable(bool flag) { setValue(QStringLiteral("selectable"), flag); }
void ReportTextFieldOutlet::setUnderlineStyle(int style) { setValue(QStringLiteral("underlineStyle"), style); }
void ReportTextFieldOutlet::setPlaceholderString(const QString& text) {
    setValue(QStringLiteral("placeholderString"), text);
}
float ReportTextFieldOutlet::strokeWidth() const {
    const double w = primitive<double>(QStringLiteral("strokeWidth"));
    // The sign is kept, so -3 reads as -3. Values beyond 100 either way are dropped, not limited:
    // 150 reads as 0.
    return std::isfinite(w) && std::fabs(w) <= 100 ? float(w) : 0.0f;
}
void ReportTextFieldOutlet::setStrokeWidth(float width) {
    setValue(QStringLiteral("strokeWidth"), std::isfinite(width) ? double(width) : 0.0);
}

const EntityConventions& ReportTextFieldOutlet::conventions() const {
    // The lambda runs once, on the first call, because the rules take several statements to build.
    static const EntityConventions c = [] {
        EntityConventions c = outletConventions();
        const QStringList members = {QStringLiteral("borderType"), QStringLiteral("drawsBackground"),
                                     QStringLiteral("editable"),   QStringLiteral("rounded"),
                                     QStringLiteral("selectable"), QStringLiteral("underlineStyle")};
        c.cached(members);
        // One list serves caching and defaults, so the two cannot drift apart. The 0 stands for
        // false in the four flags.
        for (const QString& key : members)
            c.nilDefault(key, 0);
        c.nilDefault(QStringLiteral("strokeWidth"), 0.0);
        // Each colour key names the data key that holds its archived form; both names must match
        // the stored attributes.
        c.companion(QStringLiteral("backgroundColour"), QStringLiteral("backgroundColourData"),
                    ArchivedCompanion::Kind::Colour);
        c.companion(QStringLiteral("textColour"), QStringLiteral("textColourData"), ArchivedCompanion::Kind::Colour);
        return c;
    }();
    return c;
}

} // namespace wf

#pragma once

#include "foundation/Formatter.h"

#include <QColor>
#include <QHash>

namespace wf {

// Colours as CSS-style text: shows "rgb(255,0,0)" or "rgb(255,0,0,50%)"; reads "#ff0000",
// "#f00", "rgb(...)" lists, the sixteen basic colour names and "transparent" (no colour).
class ColourFormatter : public Formatter {
public:
    ColourFormatter();

    QString stringForObjectValue(const QVariant& value) const override;

    // "#rrggbb" or "#rgb" in any case; an invalid colour for anything else.
    static QColor colourFromHashString(const QString& text);
    // "rgb(r,g,b)" or "rgb(r,g,b,a)", each part a number or a percentage; an invalid colour when
    // there is no closing ")" or fewer than three parts. Components are held to 0...1.
    static QColor colourFromRGBString(const QString& text);

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    QHash<QString, QString> m_colourMap; // name → "#rrggbb"
};

} // namespace wf

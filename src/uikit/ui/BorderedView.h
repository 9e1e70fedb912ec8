#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/core/Object.h"

#include <QColor>
#include <QWidget>
#include <array>

namespace wf {

// A white area with its own border line on each edge (0 left, 1 top, 2 right, 3 bottom): colour, style ('Sold',
// 'Dttd', 'Dshd', 'Dubl'; anything else none), thickness, and a background colour and padding kept for
// whoever reads them. Each setter announces its key ("topBorderLineColour", ...) to key-value observers; an
// edge number outside 0 to 3 is ignored.
class BorderedView : public QWidget, public Object {
public:
    explicit BorderedView(QWidget* parent = nullptr) : QWidget(parent) {}

    QColor borderLineColourForEdge(int edge) const;
    QColor borderBackgroundColourForEdge(int edge) const;
    FourCharCode borderLineStyleForEdge(int edge) const;
    double borderLineThicknessForEdge(int edge) const;
    double borderPaddingForEdge(int edge) const;
    void setBorderLineColour(const QColor& colour, int edge);
    void setBorderBackgroundColour(const QColor& colour, int edge);
    void setBorderLineStyle(FourCharCode style, int edge);
    void setBorderLineThickness(double thickness, int edge);
    void setBorderPadding(double padding, int edge);

    // The key of an edge's property, e.g. ("LineColour", 1) gives "topBorderLineColour"; null for a bad edge.
    static QString keyForEdge(const char* property, int edge);

    QVariant valueForKey(const QString& key) const override;
    QString className() const override { return QStringLiteral("BorderedView"); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Border {
        QColor lineColour;
        QColor backgroundColour;
        FourCharCode lineStyle = 0;
        double lineThickness = 0;
        double padding = 0;
    };
    template <class T> void set(T Border::*field, const T& value, int edge, const char* property);

    std::array<Border, 4> m_borders;
};

} // namespace wf

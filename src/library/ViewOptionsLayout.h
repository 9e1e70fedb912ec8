#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace wf {

// The check boxes of a pane's View Options page, stacked from the bottom up as the item list reads from its end:
// "-" a separator line, " " a small gap, anything else a column's check box.
struct ViewOptionsLayout {
    struct Item {
        enum Kind { Separator, CheckBox } kind = CheckBox;
        QString identifier;
        QRectF frame; // y grows upwards from the bottom of the box
    };
    QList<Item> items; // in the list's order
    double height = 0;

    static ViewOptionsLayout layOut(const QStringList& entries, double width);
};

} // namespace wf

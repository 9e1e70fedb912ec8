#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>

class QGroupBox;
class QWidget;

namespace wf {

// The "Columns" box of a pane's View Options page: a check box per column listed, separators for "-" and small
// gaps for " ", stacked from the bottom up. Each box is named after its column's identifier.
class ViewOptionsColumnsBox {
public:
    using IsShown = std::function<bool(const QString& identifier)>;
    using Toggled = std::function<void(const QString& identifier, bool shown)>;

    static QGroupBox* make(const QStringList& items, const QHash<QString, QString>& titles, const IsShown& isShown,
                           const Toggled& toggled);
    // A page named objectName holding the box alone, sized to it.
    static QWidget* page(const QString& objectName, const QStringList& items, const QHash<QString, QString>& titles,
                         const IsShown& isShown, const Toggled& toggled);
    // Sets the boxes found in the page to the columns' state, telling no one.
    static void synchronise(QWidget* page, const IsShown& isShown);
};

// The columns of a list that a View Options page shows or hides, by identifier, over any view with
// isColumnHidden and setColumnHidden (a pointer or a QPointer to it); the shown ones are stored as a list of their
// identifiers.
struct OptionalColumns {
    QList<std::pair<QString, int>> columns; // identifier, column

    int column(const QString& identifier) const {
        for (const auto& [id, column] : columns)
            if (id == identifier)
                return column;
        return -1;
    }
    template <class ViewPointer> bool isShown(const ViewPointer& view, const QString& identifier) const {
        const int c = column(identifier);
        return c >= 0 && view && !view->isColumnHidden(c);
    }
    template <class ViewPointer> QStringList shown(const ViewPointer& view) const {
        QStringList visible;
        for (const auto& [id, column] : columns)
            if (!view->isColumnHidden(column))
                visible << id;
        return visible;
    }
    // A stored value that is not a list of identifiers changes nothing.
    template <class ViewPointer> void apply(const ViewPointer& view, const QVariant& stored) const {
        if (!view || !stored.canConvert<QStringList>() || stored.metaType() == QMetaType::fromType<QString>())
            return;
        const QStringList visible = stored.toStringList();
        for (const auto& [id, column] : columns)
            view->setColumnHidden(column, !visible.contains(id));
    }
};

} // namespace wf

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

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
    // Sets the boxes found in the page to the columns' state, telling no one.
    static void synchronise(QWidget* page, const IsShown& isShown);
};

} // namespace wf

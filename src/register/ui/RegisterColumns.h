#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
class QWidget;

namespace wf {

class LedgerOutlineView;
class LedgerTransactionsViewController;
class OutlineItemModel;

// The columns of the register's rows: made from the controller's table columns; the layout's widths shown
// through the header, which tells the rows, only the layout's own record of them left alone; the user's resizes
// and moves kept; contents measured over the rows in sight, and widened once a turn after those rows may have
// changed; the sort indicator, a column scrolled into sight, the date styles' widths in the view's font and the
// horizontal scroller. A click on a column's header is told to the owner before the rows sort by it.
class RegisterColumns : public QObject {
public:
    RegisterColumns(LedgerTransactionsViewController& controller, LedgerOutlineView& view, OutlineItemModel& model,
                    QWidget& pane, std::function<void()> willSort);

    // Follows the header, the rows and the scroller from now on; called once the pane's other followers of them
    // (the page breaks, the inspector) are made, which hear them first.
    void startFollowing();

    void setTableColumns(const QStringList& identifiers, const QString& outlineColumn);
    QStringList tableColumnIdentifiers() const;
    void setColumnWidths(const QMap<QString, double>& widths);
    double columnsAvailableWidth() const;
    double columnContentWidth(const QString& identifier) const;
    void setSortIndicator(const QString& identifier, bool ascending);
    void scrollColumnToVisible(const QString& identifier);
    void setColumnShown(const QString& identifier, bool shown);
    // A column narrower than its values in sight widens, a turn from now.
    void widenSoon();
    // A style is used only where its widest date fits whole; measured again when the font changes.
    void measureDates();
    void setAutohidesHorizontalScroller(bool autohides);
    void enableHorizontalScrollerIfNeeded();

private:
    void applyColumnWidths();
    void headerClicked(int section);

    LedgerTransactionsViewController& m_controller;
    LedgerOutlineView& m_view;
    OutlineItemModel& m_model;
    QWidget& m_pane;
    std::function<void()> m_willSort;
    // Once a turn after the rows in sight may have changed (a load, a sort, a search, balances worked out), a
    // column narrower than its values there widens: a cut amount hides its currency.
    QTimer* m_widening = nullptr;
    // The layout's widths are being shown: the header's resizes are not the user's.
    bool m_applyingWidths = false;
};

} // namespace wf

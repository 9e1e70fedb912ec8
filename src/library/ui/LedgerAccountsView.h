#pragma once

#include "foundation/MoneyValueFormatter.h"
#include "library/LedgerAccountsLayout.h"
#include "library/LedgerSummary.h"
#include "platform/core/PrintInfo.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPointer>
#include <QTreeView>
#include <functional>

namespace wf {

class LedgerAccountsView;

// One list of the summary as a model: the rows the summary serves for the class at the list's tag.
class LedgerAccountsModel : public QAbstractItemModel {
public:
    enum Column { NameColumn = 0, BalanceColumn = 1 };
    LedgerAccountsModel(LedgerSummary* summary, int tag, QObject* parent = nullptr);

    int tag() const { return m_tag; }
    LedgerSummary::Row row(const QModelIndex& index) const;
    void reset();
    // While the summary rebuilds its tree the list shows nothing, so no row points into the old tree.
    void setFrozen(bool frozen);
    void balancesChanged();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override {
        Q_UNUSED(parent);
        return 2;
    }
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // How a row's cells are drawn: fonts, colour and the balance text, signs inverted as its group reads.
    QFont font(const LedgerSummary::Row& row, int column) const;
    QString text(const LedgerSummary::Row& row, int column) const;

private:
    static quintptr encode(const LedgerSummary::Row& row);
    static LedgerSummary::Row decode(quintptr id);

    LedgerSummary* m_summary;
    int m_tag;
    bool m_frozen = false;
    MoneyValueFormatter m_formatter, m_invertedFormatter;
    mutable QHash<QString, QString> m_texts;
};

// A list of the summary: no scroll bars, as tall as its rows, rows never selected; account names act as links.
class LedgerAccountsOutlineView : public QTreeView {
    Q_OBJECT
public:
    static inline const QString DidSelectAccountNotification =
        QStringLiteral("LedgerAccountsOutlineViewDidSelectAccount");
    static constexpr int RowHeight = 16;

    explicit LedgerAccountsOutlineView(int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    LedgerAccountsModel* accountsModel() const;
    LedgerAccount* accountAtRow(const QModelIndex& index) const;
    // The link area of a row's name: its text's width in its font.
    QRect linkRect(const QModelIndex& index) const;
    // The rows' total height.
    int contentHeight() const;

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_tag;
};

// The accounts summary's page: title, subtitle (the date range), the three lists under boxed headings and the net
// worth between a single and a double rule. It prints itself page by page.
class LedgerAccountsView : public QWidget {
    Q_OBJECT
public:
    explicit LedgerAccountsView(LedgerSummary* summary, QWidget* parent = nullptr);

    // The seven tagged fields (1 title … 7 net worth) and the three lists (0 assets, 1 liabilities, 2 the rest).
    QLabel* field(int tag) const;
    LedgerAccountsOutlineView* outlineView(int tag) const { return m_lists[tag]; }

    void setSubtitle(const QString& subtitle);
    // Before the summary rebuilds its tree.
    void freezeOutlineViews();
    // The lists again, laid out now or at the next turn: the layout measures every cell, and changes come by
    // the thousand in one slice of an import.
    enum class Tiling { Now, NextTurn };
    void reloadOutlineViews(Tiling tiling = Tiling::Now);
    void reloadOutlineView(LedgerAccountsOutlineView* list);
    void reloadNetWorth();
    void refreshBalanceColumns();
    void tile();
    const LedgerAccountsLayout& layoutNow() const { return m_layout; }
    // How many times the view was laid out: each measures every cell.
    int layoutsDone() const { return m_layoutsDone; }

    const PrintInfo& printInfo() const { return m_printInfo; }
    void setPrintInfo(const PrintInfo& info) { m_printInfo = info; }
    QList<QRectF> pageRects() const;
    int pageCount() const { return int(pageRects().size()); }
    // Page n from 1; out of range: a warning and the empty rectangle.
    QRectF rectForPage(int page) const;
    // The proposal cut at the page's right and bottom; a zero side stays zero.
    QRectF pageRectForProposedRect(const QRectF& proposed) const;
    void drawPage(QPainter& painter, int page);
    // The whole page as printed, in the view's coordinates.
    void paintContent(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleTile();
    void drawDecorations(QPainter& painter);
    static quintptr openKey(const LedgerSummary::Row& row);

    LedgerSummary* m_summary;
    QLabel* m_fields[8] = {};
    LedgerAccountsOutlineView* m_lists[3] = {};
    LedgerAccountsLayout m_layout;
    PrintInfo m_printInfo;
    // The open rows of each list by their objects, which outlive the tree's rebuilds.
    QSet<quintptr> m_open[3];
    bool m_loadedOnce[3] = {};
    bool m_reloading = false;
    bool m_tileQueued = false;
    bool m_tiling = false;
    bool m_tilePending = false;
    int m_layoutsDone = 0;
};

} // namespace wf

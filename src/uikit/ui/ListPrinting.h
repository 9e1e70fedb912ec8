#pragma once

#include "platform/core/PrintInfo.h"
#include "uikit/ListGeometry.h"
#include "uikit/PageBreaks.h"
#include "uikit/PageGeometry.h"
#include "uikit/ui/PagesView.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <memory>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemView;
class QHeaderView;
class QTableView;
class QTreeView;

namespace wf {

// A printed cell: its text, or a picture when it has no text.
struct PrintableCell {
    QString text;
    std::optional<QFont> font; // none: the list's font
    QColor colour;             // invalid: black
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPixmap image;
};

// A list that draws its own cells gives their printed form here.
class PrintableCellSource {
public:
    virtual ~PrintableCellSource() = default;
    // Fills the cell and answers true, or answers false to print what the model's roles hold.
    virtual bool printableCell(const QModelIndex& index, PrintableCell* cell) = 0;
};

// The heading a pane puts at the top of every page: texts in a band of its own height.
struct PageHeading {
    struct Text {
        QRectF rect;
        QString text;
        QFont font;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    double height = 0;
    QList<Text> texts;
};
class PageHeadingSource {
public:
    virtual ~PageHeadingSource() = default;
    // The heading for a frame at the top of a page, or none; the same height every time.
    virtual std::optional<PageHeading> pageHeading(const QRectF& frame) = 0;
};

// Prints a tree or table view as pages: cut into page rectangles in the list's own coordinates, each page
// holding the cells' printed values under the column titles and an optional heading, with the page number
// in the footer. Cells come from the model's roles: a check state prints as "✓", nothing or "Mixed", an
// enumeration cell as its title, any other cell as its display text.
class ListPrinting {
public:
    explicit ListPrinting(QTreeView* view);
    explicit ListPrinting(QTableView* view);

    void setCellSource(PrintableCellSource* source) { m_cellSource = source; }
    void setHeadingSource(PageHeadingSource* source) { m_headingSource = source; }

    // The list's rows, columns and bounds as laid out on screen.
    ListGeometry listGeometry() const;
    // The list as page-break delegate: the page rectangle for a proposal.
    QRectF pageRectForProposedRect(const QRectF& proposed) const;
    PageBreaks::Delegate pageBreakDelegate() const;
    PageBreaks::Result pageRects(const PrintInfo& info) const;

    // A new pages view of the printed pages, margins included (print it with margins 0). A list whose rows
    // do not fit on a page gives no pages and says so when printed.
    std::unique_ptr<PagesView> paginatedView(const PrintInfo& info) const;
    // The printed value of a cell.
    PrintableCell printableCell(const QModelIndex& index) const;
    static QString footerText(int page);
    static QString pageTooSmallMessage();

private:
    QAbstractItemView* view() const { return m_view; }
    QHeaderView* header() const;
    QList<QModelIndex> visibleRows() const;
    PrintableCell printableCell(const QModelIndex& index, QAbstractItemDelegate* delegate) const;
    double headingHeight(const QRectF& frame) const;

    QPointer<QAbstractItemView> m_view;
    bool m_isTree;
    PrintableCellSource* m_cellSource = nullptr;
    PageHeadingSource* m_headingSource = nullptr;
};

} // namespace wf

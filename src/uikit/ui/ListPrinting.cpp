/*
 * Lays a live tree or table view out on paper. The view is measured into a ListGeometry,
 * PageBreaks cuts that into rectangles in list coordinates, and paginatedView draws each
 * rectangle's rows and columns on a page of its own. Rows go by their place in visibleRows, both
 * when measured and when drawn, so the view and its model must stay unchanged while pages are
 * made. The pages of one print share a style table, in which a cell names its style by number.
 */
#include "uikit/ui/ListPrinting.h"

#include "uikit/ui/EnumeratedTextFieldDelegate.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <array>
#include <unordered_map>

namespace wf {

namespace {

// The family printed text takes: the user's font.
QString userFontFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

// A font as printed: the user font's family at the size the text has on screen, so that printed text keeps
// its place in rows laid out in screen units (one unit a point).
QFont printedFont(const QFont& screenFont, bool bold = false) {
    QFont font(userFontFamily());
    // QFontInfo gives a size in pixels even for a font set in points, where QFont::pixelSize()
    // answers -1. The floor of 1 keeps setPixelSize from refusing a zero.
    font.setPixelSize(std::max(1, QFontInfo(screenFont).pixelSize()));
    font.setBold(bold || screenFont.bold());
    font.setItalic(screenFont.italic());
    return font;
}

// The styles of one print, each kept once.
class StyleTable {
public:
    // The plain style takes number 0, which styleFor and a full table rely on as the fallback.
    explicit StyleTable(const PageCellStyle& plain) : m_styles(std::make_shared<PageCellStyles>()) {
        m_styles->push_back(plain);
    }
    // Tries the style found last before searching from the start, which is quick for runs of like
    // cells. Styles are added at the end and none is removed, so a number once given keeps its
    // meaning.
    quint16 intern(const PageCellStyle& style) {
        if (m_last < m_styles->size() && (*m_styles)[m_last] == style)
            return quint16(m_last);
        for (size_t i = 0; i < m_styles->size(); ++i)
            if ((*m_styles)[i] == style)
                return quint16(m_last = i);
        if (m_styles->size() >= 0xffff)
            return 0; // more styles than a page could show; the plain one serves
        m_styles->push_back(style);
        return quint16(m_last = m_styles->size() - 1);
    }
    const std::shared_ptr<PageCellStyles>& styles() const { return m_styles; }

private:
    std::shared_ptr<PageCellStyles> m_styles;
    size_t m_last = 0;
};

PageCell makeCell(const QRectF& rect, QString text, quint16 style, Qt::Alignment alignment) {
    PageCell cell;
    cell.x = float(rect.x());
    cell.y = float(rect.y());
    cell.width = float(rect.width());
    cell.height = float(rect.height());
    cell.text = std::move(text);
    cell.style = style;
    cell.alignment = quint16(int(alignment));
    return cell;
}

} // namespace

// The constructor used settles m_isTree, and the static casts of m_view in the methods below
// depend on it alone.
ListPrinting::ListPrinting(QTreeView* view) : m_view(view), m_isTree(true) {}

ListPrinting::ListPrinting(QTableView* view) : m_view(view), m_isTree(false) {}

QHeaderView* ListPrinting::header() const {
    if (!m_view)
        return nullptr;
    return m_isTree ? static_cast<QTreeView*>(m_view.data())->header()
                    : static_cast<QTableView*>(m_view.data())->horizontalHeader();
}

// A tree gives its rows in the order shown, leaving out those under a collapsed parent; a table
// gives them in model order. The indexes are in column 0, which paginatedView counts on when it
// reuses them.
QList<QModelIndex> ListPrinting::visibleRows() const {
    QList<QModelIndex> rows;
    if (!m_view || !m_view->model())
        return rows;
    QAbstractItemModel* model = m_view->model();
    const QModelIndex root = m_view->rootIndex();
    if (m_isTree) {
        auto* tree = static_cast<QTreeView*>(m_view.data());
        int first = 0;
        const int count = model->rowCount(root);
        // indexBelow passes over hidden rows by itself but needs a shown row to start from.
        while (first < count && tree->isRowHidden(first, root))
            ++first;
        if (first >= count)
            return rows;
        rows.reserve(count);
        for (QModelIndex index = model->index(first, 0, root); index.isValid(); index = tree->indexBelow(index))
            rows.append(index);
    } else {
        auto* table = static_cast<QTableView*>(m_view.data());
        const int count = model->rowCount(root);
        rows.reserve(count);
        for (int row = 0; row < count; ++row)
            if (!table->isRowHidden(row))
                rows.append(model->index(row, 0, root));
    }
    return rows;
}

ListGeometry ListPrinting::listGeometry() const {
    ListGeometry g;
    QHeaderView* h = header();
    if (!m_view || !h || !m_view->model())
        return g;
    // Going by visual position keeps columns in the order the user dragged them to; the logical
    // index is stored for asking the model. Section positions ignore scrolling, so a list scrolled
    // sideways still prints from its left edge.
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical) || h->sectionSize(logical) <= 0)
            continue;
        g.columns.append({logical, double(h->sectionPosition(logical)), double(h->sectionSize(logical))});
    }
    const QList<QModelIndex> rows = visibleRows();
    g.rowCount = int(rows.size());
    if (!rows.isEmpty()) {
        if (m_isTree) {
            // One height serves all rows, taken from the first. The rectangle is empty when column
            // 0 is hidden, and the size hint then stands in.
            const int height = m_view->visualRect(rows.first()).height();
            g.rowHeight = height > 0 ? height : m_view->sizeHintForRow(0);
        } else {
            g.rowHeight = static_cast<QTableView*>(m_view.data())->rowHeight(rows.first().row());
        }
    }
    g.headerHeight = h->isVisible() ? h->height() : h->sizeHint().height();
    g.bounds = QSizeF(g.columnsRight(), g.rowsBottom());
    return g;
}

double ListPrinting::headingHeight(const QRectF& frame) const {
    if (!m_headingSource)
        return 0;
    const std::optional<PageHeading> heading = m_headingSource->pageHeading(frame);
    return heading ? std::max(0.0, heading->height) : 0;
}

QRectF ListPrinting::pageRectForProposedRect(const QRectF& proposed) const {
    return PageBreaks::listPageRect(listGeometry(), proposed, headingHeight(proposed));
}

PageBreaks::Delegate ListPrinting::pageBreakDelegate() const {
    // The geometry is read once per cutting, not once per page.
    auto list = std::make_shared<ListGeometry>(listGeometry());
    // The delegate holds the source as a bare pointer: the source must outlive it, and one set
    // afterwards does not reach it. The ListPrinting itself is not captured and may go before.
    PageHeadingSource* source = m_headingSource;
    return [list, source](const QRectF& proposed) {
        double heading = 0;
        if (source)
            if (const std::optional<PageHeading> h = source->pageHeading(proposed))
                heading = std::max(0.0, h->height);
        return PageBreaks::listPageRect(*list, proposed, heading);
    };
}

PageBreaks::Result ListPrinting::pageRects(const PrintInfo& info) const {
    const PageGeometry g = PageGeometry::fromPrintInfo(info);
    return PageBreaks::listPageRects(listGeometry(), g.printable, headingHeight(QRectF(QPointF(0, 0), g.printable)));
}

QString ListPrinting::footerText(int page) { return QStringLiteral("- %1 -").arg(page); }

QString ListPrinting::pageTooSmallMessage() {
    return QApplication::translate("ListPrinting", "The page is too small to print this list.");
}

// The view picks a delegate for the row first, then for the column, then its default;
// paginatedView repeats that order by hand.
PrintableCell ListPrinting::printableCell(const QModelIndex& index) const {
    return printableCell(index, m_view ? m_view->itemDelegateForIndex(index) : nullptr);
}

PrintableCell ListPrinting::printableCell(const QModelIndex& index, QAbstractItemDelegate* delegate) const {
    PrintableCell cell;
    if (m_cellSource && m_cellSource->printableCell(index, &cell))
        return cell;
    // Every role a printed cell reads, fetched in one call where the model can.
    std::array<QModelRoleData, 5> roles{QModelRoleData(Qt::CheckStateRole), QModelRoleData(Qt::DisplayRole),
                                        QModelRoleData(Qt::TextAlignmentRole), QModelRoleData(Qt::FontRole),
                                        QModelRoleData(Qt::ForegroundRole)};
    if (const QAbstractItemModel* model = index.model())
        model->multiData(index, roles);
    const QVariant& check = roles[0].data();
    // A valid check state hides any text of the same cell. An unchecked box yields empty text and
    // no picture, so paginatedView draws nothing for it.
    if (check.isValid()) {
        const auto state = Qt::CheckState(check.toInt());
        cell.text = state == Qt::Checked            ? QStringLiteral("\u2713")
                    : state == Qt::PartiallyChecked ? QApplication::translate("ListPrinting", "Mixed")
                                                    : QString();
        cell.alignment = Qt::AlignCenter;
        return cell;
    }
    const QVariant& value = roles[1].data();
    // An enumeration's title goes ahead of the raw value, even a string. Other values that are not
    // strings pass through the styled delegate as on screen: 12345 becomes 12,345 in a US English
    // locale, where toString() would give 12345.
    if (auto* enumerated = dynamic_cast<EnumeratedTextFieldDelegate*>(delegate))
        cell.text = enumerated->titleForIndex(index);
    else if (value.userType() == QMetaType::QString)
        cell.text = value.toString(); // text shows as it is
    else if (auto* styled = dynamic_cast<QStyledItemDelegate*>(delegate); styled && value.isValid())
        cell.text = styled->displayText(value, m_view->locale());
    else
        cell.text = value.toString();
    // Some models answer with Qt::Alignment and others with a plain number, so each is read in its
    // own way; no answer leaves the cell's left, vertically centred default.
    if (const QVariant& alignment = roles[2].data(); alignment.isValid())
        cell.alignment = alignment.metaType() == QMetaType::fromType<Qt::Alignment>()
                             ? alignment.value<Qt::Alignment>()
                             : Qt::Alignment(alignment.toInt());
    if (const QVariant& font = roles[3].data(); font.isValid())
        cell.font = font.value<QFont>();
    if (const QVariant& colour = roles[4].data(); colour.isValid())
        cell.colour = colour.canConvert<QBrush>() ? colour.value<QBrush>().color() : colour.value<QColor>();
    if (cell.text.isEmpty()) {
        const QVariant decoration = index.data(Qt::DecorationRole);
        // The view's icon size is invalid until someone sets it, and 16 then serves. An icon is
        // asked for as a square of that side, while a pixmap keeps its own size.
        const int side = m_view && m_view->iconSize().isValid() ? m_view->iconSize().height() : 16;
        if (decoration.userType() == QMetaType::QIcon)
            cell.image = decoration.value<QIcon>().pixmap(side, side);
        else if (decoration.userType() == QMetaType::QPixmap)
            cell.image = decoration.value<QPixmap>();
    }
    return cell;
}

std::unique_ptr<PagesView> ListPrinting::paginatedView(const PrintInfo& info) const {
    auto pages = std::make_unique<PagesView>();
    const PageGeometry g = PageGeometry::fromPrintInfo(info);
    const ListGeometry list = listGeometry();
    const double heading = headingHeight(QRectF(QPointF(0, 0), g.printable));
    const PageBreaks::Result breaks = PageBreaks::listPageRects(list, g.printable, heading);
    if (breaks.status == PageBreaks::Status::PageTooSmall)
        pages->setNoPagesMessage(pageTooSmallMessage());
    // Without a view or any page rectangles the scene keeps the paper's width but has no height.
    // The code below needs both.
    if (!m_view || breaks.rects.isEmpty()) {
        pages->setSceneRect(QRectF(0, 0, g.paperSize.width(), 0));
        return pages;
    }

    const QFont listFont = m_view->font();
    StyleTable styles(PageCellStyle{printedFont(listFont), Qt::black, {}});
    const quint16 footerStyle = styles.intern({[] {
                                                   QFont f(userFontFamily());
                                                   f.setPixelSize(10);
                                                   return f;
                                               }(),
                                               Qt::black,
                                               {}});
    // A cell with neither font nor colour takes the plain style without a search. One with only a
    // colour borrows the font of style 0, so it differs from plain cells in nothing else.
    auto styleFor = [&](const PrintableCell& cell) -> quint16 {
        if (!cell.font && !cell.colour.isValid())
            return 0;
        PageCellStyle style{cell.font ? printedFont(*cell.font) : (*styles.styles())[0].font,
                            cell.colour.isValid() ? cell.colour : QColor(Qt::black),
                            {}};
        return styles.intern(style);
    };

    // Column titles: bold user font at the header's size, aligned like the header.
    QHeaderView* h = header();
    const quint16 titleStyle = styles.intern({printedFont(h->font(), true), Qt::black, {}});
    struct Title {
        QString text;
        Qt::Alignment alignment;
    };
    // Keyed by the model's column number, as list.columns runs in visual order; read once because
    // the titles return on every page.
    std::unordered_map<int, Title> titles;
    QAbstractItemModel* model = m_view->model();
    for (const ListGeometry::Column& column : list.columns) {
        const QVariant align = model->headerData(column.index, Qt::Horizontal, Qt::TextAlignmentRole);
        titles[column.index] = {model->headerData(column.index, Qt::Horizontal, Qt::DisplayRole).toString(),
                                align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter};
    }

    // Must be the same rows that listGeometry counted, since rowsIn gives positions in this list.
    const QList<QModelIndex> rows = visibleRows();
    // Each column's delegate, looked up once rather than once a cell.
    QList<QAbstractItemDelegate*> columnDelegates;
    for (const ListGeometry::Column& column : list.columns) {
        QAbstractItemDelegate* delegate = m_view->itemDelegateForColumn(column.index);
        columnDelegates.append(delegate ? delegate : m_view->itemDelegate());
    }
    const double titleRow = ListGeometry::titleRowHeight(list.rowHeight);
    const double pitch = list.rowPitch();
    const int treeColumn = m_isTree ? static_cast<QTreeView*>(m_view.data())->treePosition() : -1;
    const int treeColumnLogical = treeColumn < 0 ? -1 : h->logicalIndex(std::max(0, treeColumn));
    const double indentation = m_isTree ? static_cast<QTreeView*>(m_view.data())->indentation() : 0;
    const QRectF listArea = g.listArea();
    const QRectF footerArea = g.footerArea();

    // Pages are numbered from 1 and stacked without gaps: on paper 842 high, page 3 starts at 2 *
    // 842 = 1684.
    for (int k = 1; k <= breaks.rects.size(); ++k) {
        const QRectF& r = breaks.rects[k - 1];
        auto* page = new PageView(QRectF(0, (k - 1) * g.paperSize.height(), g.paperSize.width(), g.paperSize.height()),
                                  g.pageBounds);
        auto* content = new FlippedView(listArea, page->contentView());
        auto* cellsView = new PageCellsView(listArea.size(), styles.styles(), content);
        std::vector<PageCell> cells;
        std::vector<PageImage> images;

        // This local hides the method of the same name. Its value has to equal the height the
        // pages were cut with, or the rows no longer fit the room reckoned for them.
        double headingHeight = 0;
        if (m_headingSource)
            if (const std::optional<PageHeading> pageHeading =
                    m_headingSource->pageHeading(QRectF(QPointF(0, 0), listArea.size()))) {
                headingHeight = std::max(0.0, pageHeading->height);
                for (const PageHeading::Text& text : pageHeading->texts)
                    cells.push_back(
                        makeCell(text.rect, text.text, styles.intern({text.font, Qt::black, {}}), text.alignment));
            }

        const auto [firstColumn, lastColumn] = list.columnsIn(r);
        const auto [firstRow, lastRow] = list.rowsIn(r);
        // The extra row is for the titles: 4 columns and 50 rows make room for 4 * 51 = 204 cells.
        cells.reserve(cells.size() + size_t(lastColumn - firstColumn) * size_t(lastRow - firstRow + 1));
        for (int c = firstColumn; c < lastColumn; ++c) {
            const ListGeometry::Column& column = list.columns[c];
            const Title& title = titles[column.index];
            // Taking off r.x() brings a column to its place on this page: where the rectangle
            // starts at 500, a column at 560 prints 60 from the left.
            cells.push_back(makeCell(QRectF(column.x - r.x(), headingHeight, column.width, list.headerHeight),
                                     title.text, titleStyle, title.alignment));
        }
        const double top = titleRow + headingHeight;
        // The bar covers top - 4 to top - 2 and so leaves 2 units free above the first row.
        cellsView->setBars({QRectF(0, top - 4, r.width(), 2)});

        for (int row = firstRow; row < lastRow; ++row) {
            const QModelIndex rowIndex = rows[row];
            QAbstractItemDelegate* rowDelegate = m_view->itemDelegateForRow(rowIndex.row());
            const QModelIndex parent = rowIndex.parent();
            // With a pitch of 18 and a rectangle starting at 720, row 40 lands at 720 - 720 + top,
            // right under the titles, and row 41 lands 18 lower.
            const double y = row * pitch - r.y() + top;
            // Counts the ancestors below the view's root, so a top row has depth 0 and its
            // grandchild 2.
            int depth = 0;
            if (m_isTree)
                for (QModelIndex p = parent; p.isValid() && p != m_view->rootIndex(); p = p.parent())
                    ++depth;
            for (int c = firstColumn; c < lastColumn; ++c) {
                const ListGeometry::Column& column = list.columns[c];
                QRectF frame(column.x - r.x(), y, column.width, list.rowHeight);
                // Only the left edge moves: at depth 2 with an indentation of 20 the cell starts
                // 40 further right and is 40 narrower.
                if (column.index == treeColumnLogical && depth > 0)
                    frame.adjust(depth * indentation, 0, 0, 0);
                const QModelIndex index =
                    column.index == 0 ? rowIndex : model->index(rowIndex.row(), column.index, parent);
                PrintableCell cell = printableCell(index, rowDelegate ? rowDelegate : columnDelegates[c]);
                if (cell.text.isEmpty()) {
                    if (!cell.image.isNull())
                        images.push_back({frame, cell.image, cell.alignment});
                    continue;
                }
                // Moving the text out does no harm, whichever argument is evaluated first:
                // styleFor reads only the font and colour.
                cells.push_back(makeCell(frame, std::move(cell.text), styleFor(cell), cell.alignment));
            }
        }
        cellsView->setCells(std::move(cells));
        cellsView->setImages(std::move(images));

        auto* footer = new FlippedView(footerArea, page->contentView());
        auto* footerCells = new PageCellsView(footerArea.size(), styles.styles(), footer);
        footerCells->setCells({makeCell(QRectF(0, 18, footerArea.width(), 18), footerText(k), footerStyle,
                                        Qt::AlignHCenter | Qt::AlignTop)});
        pages->addPage(page);
    }
    pages->setSceneRect(QRectF(0, 0, g.paperSize.width(), breaks.rects.size() * g.paperSize.height()));
    return pages;
}

} // namespace wf

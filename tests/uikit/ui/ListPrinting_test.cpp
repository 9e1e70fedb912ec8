#include "platform/core/Log.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/ListPrinting.h"
#include "uikit/ui/PageBreakView.h"
#include "uikit/ui/PagesView.h"

#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

using wf::test::failTest;

namespace {

// Rows exactly 17 points high, whatever the font.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 17);
    }
};

// A flat tree of rows "Row 1"... with a second column, columns 150 points wide.
struct RowList {
    QStandardItemModel model;
    QTreeView tree;
    explicit RowList(int rows, QList<int> widths = {150, 150}, bool ticks = false) {
        model.setColumnCount(int(widths.size()));
        QStringList titles{QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Cleared")};
        model.setHorizontalHeaderLabels(titles.mid(0, widths.size()));
        model.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            model.setItem(r, 0, new QStandardItem(QStringLiteral("Row %1").arg(r + 1)));
            if (widths.size() > 1)
                model.setItem(r, 1, new QStandardItem(QStringLiteral("Value %1").arg(r + 1)));
            if (widths.size() > 2 && ticks) {
                auto* item = new QStandardItem;
                item->setCheckable(true);
                item->setCheckState(r % 3 == 0 ? Qt::Checked : Qt::Unchecked);
                model.setItem(r, 2, item);
            }
        }
        tree.setItemDelegate(new FixedRowDelegate(&tree));
        tree.setUniformRowHeights(true);
        tree.setRootIsDecorated(false);
        tree.setModel(&model);
        tree.header()->setStretchLastSection(false);
        for (int c = 0; c < widths.size(); ++c)
            tree.header()->resizeSection(c, widths[c]);
        tree.resize(700, 400);
    }
};

// Where a text lies on a PDF page, in points from the top left; an empty rectangle when it is not there. The
// PDF reader breaks lines between glyphs placed one by one and drops blanks, so blanks between the characters
// are optional; a number must end where the text ends ("Row 1" is not in "Row 10").
QRectF textBox(QPdfDocument& pdf, int page, const QString& text) {
    QString pattern;
    for (QChar c : text)
        if (!c.isSpace())
            pattern += QRegularExpression::escape(QString(c)) + QStringLiteral("\\s*");
    pattern.chop(3);
    if (!text.isEmpty() && text.back().isDigit())
        pattern += QStringLiteral("(?!\\s*\\d)");
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(pdf.getAllText(page).text());
    if (!match.hasMatch())
        return {};
    return pdf.getSelectionAtIndex(page, int(match.capturedStart()), int(match.capturedLength())).boundingRectangle();
}

bool hasText(QPdfDocument& pdf, int page, const QString& text) { return !textBox(pdf, page, text).isEmpty(); }

// Every page, or the pages from first to last as the print panel's range.
PrintResult printToPdf(PagesView& pages, const QString& path, int first = 0, int last = 0) {
    ScriptedSheetPresenter presenter(failTest());
    if (first > 0)
        presenter.expectPrintPanel(path, first, last);
    else
        presenter.expectPrintPanel(path);
    PrintResult result;
    bool done = false;
    pages.print([&](const PrintResult& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(done);
    return result;
}

} // namespace

// 100,000 rows of 17 points on Letter with 90-point margins top and bottom: 612 points less 24 of titles and
// 32 of footer leave 556, which hold 32 rows; 3,125 pages, one across. Only the pages looked at are printed, each
// run a range chosen in the print panel.
TEST(ListPrinting, AHundredThousandRowsPrintWhereTheArithmeticPutsThem) {
#ifdef __SANITIZE_ADDRESS__
    const int rowCount = 10000; // the sanitizer build is ten times slower at making the pages
#else
    const int rowCount = 100000;
#endif
    RowList list(rowCount);
    ListPrinting printing(&list.tree);
    const PrintInfo info;
    std::unique_ptr<PagesView> pages = printing.paginatedView(info);
    const int rowsPerPage = (612 - 24 - 32) / 17;
    ASSERT_EQ(rowsPerPage, 32);
    const int expectedPages = (rowCount + rowsPerPage - 1) / rowsPerPage;
    ASSERT_EQ(pages->pageCount(), expectedPages);

    QTemporaryDir dir;
    const std::pair<int, int> ranges[] = {
        {1, 2}, {expectedPages / 2, expectedPages / 2}, {expectedPages, expectedPages}};
    for (const auto& [firstPage, lastPage] : ranges) {
        const QString path = dir.filePath(QStringLiteral("rows-%1.pdf").arg(firstPage));
        const PrintResult result = printToPdf(*pages, path, firstPage, lastPage);
        ASSERT_EQ(result.status, PrintResult::Printed) << result.reason.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), lastPage - firstPage + 1);
        EXPECT_EQ(pdf.pagePointSize(0), QSizeF(612, 792));
        for (int k = firstPage; k <= lastPage; ++k) {
            const int at = k - firstPage; // the page's place in this PDF
            const int first = (k - 1) * rowsPerPage + 1;
            const int last = std::min(rowCount, k * rowsPerPage);
            EXPECT_TRUE(hasText(pdf, at, QStringLiteral("- %1 -").arg(k))) << "footer of page " << k;
            EXPECT_TRUE(hasText(pdf, at, QStringLiteral("Name"))) << "titles on page " << k;
            for (int row : {first, last}) {
                const QRectF box = textBox(pdf, at, QStringLiteral("Row %1").arg(row));
                ASSERT_FALSE(box.isEmpty()) << "row " << row << " on page " << k;
                // The content area starts 90 points down; rows start below the 24-point titles.
                const double top = 90 + 24 + (row - first) * 17;
                EXPECT_GE(box.top(), top - 1) << "row " << row;
                EXPECT_LE(box.bottom(), top + 17 + 1) << "row " << row;
                EXPECT_NEAR(box.left(), 72, 4) << "row " << row;
            }
            EXPECT_FALSE(hasText(pdf, at, QStringLiteral("Row %1").arg(first - 1))) << "page " << k;
            EXPECT_FALSE(hasText(pdf, at, QStringLiteral("Row %1").arg(last + 1))) << "page " << k;
        }
    }
}

TEST(ListPrinting, WideListsPrintAcrossThenDownWithTicksAndTheFooter) {
    RowList list(40, {300, 300, 100}, true);
    ListPrinting printing(&list.tree);
    std::unique_ptr<PagesView> pages = printing.paginatedView(PrintInfo());
    ASSERT_EQ(pages->pageCount(), 4);
    QTemporaryDir dir;
    ASSERT_EQ(printToPdf(*pages, dir.filePath("wide.pdf")).status, PrintResult::Printed);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(dir.filePath("wide.pdf")), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 4);
    // Across: page 2 holds the columns right of page 1, for the same rows; then down.
    EXPECT_TRUE(hasText(pdf, 0, "Row 32") && !hasText(pdf, 0, "Value 1"));
    EXPECT_TRUE(hasText(pdf, 1, "Value 32") && hasText(pdf, 1, "Cleared") && !hasText(pdf, 1, "Row 1"));
    EXPECT_TRUE(hasText(pdf, 2, "Row 33") && hasText(pdf, 2, "- 3 -"));
    EXPECT_EQ(pdf.getAllText(1).text().count(QChar(0x2713)), 11) << "rows 1, 4, ... 31 are ticked";
    // The moved column starts at the page's left margin.
    EXPECT_NEAR(textBox(pdf, 1, "Value 1").left(), 72, 4);
}

TEST(ListPrinting, HeadingTitlesRuleAndRowsStackDownThePage) {
    struct Heading : PageHeadingSource {
        std::optional<PageHeading> pageHeading(const QRectF& frame) override {
            PageHeading h;
            h.height = 36;
            h.texts.append({QRectF(frame.x(), frame.y() + 12, frame.width(), 24), "Chequing", QFont(), {}});
            return h;
        }
    } heading;
    RowList list(3);
    ListPrinting printing(&list.tree);
    printing.setHeadingSource(&heading);
    std::unique_ptr<PagesView> pages = printing.paginatedView(PrintInfo());
    ASSERT_EQ(pages->pageCount(), 1);
    const QList<QGraphicsItem*> content = pages->pages()[0]->contentView()->childItems();
    ASSERT_EQ(content.size(), 2); // the list's area and the footer
    auto* cells = dynamic_cast<PageCellsView*>(content[0]->childItems().value(0));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(content[0]->pos(), QPointF(72, 90));
    ASSERT_EQ(cells->bars().size(), 1u);
    EXPECT_EQ(cells->bars()[0], QRectF(0, 56, 300, 2)) << "24 points of titles under 36 of heading";
    EXPECT_EQ(cells->cells()[0].text, "Chequing");
    EXPECT_EQ(cells->cells()[1].text, "Name");
    EXPECT_EQ(cells->cells()[1].rect().top(), 36);
    EXPECT_EQ(cells->cells()[3].text, "Row 1");
    EXPECT_EQ(cells->cells()[3].rect(), QRectF(0, 60, 150, 17));
    EXPECT_EQ(cells->cells()[5].rect().top(), 77);
}

// Check states, enumeration titles and a list's own cells, in a table view.
TEST(ListPrinting, CellsPrintAsTheyShow) {
    QStandardItemModel model(3, 3);
    const Qt::CheckState states[] = {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked};
    for (int r = 0; r < 3; ++r) {
        auto* check = new QStandardItem;
        check->setCheckable(true);
        check->setCheckState(states[r]);
        model.setItem(r, 0, check);
        model.setItem(r, 1, new QStandardItem);
        model.item(r, 1)->setData(r + 1, Qt::EditRole); // a code
        model.setItem(r, 2, new QStandardItem(QStringLiteral("drawn %1").arg(r)));
    }
    QTableView table;
    table.setModel(&model);
    auto* kinds = new EnumeratedTextFieldDelegate(&table);
    kinds->loadTitlesAndValues(*EnumerationList::fromDictionary(
        {{"titles", QStringList{"Deposit", "Cheque", "Transfer"}}, {"values", QVariantList{1, 2, 3}}}));
    table.setItemDelegateForColumn(1, kinds);
    struct OwnCells : PrintableCellSource {
        bool printableCell(const QModelIndex& index, PrintableCell* cell) override {
            if (index.column() != 2)
                return false;
            cell->text = QStringLiteral("own %1").arg(index.row());
            return true;
        }
    } own;
    ListPrinting printing(&table);
    printing.setCellSource(&own);
    EXPECT_EQ(printing.printableCell(model.index(0, 0)).text, QStringLiteral("\u2713"));
    EXPECT_EQ(printing.printableCell(model.index(1, 0)).text, "");
    EXPECT_EQ(printing.printableCell(model.index(2, 0)).text, "Mixed");
    EXPECT_EQ(printing.printableCell(model.index(1, 1)).text, "Cheque");
    EXPECT_EQ(printing.printableCell(model.index(2, 2)).text, "own 2");

    std::unique_ptr<PagesView> pages = printing.paginatedView(PrintInfo());
    ASSERT_EQ(pages->pageCount(), 1);
    auto* cells = dynamic_cast<PageCellsView*>(pages->pages()[0]->contentView()->childItems()[0]->childItems()[0]);
    ASSERT_NE(cells, nullptr);
    QStringList texts;
    for (const PageCell& cell : cells->cells())
        texts << cell.text;
    EXPECT_TRUE(texts.contains("Transfer") && texts.contains("own 0") && texts.contains(QStringLiteral("\u2713")))
        << texts.join(", ").toStdString();
    EXPECT_FALSE(texts.contains("drawn 0"));
}

// Columns narrower than their figures, as a register's are with the inspector shown: a printed figure keeps its
// start and sign and ends in "…", as on screen, and no title or figure runs into the next column or off the page.
TEST(ListPrinting, NarrowColumnsPrintTheirTextElidedNeverCut) {
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Deposit"), QStringLiteral("Withdrawal"), QStringLiteral("Payee")});
    const QString figures[2][2] = {{QStringLiteral("1,000.00"), QString()}, {QString(), QStringLiteral("-135.60")}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            auto* item = new QStandardItem(figures[r][c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            model.setItem(r, c, item);
        }
        model.setItem(r, 2, new QStandardItem(QStringLiteral("Payee %1").arg(r + 1)));
    }
    for (int c = 0; c < 2; ++c)
        model.setHeaderData(c, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    QTreeView tree;
    tree.setItemDelegate(new FixedRowDelegate(&tree));
    tree.setRootIsDecorated(false);
    tree.setModel(&model);
    tree.header()->setStretchLastSection(false);
    for (int c : {0, 1})
        tree.header()->resizeSection(c, 24);
    tree.header()->resizeSection(2, 150);
    tree.resize(400, 200);
    std::unique_ptr<PagesView> pages = ListPrinting(&tree).paginatedView(PrintInfo());
    ASSERT_EQ(pages->pageCount(), 1);

    // Drawn: the empty cells beside the figures stay blank, the figures' cells are not.
    QImage page(612, 792, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    pages->drawPage(painter, 1);
    painter.end();
    auto inked = [&](const QRectF& area) {
        const QRect r = area.toAlignedRect().intersected(page.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(page.pixel(x, y)) < 160)
                    return true;
        return false;
    };
    // Rows start 24 points of titles below the content's top (72, 90); columns at 72, 96 and 120.
    const QRectF deposit1(72, 114, 24, 17), withdrawal1(96, 114, 24, 17);
    const QRectF deposit2(72, 131, 24, 17), withdrawal2(96, 131, 24, 17);
    EXPECT_TRUE(inked(deposit1) && inked(withdrawal2));
    EXPECT_FALSE(inked(withdrawal1.adjusted(1, 0, 0, 0))) << "1,000.00 runs into the withdrawal column";
    EXPECT_FALSE(inked(deposit2.adjusted(0, 0, -1, 0))) << "-135.60 runs into the deposit column";
    EXPECT_FALSE(inked(QRectF(0, 90, 71, 60))) << "text runs off the page's content to the left";

    // Printed: the text is the start of each, ended by the ellipsis.
    QTemporaryDir dir;
    const QString path = dir.filePath("narrow.pdf");
    ASSERT_EQ(printToPdf(*pages, path).status, PrintResult::Printed);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    const QString text = pdf.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    for (const char* whole : {"1,000.00", "135.60", "Deposit", "Withdrawal"})
        EXPECT_FALSE(text.contains(QLatin1String(whole)))
            << whole << " does not fit its column: " << text.toStdString();
    for (const char* start : {"(?<![-\\d])1[,\\d]*\u2026", "-1[\\d.]*\u2026", "D\\w*\u2026", "W\\w*\u2026"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(start))))
            << start << " in " << text.toStdString();
    EXPECT_TRUE(text.contains("Payee1") && text.contains("Payee2")) << "what fits prints whole";

    // The fitting itself: whole when it fits, else a start that fits with the ellipsis.
    const QFontMetricsF metrics(QFont(QStringLiteral("Sans"), 10));
    EXPECT_EQ(PageCellsView::fittedText("1,000.00", 500, metrics), "1,000.00");
    const QString fitted = PageCellsView::fittedText("1,000.00", metrics.horizontalAdvance("1,000.00") * 0.6, metrics);
    EXPECT_TRUE(fitted.startsWith("1,") && fitted.endsWith(QChar(0x2026))) << fitted.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(fitted), metrics.horizontalAdvance("1,000.00") * 0.6);
}

TEST(ListPrinting, APageTooSmallForOneRowPrintsNothingAndSaysWhy) {
    RowList list(5);
    ListPrinting printing(&list.tree);
    PrintInfo info;
    // Margins are cut to leave 72 points; less 24 of titles and 32 of footer, 16 remain for 17-point rows.
    info.setPaperSize(QSizeF(612, 140));
    info.setMargins(QMarginsF(72, 350, 72, 350));
    EXPECT_EQ(printing.pageRects(info).status, PageBreaks::Status::PageTooSmall);
    std::unique_ptr<PagesView> pages = printing.paginatedView(info);
    EXPECT_EQ(pages->pageCount(), 0);

    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    presenter.expectAlert("The page is too small to print this list.", Alert::FirstButton);
    PrintResult result;
    pages->print([&](const PrintResult& r) { result = r; });
    EXPECT_EQ(result.status, PrintResult::Failed);
    EXPECT_EQ(presenter.pendingCount(), 0);
    PageBreakView tooSmall(&list.tree);
    tooSmall.recalculatePageRects(info, printing.pageBreakDelegate());
    EXPECT_TRUE(tooSmall.pageRects().isEmpty()) << "the overlay reads \"No Pages to Print\"";

    // A PDF that cannot be written is told with its reason, and nothing is left behind.
    RowList some(3);
    std::unique_ptr<PagesView> three = ListPrinting(&some.tree).paginatedView(PrintInfo());
    const QString unwritable = dir.filePath("missing/folder/list.pdf");
    presenter.expectPrintPanel(unwritable);
    presenter.expectAlert("The pages could not be printed.", Alert::FirstButton);
    three->print([&](const PrintResult& r) { result = r; });
    EXPECT_EQ(result.status, PrintResult::Failed);
    EXPECT_EQ(result.path, unwritable);
    EXPECT_FALSE(QFile::exists(unwritable));

    // Printed pages that go while the print panel is open (their pane gone with a revert or a closed window) print
    // nothing and say so: never blank pages reported as printed.
    std::unique_ptr<PagesView> going = ListPrinting(&some.tree).paginatedView(PrintInfo());
    const QString gone = dir.filePath("gone.pdf");
    presenter.expectPrintPanel(gone, [&] { going.reset(); });
    presenter.expectAlert("The pages could not be printed.", Alert::FirstButton);
    going->print([&](const PrintResult& r) { result = r; });
    EXPECT_EQ(result.status, PrintResult::Failed);
    EXPECT_EQ(result.pagesPrinted, 0);
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(presenter.pendingCount(), 0);

    // An empty list has no pages either; the overlay says so.
    RowList empty(0);
    EXPECT_EQ(ListPrinting(&empty.tree).paginatedView(PrintInfo())->pageCount(), 0);
    PageBreakView overlay(&empty.tree);
    overlay.recalculatePageRects(PrintInfo(), ListPrinting(&empty.tree).pageBreakDelegate());
    EXPECT_TRUE(overlay.pageRects().isEmpty());
}

TEST(PagesView, ZoomSpacingTilingAndPageRectangles) {
    PagesView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1300, 800);
    for (int i = 0; i < 3; ++i)
        view.addPage(new PageView(QRectF(0, 0, 612, 792)));
    view.tile();
    EXPECT_EQ(view.rectForPage(3), QRectF(20, 812, 612, 792));
    EXPECT_EQ(view.bounds(), QRectF(0, -20, 1284, 1644));
    view.setZoomFactor(0.5);
    EXPECT_EQ(view.frameSize(), QSizeF(642, 822));
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        view.setZoomFactor(bad);
        EXPECT_EQ(view.zoomFactor(), 0.5) << bad;
        EXPECT_EQ(view.frameSize(), QSizeF(642, 822));
    }
    EXPECT_EQ(view.transform().m11(), 0.5);

    // Printing takes the document's page settings with no margins, not centred.
    WindowController window;
    QObject document;
    PrintInfo a4;
    a4.setPaperSize(QSizeF(595, 842));
    document.setProperty("printInfo", QVariant::fromValue(a4));
    window.setDocument(&document);
    view.setParent(window.window());
    const PrintInfo printing = view.printInfo();
    EXPECT_EQ(printing.paperSize(), QSizeF(595, 842));
    EXPECT_EQ(printing.margins(), QMarginsF(0, 0, 0, 0));
    EXPECT_FALSE(printing.isHorizontallyCentered() || printing.isVerticallyCentered());
    view.setParent(nullptr);

    log::Capture log;
    EXPECT_EQ(view.rectForPage(0), QRectF());
    EXPECT_EQ(view.rectForPage(4), QRectF());
    EXPECT_TRUE(log.contains("Warning: rectForPage ignoring invalid page number (4)"));
    EXPECT_EQ(view.pageRange(), std::make_pair(1, 3));
}

// The desk shows its margin above the first page whatever the width: a page too wide for the view starts a row of
// its own one spacing lower, and the view scrolled to the top stays there as the pages wrap again.
TEST(PagesView, TheFirstPageKeepsTheMarginAboveItAsTheWidthChanges) {
    PagesView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(400, 300);
    view.show();
    for (int i = 0; i < 2; ++i)
        view.addPage(new PageView(QRectF(0, 0, 612, 792)));
    view.updateBounds();
    const QPoint margin(20, 20);
    EXPECT_EQ(view.mapFromScene(view.rectForPage(1).topLeft()), margin) << "narrow";
    for (int width : {1400, 400, 1400}) {
        view.resize(width, 300);
        view.tile();
        EXPECT_EQ(view.mapFromScene(view.rectForPage(1).topLeft()), margin) << width;
    }
}

// On screen a page is a white sheet with a black frame on the grey desk; printed, only its content.
TEST(PagesView, SheetAndFrameShowOnScreenOnly) {
    PagesView view;
    view.resize(400, 400);
    auto* page = new PageView(QRectF(0, 0, 200, 100));
    auto styles = std::make_shared<PageCellStyles>(PageCellStyles{{QFont(), Qt::black, {}}});
    auto* cells = new PageCellsView(QSizeF(200, 100), styles, page->contentView());
    cells->setBars({QRectF(10, 50, 100, 2)});
    view.addPage(page);
    view.tile();
    view.show();
    const QImage screen = view.viewport()->grab().toImage();
    const QPoint corner = view.mapFromScene(QPointF(20, 0)); // the page's top left
    EXPECT_EQ(screen.pixelColor(corner + QPoint(0, 0)), QColor(Qt::black));
    EXPECT_EQ(screen.pixelColor(corner + QPoint(50, 20)), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(5, 300), QColor(Qt::lightGray));

    QImage printed(200, 100, QImage::Format_ARGB32);
    printed.fill(Qt::transparent);
    QPainter painter(&printed);
    view.drawPage(painter, 1);
    painter.end();
    EXPECT_EQ(printed.pixelColor(0, 0).alpha(), 0) << "no frame";
    EXPECT_EQ(printed.pixelColor(50, 20).alpha(), 0) << "no sheet";
    EXPECT_EQ(printed.pixelColor(50, 50), QColor(Qt::black)) << "the content";
}

TEST(PageBreakView, FramesNumberedPagesOverTheListAndLetsTheMouseThrough) {
    RowList list(200);
    list.tree.show();
    PageBreakView overlay(&list.tree);
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay.parentWidget(), list.tree.viewport());
    EXPECT_EQ(overlay.size(), list.tree.viewport()->size());
    ListPrinting printing(&list.tree);
    overlay.recalculatePageRects(PrintInfo(), printing.pageBreakDelegate());
    ASSERT_EQ(overlay.pageRects().size(), 7); // 200 rows, 32 a page
    EXPECT_EQ(overlay.pageRects()[1], QRectF(0, 544, 300, 544));

    list.tree.verticalScrollBar()->setValue(list.tree.verticalScrollBar()->maximum());
    EXPECT_GT(overlay.boundsOrigin().y(), 0) << "the breaks move with the rows";

    const QFont font = PageBreakView::labelFont();
    EXPECT_EQ(PageBreakView::label(12, 60, font), "12");
    EXPECT_EQ(PageBreakView::label(12, 400, font), "Page 12");
}

/*
 * Shows the library's reports as a scrolling grid of clickable thumbnails under a heading.
 * loadView builds the scroll area and its white container, and a reload fills the container with
 * widgets sorted by template index. Tiling then places them for the visible width, and
 * updateBounds sizes the container from where they ended up, so it has to come after any move. A
 * resize of the viewport only tiles again. A click is passed as a command to the controller of the
 * window showing the pane.
 */
#include "reports/ui/ReportLibraryViewController.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/ReportTemplate.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/desktop/WindowController.h"
#include "reports/Report.h"
#include "reports/ReportLibraryLayout.h"
#include "reports/ui/ReportThumbnailView.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace wf {

namespace {

// Point size plus ascender plus descender, as the thumbnail measures a line.
double lineHeight(const QFont& font) {
    const QFontMetricsF m(font);
    // Qt gives the descent as a positive number, so it is subtracted: 13 pixels with an ascent of
    // 12 and a descent of 3 give 22.
    return font.pixelSize() + m.ascent() - m.descent();
}

// Serves both to measure a title and to show it in newThumbnailForReport; using different fonts
// for the two would make the wrap decision wrong.
QFont titleFont() {
    QFont f = QApplication::font();
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

QFont descriptionFont() {
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}

} // namespace

ReportLibraryViewController::ReportLibraryViewController(AccountingDocument* document)
    : AccountingLibraryViewController(document), m_thumbnailSize(ReportLibraryLayout::ThumbnailSize),
      m_spacing(ReportLibraryLayout::IntercellSpacing) {}

// Takes back the filter that loadView put on the viewport.
ReportLibraryViewController::~ReportLibraryViewController() {
    if (m_scrollView)
        m_scrollView->viewport()->removeEventFilter(this);
}

// The copy shares only the document; spacing, zoom and widgets are not carried over.
std::unique_ptr<AccountingLibraryViewController> ReportLibraryViewController::clone() const {
    return std::make_unique<ReportLibraryViewController>(document());
}

void ReportLibraryViewController::loadView() {
    m_scrollView = new QScrollArea;
    m_scrollView->setObjectName(QStringLiteral("reportLibraryScrollView"));
    // updateBounds sets the container's size, so the scroll area must not stretch it to the
    // viewport.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("reportLibraryView"));
    m_container->setAutoFillBackground(true);
    QPalette palette = m_container->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_container->setPalette(palette);
    m_scrollView->setWidget(m_container);
    // The viewport is watched rather than the container, because its width is the one the rows
    // wrap to.
    m_scrollView->viewport()->installEventFilter(this);
    setContentView(m_scrollView);
}

// contentView() is called for its effect, as the container exists only after loadView has run.
QWidget* ReportLibraryViewController::reportLibraryView() {
    contentView();
    return m_container;
}

bool ReportLibraryViewController::eventFilter(QObject* watched, QEvent* event) {
    // A new width of the scroll view re-wraps the rows without rebuilding the thumbnails.
    // Tiled once the scroll view has settled its scroll bars, which may resize the viewport again.
    if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize && !m_tilePending) {
        // Further resizes before the timer fires are ignored, so a burst of them costs one tiling.
        // The flag is cleared before the tiling starts, so a resize caused by the tiling itself
        // can schedule another.
        m_tilePending = true;
        QTimer::singleShot(0, this, [this] {
            m_tilePending = false;
            guarded([this] { tileReportThumbnails(); }, "ReportLibraryViewController::resize");
        });
    }
    return AccountingLibraryViewController::eventFilter(watched, event);
}

// The work is done at once, so neither the timeout nor the delegate is used and the answer is
// true.
bool ReportLibraryViewController::reloadWithTimeout(double, std::weak_ptr<PaneLoadDelegate>) {
    makeReportThumbnails();
    return true;
}

// Existing thumbnails are just moved; nothing is rebuilt.
void ReportLibraryViewController::setIntercellSpacing(const QSizeF& spacing) {
    m_spacing = spacing;
    tileReportThumbnails();
}

void ReportLibraryViewController::setZoomFactor(float factor) {
    // Written as a negated test so that NaN is refused along with infinity, zero and negative
    // values. The previous factor then stays.
    if (!(std::isfinite(factor) && factor > 0))
        return;
    m_zoomFactor = factor;
    updateBounds();
    if (m_container)
        m_container->update();
}

void ReportLibraryViewController::makeReportThumbnails() {
    QWidget* container = reportLibraryView();
    for (QObject* child : container->children())
        if (child->isWidgetType())
            delete child;
    m_thumbnails.clear();
    m_heading = new QLabel(localizedString(QStringLiteral("Reports and Graphs")), container);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont font = QApplication::font();
    font.setPixelSize(18);
    font.setBold(true);
    m_heading->setFont(font);
    m_heading->setAlignment(Qt::AlignCenter);
    // A first width only; tileReportThumbnails sets the final one at the end.
    m_heading->setGeometry(QRectF(ReportLibraryLayout::HeadingFrame).adjusted(0, 0, container->width(), 0).toRect());
    m_heading->show();

    QList<std::shared_ptr<Report>> all = reports(document()->accountingLibrary());
    // A report without a template counts as index 0, and the stable sort keeps equal ones in the
    // order they came. Indexes 2, none, 1, 0 come out as none, 0, 1, 2.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        const int ia = a->reportTemplate() ? a->reportTemplate()->sortedIndex() : 0;
        const int ib = b->reportTemplate() ? b->reportTemplate()->sortedIndex() : 0;
        return ia < ib;
    });
    for (const auto& report : all) {
        QWidget* thumbnail = newThumbnailForReport(report);
        // Giving a widget a new parent hides it in Qt, so show has to follow.
        thumbnail->setParent(container);
        thumbnail->show();
        m_thumbnails << thumbnail;
    }
    tileReportThumbnails();
}

// Returns a widget without a parent, which the caller must adopt. The picture and labels are its
// children and go with it.
QWidget* ReportLibraryViewController::newThumbnailForReport(const std::shared_ptr<Report>& report) {
    const QFont title = titleFont(), description = descriptionFont();
    const QString titleText = report->title();
    // A title wider than the thumbnail both changes the layout and turns on word wrap: at a width
    // of 120, a title of 150 wraps and one of 110 does not.
    const bool tooWide = QFontMetricsF(title).horizontalAdvance(titleText) > m_thumbnailSize.width();
    const ReportLibraryLayout::Thumbnail t =
        ReportLibraryLayout::thumbnail(m_thumbnailSize, lineHeight(title), lineHeight(description), tooWide);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("thumbnail"));
    view->resize(t.size.toSize());
    const double h = t.size.height();

    auto* picture = new ReportThumbnailView(view);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setGeometry(ReportLibraryLayout::flipped(t.picture, h).toRect());
    picture->setPixmap(ReportThumbnailView::thumbnailImage(report->name(), m_thumbnailSize.toSize()));
    picture->setRepresentedObject(report);
    // The action holds a guarded pointer, so a click that arrives after the controller is gone
    // does nothing.
    QPointer<ReportLibraryViewController> self(this);
    picture->setAction([self](ReportThumbnailView* sender) {
        if (self)
            guarded([&] { self->loadClickedReport(sender); }, "loadClickedReport:");
    });

    auto* titleLabel = new QLabel(titleText, view);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setFont(title);
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    titleLabel->setWordWrap(tooWide);
    // Titles are shown letter for letter; without this, QLabel would guess and could read one as
    // markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setGeometry(ReportLibraryLayout::flipped(t.title, h).toRect());

    const QString descriptionText =
        report->reportTemplate() ? report->reportTemplate()->reportDescription() : QString();
    // A report with no template or an empty description gets no description label.
    if (!descriptionText.isEmpty()) {
        auto* label = new QLabel(descriptionText, view);
        label->setObjectName(QStringLiteral("description"));
        label->setFont(description);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(ReportLibraryLayout::flipped(t.description, h).toRect());
    }
    return view;
}

// Prefers the viewport, since the container's own width is a result of tiling and would feed back
// into the next one.
double ReportLibraryViewController::tilingWidth() const {
    if (m_scrollView)
        return m_scrollView->viewport()->width();
    return m_container ? m_container->width() : 0;
}

void ReportLibraryViewController::tileReportThumbnails() {
    if (!m_container)
        return;
    const double width = tilingWidth();
    QList<QSizeF> sizes;
    // Null entries are skipped here and again when moving, so the positions stay in step. With
    // three entries and the middle one null, two sizes go in, and the third entry takes position
    // 1.
    for (const auto& t : m_thumbnails)
        if (t)
            sizes << QSizeF(t->size());
    const QList<QPointF> at = ReportLibraryLayout::tile(sizes, m_spacing, width);
    qsizetype i = 0;
    for (const auto& t : m_thumbnails)
        if (t)
            t->move(at[i++].toPoint());
    // A narrow viewport could give a negative heading width, so it stops at 0.
    if (m_heading)
        m_heading->resize(int(std::max(0.0, ReportLibraryLayout::headingWidth(m_spacing, width))), m_heading->height());
    updateBounds();
}

void ReportLibraryViewController::updateBounds() {
    if (!m_container)
        return;
    QList<QRectF> frames;
    // The heading is a child widget too, so it counts towards the frame.
    for (QObject* child : m_container->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            frames << QRectF(w->geometry());
    const QRectF u = ReportLibraryLayout::bounds(frames, m_spacing);
    // Each side is capped at 1,000,000 before the cast to int, so a huge zoom factor cannot
    // overflow it.
    const QSizeF size = ReportLibraryLayout::frameSize(u, m_zoomFactor);
    // Widgets draw unscaled; the frame still follows the zoom so the scroll range does.
    m_container->resize(int(std::min(size.width(), 1e6)), int(std::min(size.height(), 1e6)));
}

void ReportLibraryViewController::loadClickedReport(ReportThumbnailView* sender) {
    QWidget* window = m_scrollView ? m_scrollView->window() : nullptr;
    // The window that shows this pane opens the report, whichever kind of window it is.
    WindowController* controller = WindowController::forWindow(window);
    // The report travels as the command's represented object; the controller that answers the
    // command takes it from there.
    ActionSender report;
    if (sender)
        report.representedObject = QVariant::fromValue(sender->representedObject());
    // A missing sender, a window without a controller and a refused command all end in the same
    // log entry, and nothing opens.
    if (!sender || !controller || !controller->tryToPerform(cmd::LoadClickedReport, report))
        log::error(QStringLiteral("loadClickeReport: only works in a window that answers loadClickedReport:"));
}

} // namespace wf

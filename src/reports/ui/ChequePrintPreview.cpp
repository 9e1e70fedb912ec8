/*
 * Turns a cheque print job into a scrolling column of white sheets in a dialog with Print and
 * Close. The dialog passes job and paper size to the scroll area, which shares ownership of the
 * job, converts the paper to whole pixels and sets its scroll bars from that. A paint works back
 * from the scroll position to the sheets in sight and asks the job for their fields alone. Print
 * depends on both the sheet count and the owner's permission, so it is worked out again when
 * either is set.
 */
#include "reports/ui/ChequePrintPreview.h"

#include "reports/ChequeSheetPainter.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace wf {

// The sheets stacked top to bottom on a dark backdrop. Only the sheets in sight are drawn, each when it is
// painted, so that a run of thousands of cheques costs no more than one screen of them.
class ChequeSheetsView : public QAbstractScrollArea {
public:
    static constexpr int Gap = 16;
    static constexpr double Scale = 1.0; // one pixel a point, as the paper reads

    explicit ChequeSheetsView(QWidget* parent) : QAbstractScrollArea(parent) {
        setObjectName(QStringLiteral("sheetsView"));
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(20);
        horizontalScrollBar()->setSingleStep(20);
    }

    void setSheets(std::shared_ptr<const ChequePrintJob> job, const QSizeF& paper) {
        m_job = std::move(job);
        // Paper from a file may be 0 × 0 or absurd: at least a pixel, at most a poster.
        const auto side = [](double points) {
            // Infinite and NaN lengths become 1 before the clamp, since converting them to int has
            // no defined result. A side of 595.3 points gives 596 pixels, 0 gives 1 and 20000
            // gives 8000.
            const double pixels = std::isfinite(points) ? points * Scale : 1;
            return int(std::clamp(std::ceil(pixels), 1.0, 8000.0));
        };
        m_sheet = QSize(side(paper.width()), side(paper.height()));
        updateGeometry();
        updateScrollBars();
        viewport()->update();
    }

    int sheetCount() const { return m_job ? m_job->plan().sheetCount() : 0; }

    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        // Room for the vertical scroll bar is included, so that its appearing does not force a
        // horizontal one.
        return {m_sheet.width() + 2 * Gap + frame + verticalScrollBar()->sizeHint().width(),
                std::min(m_sheet.height() + 2 * Gap + frame, 720)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateScrollBars();
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::TextAntialiasing);
        const int shown = std::max(1, sheetCount()); // none ticked: one blank sheet
        // 64 bits, because s * step outgrows an int in a long run: 300000 sheets of 8016 pixels
        // pass 2.4 billion.
        const qint64 step = m_sheet.height() + Gap;
        const qint64 top = verticalScrollBar()->value();
        const int left = std::max(Gap, (viewport()->width() - m_sheet.width()) / 2) - horizontalScrollBar()->value();
        // With sheets 842 high the step is 858. Scrolled to 1200 in a viewport 720 high, first is
        // 1184 / 858 = 1 and last is 1919 / 858 = 2, drawn at y = -326 and y = 532. The clamp
        // covers the empty backdrop below the last sheet.
        const int first = int(std::clamp<qint64>((top + event->rect().top() - Gap) / step, 0, shown - 1));
        const int last = int(std::clamp<qint64>((top + event->rect().bottom()) / step, 0, shown - 1));
        for (int s = first; s <= last; ++s) {
            const QRect paper(left, int(Gap + s * step - top), m_sheet.width(), m_sheet.height());
            painter.fillRect(paper, Qt::white);
            painter.setPen(palette().color(QPalette::Shadow));
            // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, so
            // it is shrunk to stay on the paper.
            painter.drawRect(paper.adjusted(0, 0, -1, -1));
            // The blank sheet has no fields, and m_job may be null here.
            if (s >= sheetCount())
                continue;
            painter.save();
            painter.setClipRect(paper);
            painter.translate(paper.topLeft());
            painter.scale(Scale, Scale);
            ChequeSheetPainter::paintFields(painter, m_job->sheetFields(s));
            painter.restore();
        }
    }

private:
    void updateScrollBars() {
        // Three sheets 842 high make 16 + 3 * 858 = 2590 pixels, so a viewport of 720 scrolls from
        // 0 to 1870.
        const qint64 height = Gap + qint64(std::max(1, sheetCount())) * (m_sheet.height() + Gap);
        const QSize seen = viewport()->size();
        verticalScrollBar()->setPageStep(seen.height());
        verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - seen.height(), 0, INT_MAX)));
        horizontalScrollBar()->setPageStep(seen.width());
        horizontalScrollBar()->setRange(0, std::max(0, m_sheet.width() + 2 * Gap - seen.width()));
    }

    std::shared_ptr<const ChequePrintJob> m_job;
    QSize m_sheet{1, 1};
};

ChequePrintPreview::ChequePrintPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChequePrintPreview"));
    setWindowTitle(tr("Print Preview"));
    m_view = new ChequeSheetsView(this);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    // Push buttons in a dialog are auto-default, so a focused Close would otherwise take the Enter
    // key from Print.
    m_close->setAutoDefault(false);
    m_print = new QPushButton(tr("Print"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_print);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void ChequePrintPreview::setSheets(std::shared_ptr<const ChequePrintJob> job, const QSizeF& paper) {
    m_view->setSheets(std::move(job), paper);
    updatePrintButton();
}

int ChequePrintPreview::sheetCount() const { return m_view->sheetCount(); }

void ChequePrintPreview::setPrintEnabled(bool enabled) {
    m_printEnabled = enabled;
    updatePrintButton();
}

void ChequePrintPreview::updatePrintButton() { m_print->setEnabled(m_printEnabled && sheetCount() > 0); }

QAbstractScrollArea* ChequePrintPreview::sheetsView() const { return m_view; }

} // namespace wf

#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "uikit/ui/StackedView.h"

#include <QPointer>
#include <QSizeF>
#include <memory>

class QLabel;
class QScrollArea;

namespace wf {

class Report;
class ReportThumbnailView;

// The main window's page of every report as a clickable thumbnail under "Reports and Graphs", in rows that
// wrap to the pane's width. A click opens the report in the window's report pane. Loading is done at once.
class ReportLibraryViewController : public AccountingLibraryViewController, public StackedViewDataSource {
    Q_OBJECT
public:
    explicit ReportLibraryViewController(AccountingDocument* document);
    ~ReportLibraryViewController() override;

    QString paneClassName() const override { return QStringLiteral("ReportLibraryViewController"); }
    std::unique_ptr<AccountingLibraryViewController> clone() const override;
    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override;

    QSizeF thumbnailSize() const { return m_thumbnailSize; }
    void setThumbnailSize(const QSizeF& size) { m_thumbnailSize = size; }
    QSizeF intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(const QSizeF& spacing);
    float zoomFactor() const { return m_zoomFactor; }
    // 0 (and any factor that is not a positive finite number) is ignored.
    void setZoomFactor(float factor);

    void makeReportThumbnails();
    void tileReportThumbnails();
    void updateBounds();
    // Opens the picture's report through the main window; outside one it logs an error and does nothing.
    void loadClickedReport(ReportThumbnailView* sender);

    QWidget* reportLibraryView();
    QLabel* heading() const { return m_heading; }
    const QList<QPointer<QWidget>>& thumbnails() const { return m_thumbnails; }

    int numberOfSegmentsForStackedView(StackedView&) override { return 0; }
    QString titleForSegment(StackedView&, int) override { return {}; }
    QWidget* viewForSegment(StackedView&, int) override { return nullptr; }

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* newThumbnailForReport(const std::shared_ptr<Report>& report);
    double tilingWidth() const;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_container;
    QPointer<QLabel> m_heading;
    QList<QPointer<QWidget>> m_thumbnails;
    QSizeF m_thumbnailSize;
    QSizeF m_spacing;
    float m_zoomFactor = 1.0f;
    bool m_tilePending = false;
};

} // namespace wf

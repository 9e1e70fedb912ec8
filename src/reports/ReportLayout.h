#pragma once

#include "reports/QueryRecordGroup.h"
#include "reports/ReportChartData.h"
#include "uikit/ViewGeometry.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

namespace wf {

class Formatter;
class Object;
class QueryRecord;
class Report;
class ReportOutlet;
class ReportOutletParameter;
class ReportPageSegment;
class ReportSection;

// How one outlet of a segment is drawn, in the segment's coordinates (y downwards). Worked out once per
// outlet and shared by every placed copy of its segment; only the text depends on the data.
struct OutletDrawing {
    enum Kind { Text, Image, Button, Chart };
    const ReportOutlet* outlet = nullptr;
    Kind kind = Text;
    QRectF frame;   // the control and its borders
    QRectF control; // the control itself
    QFont font;
    int alignment = 0; // Qt::Alignment
    QColor textColour = Qt::black;
    QColor background;     // invalid: none
    bool bordered = false; // a text field's own border: a line, or a bezel
    bool bezeled = false;
    bool rounded = false; // the bezel's ends rounded
    bool hidden = false;
    QString toolTip;
    QImage image;
    QRectF imageRect;        // where the image goes, clipped to the control less its frame
    unsigned imageFrame = 0; // the image view's frame style
    // Borders: the frame erased white, each edge's band (padding and line) in its background colour when it
    // has one, then the lines in their colours; all in the segment's coordinates.
    bool hasBorders = false;
    struct EdgeBand {
        QRectF rect;
        QColor colour;
    };
    QList<EdgeBand> edgeBands;
    QList<ViewGeometry::Stroke> strokes;
};

// The pages of a finished report run. Walks sections, the group tree and records in reading order and places
// each item's page segment on the current page, starting a page when the segment does not fit or asks for a
// break. Pages hold placed segments as values (a rectangle, the segment and its data object); texts are made
// when a page is drawn, so a big book costs a few dozen bytes per placed line. They are made only of values of
// one moment: the records' projected values, the groups' totals and keys (read when the layout finishes) and
// the parameters (read when it starts), never of the books as they are when the page is drawn.
//
// Templates are document data: a segment of zero width or height is skipped (one warning per layout), a
// scaling factor that is not a positive finite number counts as 1, and page sides after scaling are capped
// at 10,000 points.
class ReportLayout {
public:
    static constexpr float MaximumPageSide = 10000;

    struct PlacedSegment {
        float x = 0, y = 0, width = 0;
        const ReportPageSegment* segment = nullptr;
        const Object* data = nullptr; // a QueryRecord, a QueryRecordGroup, or null for page headers and footers
    };
    struct Label {
        QRectF rect;
        QString text;
        bool bold = false;
        float fontSize = 13;
    };
    struct Page {
        QSizeF size;
        quint32 pageNumber = 0; // from 0
        std::vector<PlacedSegment> segments;
        std::vector<Label> labels;
    };

    // The report's groups must be in their final order (Report::isOrdered); the layout keeps the report, since
    // pages draw from it.
    explicit ReportLayout(std::shared_ptr<Report> report);
    ~ReportLayout();

    // Builds the reading sequence; earlier pages are dropped.
    void start();
    // Lays out up to count items (a record counts as one); answers whether items remain. Waiting for the report, it
    // stops before an item whose group the report has not finished (Report::isGroupFinished), and waits() answers true.
    bool layoutNext(size_t count, bool waitForReport = false);
    bool waits() const { return m_waits; }
    size_t remainingItems() const { return m_items.size() - m_next; }
    // The empty-report labels and the last page.
    void finish();
    bool isFinished() const { return m_finished; }

    // Pages closed since the last call, in order.
    std::vector<Page> takeCompletedPages();
    bool hasCompletedPages() const { return !m_completed.empty(); }
    quint32 pageCount() const { return m_pageCount; }

    // The text an outlet shows for a data object on page pageNumber (from 0).
    QString stringValueForOutlet(const ReportOutlet* outlet, const Object* data, quint32 pageNumber) const;
    // How each drawable outlet of a segment is drawn, by its template width.
    const std::vector<OutletDrawing>& drawingsForSegment(const ReportPageSegment* segment) const;
    static std::vector<OutletDrawing> makeDrawings(const ReportPageSegment* segment);

    // The localised empty-report texts.
    static QString noRecordsText();
    // The text of a line of focus dates when the report is focused on no dates.
    static QString allDatesText();
    static QString chooseFocusText();

    Report* report() const { return m_report.get(); }
    // The charts' data source. A chart made for an outlet and the data object its segment was placed with
    // (a group; anything else charts nothing) gets its tag here. Emptied when the layout starts again.
    ReportChartData& chartData() const { return m_chartData; }
    int newChartForOutlet(const ReportOutlet* outlet, const Object* data) const;
    // Sizes of the page after scaling, capped.
    QSizeF pageSize() const;

private:
    // A leaf's records are one item, read when the layout reaches it: a run filed group by group makes them
    // after the layout has started.
    struct Item {
        enum Kind : quint8 { Section, Group, GroupFooter, Records };
        Kind kind;
        const ReportSection* section = nullptr;
        const QueryRecordGroup* group = nullptr;
    };

    // Lays out an item, or the next record of a leaf's records; answers whether the item is done.
    bool layoutItem(const Item& item);
    // Whether the item places a segment whose data the report has not finished yet.
    bool needsUnfinished(const Item& item) const;
    void addPageIfNeededForSegment(const ReportPageSegment* segment);
    void addPageSegment(const ReportPageSegment* segment, const Object* data);
    void addPageSegmentInRect(const ReportPageSegment* segment, const QRectF& rect, const Object* data);
    bool usable(const ReportPageSegment* segment);
    void closePage();
    float scaling() const;
    const Formatter* formatterFor(const ReportOutletParameter* argument) const;

    std::shared_ptr<Report> m_report;
    QList<std::shared_ptr<QueryRecordGroup>> m_roots; // keeps the records that pages point at
    // The report's parameters by name, as they were when the layout started.
    QHash<QString, QVariant> m_parameters;
    std::vector<Item> m_items;
    size_t m_next = 0;
    qsizetype m_record = 0; // the next record of the current Records item
    bool m_waits = false;
    std::unique_ptr<Page> m_current;
    std::vector<Page> m_completed;
    QRectF m_unused;
    quint32 m_pageCount = 0;
    const ReportSection* m_section = nullptr;
    bool m_warnedSize = false;
    bool m_warnedScaling = false;
    bool m_finished = false;
    mutable bool m_warnedArgument = false;
    mutable QHash<const ReportPageSegment*, std::vector<OutletDrawing>> m_drawings;
    mutable ReportChartData m_chartData;
    mutable QHash<const ReportOutletParameter*, std::shared_ptr<const Formatter>> m_formatters;
};

} // namespace wf

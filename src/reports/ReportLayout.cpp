/*
 * Lays out a report as pages of placed segments and works out how each segment's outlets look and
 * what they say. start() flattens the sections and their group trees into one list of items,
 * layoutNext() places a bounded number of them per call, and finish() closes the last page, so the
 * calls must come in that order. Placement shares the current section, the open page and the
 * rectangle still unused on it; a segment that does not fit closes the page and opens the next,
 * which first receives its header and footer. Pages hold only positions, segments and data
 * pointers. Drawings and texts are made on demand from those, with drawings and formatters cached
 * until the next start().
 */
#include "reports/ReportLayout.h"

#include "foundation/Formatter.h"
#include "foundation/MoneyValueFormatter.h"
#include "foundation/ValueTransformer.h"
#include "foundation/ValueTransformerRegistry.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportImageOutlet.h"
#include "model/ReportOutlet.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/Decimal.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/store/EntityDescription.h"
#include "reports/QueryRecord.h"
#include "reports/Report.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace wf {

namespace {

const QString ValuePlace = QStringLiteral("%{value}");

// Maps the outlet's alignment code; 0 and codes above 3 fall to the left.
Qt::Alignment horizontalAlignment(unsigned textAlignment) {
    switch (textAlignment) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}

QFont fontForOutlet(const ReportOutlet* outlet) {
    QFont font = outlet->font().value_or(QFont(QStringLiteral("Helvetica")));
    const QString name = outlet->fontName();
    // Bold comes from the font's name, while italic comes from the lowest trait bit.
    if (name.contains(QLatin1String("Bold"), Qt::CaseInsensitive))
        font.setBold(true);
    if (outlet->fontTraits() & 1u)
        font.setItalic(true);
    // One scene unit is one point; a pixel size keeps text the size the template measured it at.
    const float size = outlet->fontSize();
    // Rounded to whole pixels and capped at 1000: 11.6 gives 12 and 5000 gives 1000. Sizes below
    // 1, and a NaN, which fails the comparison, give 12, as a pixel size must be above zero.
    font.setPixelSize(size >= 1 ? int(std::lround(std::min(size, 1000.0f))) : 12);
    return font;
}

// The value's own text where no formatter is given.
QString descriptionOf(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    // The text is the date alone, in the short United States form whatever the user's locale; the
    // time of day is dropped.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(value.toDateTime().date(), QLocale::ShortFormat);
    return value.toString();
}

} // namespace

ReportLayout::ReportLayout(std::shared_ptr<Report> report) : m_report(std::move(report)) {}

ReportLayout::~ReportLayout() = default;

// A factor that is zero, negative, infinite or NaN counts as 1, because pageSize() divides by the
// result.
float ReportLayout::scaling() const {
    const float factor = m_report->printScalingFactor();
    return std::isfinite(factor) && factor > 0 ? factor : 1.0f;
}

// The page in layout units: the paper's size divided by the scaling, so that a smaller scale fits
// more on a page. A width of 612 at a factor of 0.5 gives 1224 units. Each side is kept between 0
// and MaximumPageSide, and a side that is not finite becomes 0.
QSizeF ReportLayout::pageSize() const {
    const float s = scaling();
    auto side = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, MaximumPageSide) : 0.0f; };
    return QSizeF(side(m_report->pageWidth() / s), side(m_report->pageHeight() / s));
}

// Pages carry plain pointers, so an owning pointer to the group is regained here through its weak
// reference. It stays null when the data is not a group or no shared pointer owns it.
int ReportLayout::newChartForOutlet(const ReportOutlet* outlet, const Object* data) const {
    auto* group = dynamic_cast<const QueryRecordGroup*>(data);
    std::shared_ptr<const QueryRecordGroup> held;
    if (group)
        held = group->weak_from_this().lock();
    return m_chartData.newChartForOutlet(dynamic_cast<const ReportChartOutlet*>(outlet), std::move(held));
}

// Begins a run from nothing: the results, caches and once-per-run warnings of the last run are
// dropped, then the item list is built. m_warnedScaling is left as it is, so the scaling warning
// comes once in the life of the layout and not once per run.
void ReportLayout::start() {
    m_chartData.clear();
    m_items.clear();
    m_next = 0;
    m_record = 0;
    m_current.reset();
    m_completed.clear();
    m_unused = QRectF();
    m_pageCount = 0;
    m_section = nullptr;
    m_warnedSize = false;
    m_warnedArgument = false;
    m_finished = false;
    // Both caches are keyed by pointers into the template; emptying them makes this run read
    // outlets and formatters afresh.
    m_drawings.clear();
    m_formatters.clear();
    m_roots = m_report->recordGroups();
    // The report's parameters as they are now: another window's new period must not head these figures.
    m_parameters.clear();
    // Where two parameters share a name, the first one's value is kept.
    if (const ReportTemplate* reportTemplate = m_report->reportTemplate())
        for (const ReportParameter* p : reportTemplate->parameters())
            if (!m_parameters.contains(p->name()))
                m_parameters.insert(p->name(), p->objectValue());
    const float factor = m_report->printScalingFactor();
    if (!(std::isfinite(factor) && factor > 0) && !m_warnedScaling) {
        m_warnedScaling = true;
        log::warning(QStringLiteral("Report \"%1\" has no usable scaling factor; pages are laid out at 100%.")
                         .arg(m_report->title()));
    }

    const QList<ReportSection*> sections = m_report->orderedSections();
    // Sections and root groups are paired by index. A section without a root still gets its own
    // item, which makes it the current section when reached.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        m_items.push_back({Item::Section, sections[i], nullptr});
        if (i >= m_roots.size() || !m_roots[i])
            continue;
        // Walks the group tree depth first without recursion; open holds the groups whose footers
        // are still due. For a group A at level 0 with leaves B and C at level 1, the items are:
        // group A, group B, records of B, footer of B, group C, records of C, footer of C, footer
        // of A.
        std::vector<const QueryRecordGroup*> stack{m_roots[i].get()};
        std::vector<const QueryRecordGroup*> open;
        while (!stack.empty()) {
            const QueryRecordGroup* group = stack.back();
            stack.pop_back();
            const int level = group->nestingLevel();
            // A group at the same or an outer level ends the open ones, innermost first. This
            // relies on a subgroup having a higher nesting level than its parent.
            while (!open.empty() && level <= open.back()->nestingLevel()) {
                m_items.push_back({Item::GroupFooter, nullptr, open.back()});
                open.pop_back();
            }
            m_items.push_back({Item::Group, nullptr, group});
            open.push_back(group);
            const auto& subgroups = group->subgroups();
            if (!subgroups.isEmpty()) {
                // Pushed in reverse, since the stack hands back the last one first and the
                // subgroups must come out in their own order.
                for (auto it = subgroups.rbegin(); it != subgroups.rend(); ++it)
                    stack.push_back(it->get());
            } else {
                // Only groups without subgroups list their records; otherwise a record would be
                // laid out again at each level above.
                m_items.push_back({Item::Records, nullptr, group});
            }
        }
        while (!open.empty()) {
            m_items.push_back({Item::GroupFooter, nullptr, open.back()});
            open.pop_back();
        }
    }
}

// Takes up to count steps and answers whether items remain. A step is one item, or one record of a
// Records item, so a long group is spread over several calls. When waitForReport is on and the
// next item's group is not finished, it stops early with m_waits set, which tells this pause from
// an ordinary one.
bool ReportLayout::layoutNext(size_t count, bool waitForReport) {
    m_waits = false;
    for (size_t n = 0; n < count && m_next < m_items.size(); ++n) {
        if (waitForReport && needsUnfinished(m_items[m_next])) {
            m_waits = true;
            break;
        }
        // m_record goes back to 0 only when the item is done; until then the same item is taken
        // again and carries on at its next record.
        if (layoutItem(m_items[m_next])) {
            ++m_next;
            m_record = 0;
        }
    }
    return m_next < m_items.size();
}

// Answers whether the item must wait for its group's data. It looks at m_section, which is the
// right section only because items are taken in order and each section's item precedes its groups.
bool ReportLayout::needsUnfinished(const Item& item) const {
    if (item.kind == Item::Section || !item.group || m_report->isGroupFinished(item.group))
        return false;
    // Only a segment placed with the group's data needs it; groups without one are passed at once.
    if (!m_section)
        return false;
    // Records share one segment type for every level, while headers and footers are looked up by
    // the group's nesting level.
    if (item.kind == Item::Records)
        return m_section->pageSegmentOfType(ReportCode::Record) != nullptr;
    const FourCharCode type = item.kind == Item::Group ? ReportCode::GroupHeader : ReportCode::GroupFooter;
    return m_section->pageSegmentOfType(type, unsigned(item.group->nestingLevel())) != nullptr;
}

// Places one step of an item and answers whether the item is done. Items with no section, no
// matching segment or an unusable segment count as done, so the list moves on.
bool ReportLayout::layoutItem(const Item& item) {
    switch (item.kind) {
    case Item::Section:
        m_section = item.section;
        return true;
    case Item::Group:
    case Item::GroupFooter: {
        if (!m_section)
            return true;
        const FourCharCode type = item.kind == Item::Group ? ReportCode::GroupHeader : ReportCode::GroupFooter;
        const ReportPageSegment* segment = m_section->pageSegmentOfType(type, unsigned(item.group->nestingLevel()));
        if (!segment || !usable(segment))
            return true;
        // The page is made before the group's records are looked at. A report whose groups are all
        // empty thus still gets a page when it has a group header or footer segment, and finish()
        // needs an open page for its "no records" labels.
        addPageIfNeededForSegment(segment);
        if (!item.group->records().isEmpty())
            addPageSegment(segment, item.group);
        return true;
    }
    case Item::Records: {
        // Also ends a group without records, before a page is opened for it.
        if (!m_section || m_record >= item.group->records().size())
            return true;
        const ReportPageSegment* segment = m_section->pageSegmentOfType(ReportCode::Record);
        if (!segment || !usable(segment))
            return true;
        addPageIfNeededForSegment(segment);
        // One record per call, with the index moved on at once. Of three records the third call
        // answers true, so no extra step is spent finding the end.
        addPageSegment(segment, item.group->records().at(m_record++).get());
        return m_record >= item.group->records().size();
    }
    }
    return true;
}

// Segments without a positive width and height are refused; the warning is given once per run,
// however many there are.
bool ReportLayout::usable(const ReportPageSegment* segment) {
    if (segment->width() > 0 && segment->height() > 0)
        return true;
    if (!m_warnedSize) {
        m_warnedSize = true;
        log::warning(QStringLiteral("Report \"%1\" has a page segment without width or height; it is left out.")
                         .arg(m_report->title()));
    }
    return false;
}

// Keeps the open page if the segment fits in what is left, an exact fit included, and asks for no
// break before it. Otherwise the page is closed and a new one started. The fit is not tested again
// on the new page, so a segment taller than a whole page is placed there all the same and cannot
// cause endless new pages. m_section must be set, as the header and footer are read from it.
void ReportLayout::addPageIfNeededForSegment(const ReportPageSegment* segment) {
    if (m_current && !segment->pageBreakBefore() && segment->height() <= m_unused.height())
        return;
    closePage();
    m_current = std::make_unique<Page>();
    m_current->size = pageSize();
    // Numbered from 0; stringValueForOutlet() adds 1 for the printed number.
    m_current->pageNumber = m_pageCount;
    ++m_pageCount;
    const QSizeF page = m_current->size;
    const float left = m_report->leftMargin(), right = m_report->rightMargin();
    const float top = m_report->topMargin(), bottom = m_report->bottomMargin();
    // Margins wider or higher than the page leave an area of size 0, not a negative one.
    m_unused =
        QRectF(left, top, std::max(0.0, page.width() - (left + right)), std::max(0.0, page.height() - (top + bottom)));

    // The first page prefers its own header and footer; each falls back separately to the ordinary
    // one when the section has none.
    const bool first = m_pageCount == 1;
    const ReportPageSegment* header = first ? m_section->pageSegmentOfType(ReportCode::FirstHeader) : nullptr;
    const ReportPageSegment* footer = first ? m_section->pageSegmentOfType(ReportCode::FirstFooter) : nullptr;
    if (!header)
        header = m_section->pageSegmentOfType(ReportCode::Header);
    if (!footer)
        footer = m_section->pageSegmentOfType(ReportCode::Footer);
    if (header && usable(header))
        addPageSegment(header, nullptr);
    // The footer is set at the bottom and its height taken off before any body segment is placed,
    // so the fit test leaves room for it. With 700 units free from y 36, a header of 50 leaves 650
    // from y 86; a footer of 30 then goes to y 706, and 620 remain for the body.
    if (footer && usable(footer)) {
        const float h = footer->height();
        addPageSegmentInRect(footer, QRectF(m_unused.x(), m_unused.y() + m_unused.height() - h, m_unused.width(), h),
                             nullptr);
        m_unused.setHeight(m_unused.height() - h);
    }
}

// Places the segment at the top of the unused area and moves that top down. A segment higher than
// the area leaves a negative height, so the next segment does not fit and opens a new page.
void ReportLayout::addPageSegment(const ReportPageSegment* segment, const Object* data) {
    addPageSegmentInRect(segment, m_unused, data);
    const float h = segment->height();
    m_unused.setY(m_unused.y() + h); // keeps the bottom: the height shrinks by h
}

void ReportLayout::addPageSegmentInRect(const ReportPageSegment* segment, const QRectF& rect, const Object* data) {
    if (!m_current)
        return;
    // The page stores plain pointers and owns neither the segment nor the data. Data is null for
    // page headers and footers.
    m_current->segments.push_back({float(rect.x()), float(rect.y()), float(rect.width()), segment, data});
}

void ReportLayout::closePage() {
    if (!m_current)
        return;
    m_completed.push_back(std::move(*m_current));
    m_current.reset();
}

// Ends the run, even with items left: m_next is moved to the end, so layoutNext() then has nothing
// to do. Further calls change nothing until start() is called again.
void ReportLayout::finish() {
    if (m_finished)
        return;
    m_next = m_items.size();
    // One record under any root is enough to keep the labels off.
    bool anyRecords = false;
    for (const auto& root : m_roots)
        anyRecords = anyRecords || (root && !root->records().isEmpty());
    if (m_current && !anyRecords) {
        // The labels leave 8 units free at each side and start 20 below whatever is already
        // placed: with the unused area at y 86 they stand at y 106 and 134.
        const double width = m_current->size.width() - 16;
        const double y = m_unused.y() + 20;
        m_current->labels.push_back({QRectF(8, y, width, 24), noRecordsText(), true, 18});
        m_current->labels.push_back({QRectF(8, y + 28, width, 24), chooseFocusText(), false, 13});
    }
    closePage();
    // Every group's key is read now, with the figures: a name renamed or deleted later shows as it was.
    for (const auto& root : m_roots)
        if (root)
            root->fixGroupKeyValues();
    m_finished = true;
}

// Hands over the pages closed since the last call, without the one still open. Page numbers run
// on, since the count is kept apart from this list. The explicit clear is needed because a
// moved-from vector has no promised content.
std::vector<ReportLayout::Page> ReportLayout::takeCompletedPages() {
    std::vector<Page> pages = std::move(m_completed);
    m_completed.clear();
    return pages;
}

QString ReportLayout::allDatesText() { return localizedString(QStringLiteral("All Dates")); }

QString ReportLayout::noRecordsText() {
    return localizedString(QStringLiteral("No records found for the selected period"));
}

QString ReportLayout::chooseFocusText() {
    QString text = localizedString(
        QStringLiteral("Choose %CFocus on Transactions%C from the Account menu to select a different period"));
    // The two %C marks become an opening and a closing curly quote, by order of appearance. A
    // translation with fewer marks is left with only those it has.
    const qsizetype first = text.indexOf(QLatin1String("%C"));
    if (first >= 0)
        text.replace(first, 2, QChar(0x201C));
    const qsizetype second = text.indexOf(QLatin1String("%C"));
    if (second >= 0)
        text.replace(second, 2, QChar(0x201D));
    return text;
}

// The formatter of an argument, made on first use. An argument without one is cached as null, so
// it is not asked again. The cache owns the result, so the pointer must not be kept past the next
// start().
const Formatter* ReportLayout::formatterFor(const ReportOutletParameter* argument) const {
    auto it = m_formatters.find(argument);
    if (it == m_formatters.end()) {
        std::shared_ptr<const Formatter> formatter;
        if (const ReportFormatter* f = argument->formatter()) {
            std::unique_ptr<Formatter> made = f->platformFormatter();
            // A report's money figures are set in columns and added across accounts: each at its home worth.
            if (auto* money = dynamic_cast<MoneyValueFormatter*>(made.get()))
                money->setShowsHomeCurrencyWorth(true);
            formatter = std::move(made);
        }
        it = m_formatters.insert(argument, formatter);
    }
    return it->get();
}

// The outlet's text: its fixed string if it has one, otherwise its pattern with the arguments'
// values put in from left to right. "Page %{value}" with a page-number argument reads "Page 1" for
// page number 0.
QString ReportLayout::stringValueForOutlet(const ReportOutlet* outlet, const Object* data, quint32 pageNumber) const {
    const QString fixed = outlet->stringValue();
    if (!fixed.isEmpty())
        return fixed;
    QString text = outlet->displayPattern();
    const QList<ReportOutletParameter*> arguments = outlet->orderedDisplayPatternValues();
    // A line of the focus dates when the report is focused on none: it shows every date, and says so rather
    // than the bare words between the dates.
    bool undatedFocus = !arguments.isEmpty();
    // The flag survives only if every argument is a known report parameter named startdate or
    // enddate and has no valid value. One dated parameter, or a page number among them, brings
    // back the ordinary pattern.
    for (const ReportOutletParameter* argument : arguments) {
        const auto p = argument->type() == ReportCode::MacroArgument ? m_parameters.constFind(argument->name())
                                                                     : m_parameters.constEnd();
        const bool dateParameter =
            argument->name() == QLatin1String("startdate") || argument->name() == QLatin1String("enddate");
        undatedFocus = undatedFocus && p != m_parameters.constEnd() && dateParameter && !p->isValid();
    }
    if (undatedFocus)
        return allDatesText();
    for (const ReportOutletParameter* argument : arguments) {
        QVariant value;
        const FourCharCode type = argument->type();
        if (type == ReportCode::MacroArgument) {
            value = m_parameters.value(argument->name());
        } else if (type == ReportCode::ProjectedValueArgument) {
            // Page headers and footers are placed without data, so a projected value in them stays
            // empty.
            if (data)
                value = data->valueForKey(argument->name());
        } else if (type == ReportCode::AutoTextArgument) {
            if (argument->name() == QLatin1String("page-number"))
                value = QVariant(qulonglong(pageNumber) + 1);
        } else {
            // Told once per layout: texts are made again at every paint.
            if (!m_warnedArgument) {
                m_warnedArgument = true;
                log::warning(QStringLiteral("Report outlet parameter is missing a type."));
            }
            continue;
        }
        const QString transformer = argument->valueTransformerName();
        // Transformed before formatting, so the formatter sees the transformer's result. A name
        // the registry does not know leaves the value unchanged.
        if (!transformer.isEmpty())
            if (auto t = ValueTransformerRegistry::shared().valueTransformerForName(transformer))
                value = t->transformedValue(value);
        const Formatter* formatter = formatterFor(argument);
        // A missing or null value does not reach the formatter; it gives an empty text, which
        // still uses up its place in the pattern.
        const QString valueText = formatter && value.isValid() && !value.isNull()
                                      ? formatter->stringForObjectValue(value)
                                      : descriptionOf(value);
        // Replaced literally: a value holding "%{value}" is not filled again.
        const qsizetype at = text.indexOf(ValuePlace);
        if (at >= 0)
            text.replace(at, ValuePlace.size(), valueText);
    }
    return text;
}

// Drawings depend on the segment alone, not on the record or page, so one set serves each place
// the segment appears. The reference points into the cache, and start() ends its life.
const std::vector<OutletDrawing>& ReportLayout::drawingsForSegment(const ReportPageSegment* segment) const {
    auto it = m_drawings.find(segment);
    if (it == m_drawings.end())
        it = m_drawings.insert(segment, makeDrawings(segment));
    return *it;
}

// Works out the look and geometry of a segment's outlets, in their order and in the segment's own
// coordinates. Texts are left out, as they differ by record and page.
std::vector<OutletDrawing> ReportLayout::makeDrawings(const ReportPageSegment* segment) {
    std::vector<OutletDrawing> drawings;
    for (const ReportOutlet* outlet : segment->outlets()) {
        OutletDrawing d;
        d.outlet = outlet;
        // Buttons are told by their entity's name and the other kinds by their class. An outlet
        // that is none of these gets no drawing.
        const QString entity = outlet->entity() ? outlet->entity()->name() : QString();
        if (entity == QLatin1String("ReportButtonOutlet"))
            d.kind = OutletDrawing::Button;
        else if (dynamic_cast<const ReportChartOutlet*>(outlet))
            d.kind = OutletDrawing::Chart;
        else if (auto* image = dynamic_cast<const ReportImageOutlet*>(outlet)) {
            d.kind = OutletDrawing::Image;
            d.image = image->image();
            d.imageFrame = image->imageFrameStyle();
        } else if (auto* field = dynamic_cast<const ReportTextFieldOutlet*>(outlet)) {
            d.kind = OutletDrawing::Text;
            // Any border type but 0 draws a border, and 2 makes it a bezel; rounding counts only
            // together with a bezel.
            d.bordered = field->borderType() != 0;
            d.bezeled = field->borderType() == 2;
            d.rounded = d.bezeled && field->rounded();
            if (field->drawsBackground() && field->backgroundColour().isValid())
                d.background = field->backgroundColour();
            if (field->textColour().isValid())
                d.textColour = field->textColour();
        } else
            continue;
        d.control = QRectF(outlet->xPosition(), outlet->yPosition(), outlet->width(), outlet->height());
        d.font = fontForOutlet(outlet);
        d.alignment = int(horizontalAlignment(outlet->textAlignment()) | Qt::AlignVCenter);
        d.hidden = outlet->hidden();
        d.toolTip = outlet->toolTip().toHtmlEscaped();
        // The picture is fitted into the control less the insets of its frame style; without a
        // picture the rectangle stays unset.
        if (auto* image = dynamic_cast<const ReportImageOutlet*>(outlet); image && !d.image.isNull())
            d.imageRect = ViewGeometry::imageRect(QSizeF(d.image.size()),
                                                  d.control - ViewGeometry::imageFrameInsets(d.imageFrame),
                                                  image->imageAlignment(), image->imageScaling());

        // Borders wrap the control: left and top move it in, every edge grows the frame.
        QRectF frame = d.control;
        struct Edge {
            int edge;
            FourCharCode style;
            double thickness;
            double band;
            QColor line;
            QColor background;
        };
        // Edges are collected first and drawn in a second pass, because a band or stroke spans the
        // whole frame and a later border can still enlarge it.
        std::vector<Edge> edges;
        for (const ReportOutletBorder* border : outlet->borders()) {
            const double dd = double(border->paddingThickness()) + double(border->lineThickness());
            switch (border->edge()) {
            case 0:
                frame.adjust(-dd, 0, 0, 0);
                break;
            case 1:
                frame.adjust(0, -dd, 0, 0);
                break;
            case 2:
                frame.adjust(0, 0, dd, 0);
                break;
            case 3:
                frame.adjust(0, 0, 0, dd);
                break;
            default:
                break;
            }
            // A border without a valid line colour is drawn in black; a missing background stays
            // invalid and so gives no band.
            edges.push_back({border->edge(), border->lineStyle(), double(border->lineThickness()), dd,
                             border->lineColour().isValid() ? border->lineColour() : QColor(Qt::black),
                             border->backgroundColour()});
        }
        d.frame = frame;
        d.hasBorders = !edges.empty();
        for (const Edge& e : edges) {
            // The background fills a strip as deep as padding and line together, along the outer
            // side of the frame.
            if (e.background.isValid()) {
                QRectF band;
                switch (e.edge) {
                case ViewGeometry::LeftEdge:
                    band = QRectF(frame.left(), frame.top(), e.band, frame.height());
                    break;
                case ViewGeometry::TopEdge:
                    band = QRectF(frame.left(), frame.top(), frame.width(), e.band);
                    break;
                case ViewGeometry::RightEdge:
                    band = QRectF(frame.right() - e.band, frame.top(), e.band, frame.height());
                    break;
                case ViewGeometry::BottomEdge:
                    band = QRectF(frame.left(), frame.bottom() - e.band, frame.width(), e.band);
                    break;
                default:
                    break;
                }
                // Still empty for an unknown edge or a border without thickness.
                if (!band.isEmpty())
                    d.edgeBands.append({band, e.background});
            }
            // Strokes are worked out for a frame at the origin, then moved to the frame's real
            // corner so they line up with the bands and the control.
            for (ViewGeometry::Stroke s :
                 ViewGeometry::borderStrokes(QRectF(QPointF(0, 0), frame.size()), e.edge, e.style, e.thickness)) {
                s.line.translate(frame.topLeft());
                s.colour = e.line;
                d.strokes.append(s);
            }
        }
        drawings.push_back(std::move(d));
    }
    return drawings;
}

} // namespace wf

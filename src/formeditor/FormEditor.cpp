/*
 * Keeps a loaded copy of the form in step with its data source. reloadData gathers pages and
 * elements, and when they differ from the held lists it rebuilds the entries, index and observers
 * and drops state tied to the old elements; it then refreshes backgrounds, page rectangles and
 * display. From there observers drive the updates: a page change, undo or redo reloads, while an
 * element change repaints just that element's old and new area. Hit testing walks the same entries
 * in load order and consults the selection.
 */
#include "formeditor/FormEditor.h"
#include "formeditor/FormEditorGeometry.h"

#include "platform/core/Log.h"
#include "platform/core/Object.h"

#include <algorithm>
#include <cmath>

namespace wf {

using namespace formgeometry;

namespace {

// A change to one of these keys reloads the editor, because a page's size decides where the pages
// after it are laid out.
const QStringList& pageKeys() {
    static const QStringList keys = {
        "backgroundColour", "backgroundFile", "backgroundPageNumber", "drawsBackground", "height",
        "orientation",      "width"};
    return keys;
}

} // namespace

// The tracking part keeps links to the selection, radio groups, grid and display, so it is
// declared after them in the class and must stay there. Its callback reaches the commands, which
// are also built earlier.
FormEditor::FormEditor()
    : m_tracking(*this, m_selection, m_radioGroups, m_grid, m_display, [this] { m_commands.restartPasteCascade(); }) {}

// Both calls run while the parts are still alive. The observers' callbacks use members such as the
// selection and draw planner, which are destroyed before the list of observations.
FormEditor::~FormEditor() {
    m_tracking.endGesture();
    stopObserving();
}

void FormEditor::setChecksSpelling(bool checks) {
    m_spelling.setChecks(checks);
    invalidateAll();
}

// Works as a toggle: a second call turns the checking off again. Without an available checker the
// switch stays as it is.
void FormEditor::showMisspelledWords() {
    if (!m_spelling.isAvailable())
        return;
    setChecksSpelling(!m_spelling.checks());
}

void FormEditor::setUndoManager(UndoManager* manager) {
    // Dropped first, so the previous manager's undo no longer reloads this editor; a null manager
    // leaves it with no undo observers.
    m_undoObservations.clear();
    m_undoManager = manager;
    if (!manager)
        return;
    for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification}) {
        // An undone paste must leave the view too, so the view reloads rather than redraws.
        m_undoObservations.emplace_back(name, manager, [this](const Notification&) { reloadData(); });
    }
}

// ---- Display ----

void FormEditor::invalidate(const QRectF& rect) {
    if (m_display.invalidate && !rect.isEmpty())
        m_display.invalidate(rect);
}

void FormEditor::invalidateAll() {
    if (m_display.invalidateAll)
        m_display.invalidateAll();
}

// Repaints where the element was last drawn and where it lies now, then remembers the new area. If
// it moves from x 10 to x 50, leaving out the first call would leave its old image at 10. An
// element not drawn yet has an empty remembered area, which invalidate skips.
void FormEditor::invalidateElement(Object* element) {
    invalidate(m_drawnClipRects.value(element));
    const QRectF clip = clipRectForElement(element);
    invalidate(clip);
    m_drawnClipRects.insert(element, clip);
}

void FormEditor::selectionDidChange() {
    if (m_display.selectionChanged)
        m_display.selectionChanged();
}

// ---- Loading ----

QStringList FormEditor::observerKeyPathsForPage(Object*) { return pageKeys(); }

// The common keys plus those that matter for the element's type. startObserving watches exactly
// this list, so a newly drawn property has to be added here for its change to repaint the element
// through elementChanged.
QStringList FormEditor::observerKeyPathsForElement(Object* object) {
    QStringList keys = {"bordered", "controlSize", "font", "frame", "hidden", "enabled", "textAlignment"};
    FormElement* element = formElement(object);
    const FourCharCode type = element ? element->formElementType() : 0;
    using namespace FormElementType;
    if (type == Button || type == RadioButton || type == Switch)
        keys << "imageName"
             << "imagePosition"
             << "buttonType"
             << "state"
             << "title"
             << "transparent";
    else if (type == ComboBox || type == TextField) {
        keys << "backgroundColour"
             << "borderType"
             << "drawsBackground"
             << "editable"
             << "stringValue"
             << "placeholderString"
             << "textColour";
        if (type == TextField)
            keys << "rounded";
    } else if (type == Image)
        keys << "imageName"
             << "imageAlignment"
             << "imageFrameStyle"
             << "imageScaling";
    else if (type == RadioGroup)
        keys << "buttonHeight"
             << "buttonSpacingHeight"
             << "buttonSpacingWidth"
             << "buttonType"
             << "buttonWidth"
             << "numberOfColumns"
             << "numberOfRows"
             << "autosizeRowCount"
             << "autosizeColumnCount";
    return keys;
}

void FormEditor::stopObserving() { m_observations.clear(); }

void FormEditor::startObserving() {
    for (Object* page : std::as_const(m_pages)) {
        for (const QString& key : observerKeyPathsForPage(page))
            m_observations.push_back(page->addObserver(key, [this](const KeyValueChange&) { reloadData(); }));
    }
    // The callback holds a bare pointer to the element, so reloadData stops the old observers
    // before it replaces the lists and starts new ones.
    for (const Entry& entry : m_entries) {
        Object* object = entry.object;
        for (const QString& key : observerKeyPathsForElement(object)) {
            m_observations.push_back(
                object->addObserver(key, [this, object](const KeyValueChange& c) { elementChanged(object, c.key); }));
        }
    }
}

void FormEditor::elementChanged(Object* element, const QString&) {
    // Only the area the element painted and now paints: a drag step must not repaint the whole form.
    invalidateElement(element);
}

// Loads the form afresh but keeps the selection, edited page and observers when the source answers
// the same pages and elements in the same order. Without a data source both lists come out empty,
// which unloads the form.
void FormEditor::reloadData() {
    QList<Object*> pages;
    QList<Object*> elements;
    if (m_dataSource) {
        QSet<Object*> seen;
        for (Object* page : m_dataSource->pages(*this)) {
            if (!page || !dynamic_cast<FormPage*>(page) || pages.contains(page))
                continue;
            pages.append(page);
        }
        for (Object* page : std::as_const(pages)) {
            for (Object* element : m_dataSource->elementsForPage(*this, page)) {
                // An element listed by two pages is loaded once, at its place under the first of
                // them.
                if (!element || !formElement(element) || seen.contains(element))
                    continue;
                seen.insert(element);
                elements.append(element);
            }
        }
    }
    // Order counts in this comparison: the same elements in a new order are a change, since index
    // and hit testing depend on it.
    if (pages != m_pages || elements != m_elementObjects) {
        stopObserving();
        m_pages = pages;
        m_elementObjects = elements;
        m_entries.clear();
        m_entries.reserve(elements.size());
        m_elementIndex.clear();
        for (Object* object : std::as_const(elements)) {
            FormElement* element = formElement(object);
            // The index is taken before the entry is appended, so the first element gets 0 and
            // each index matches the entry's position.
            m_elementIndex.insert(object, int(m_entries.size()));
            m_entries.push_back(Entry{object, element, element->formElementType()});
        }
        // From here on, state that points at old elements is dropped, since those objects may be
        // gone; the clicked element survives only if it is still loaded.
        m_selection.forget();
        m_tracking.forgetRubberbandElements();
        m_drawnClipRects.clear();
        m_drawPlanner.forgetWarnings();
        m_radioGroups.forget();
        if (!m_elementIndex.contains(m_clickedElement))
            m_clickedElement = nullptr;
        startObserving();
        // A changed form makes the first page the edited one again, whichever page was edited
        // before.
        m_editedPage = m_pages.isEmpty() ? nullptr : m_pages.first();
        selectionDidChange();
    }
    reloadPageBackgrounds();
    calculatePageRects();
    invalidateAll();
}

void FormEditor::reloadPageBackgrounds() {
    m_pageBackgrounds.clear();
    for (Object* page : std::as_const(m_pages)) {
        std::optional<QImage> image = m_dataSource ? m_dataSource->backgroundImageForPage(*this, page) : std::nullopt;
        // A page without an image gets a null one, so that positions here match those in the page
        // list.
        m_pageBackgrounds.append(image ? *image : QImage());
    }
    invalidateAll();
}

QImage FormEditor::pageBackground(int index) const { return m_pageBackgrounds.value(index); }

// White stands in when there is no source, no page at that index, or no valid colour.
QColor FormEditor::pageBackgroundColour(int index) {
    Object* page = m_pages.value(index);
    std::optional<QColor> colour =
        m_dataSource && page ? m_dataSource->backgroundColourForPage(*this, page) : std::nullopt;
    return colour && colour->isValid() ? *colour : QColor(Qt::white);
}

// ---- Layout and zoom ----

void FormEditor::setAvailableWidth(double width) {
    width = usableLength(width);
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    calculatePageRects();
}

// Fills rows from left to right and starts a new one when the remaining room is not greater than
// the page's width. With 1000 available, pages of 400x500, 400x600 and 400x300 go to (0, 0), (400,
// 0) and (0, 600). A page that fits exactly still wraps, and with a width of 0 the pages form a
// single column.
void FormEditor::calculatePageRects() {
    m_pageRects.clear();
    const double available = m_availableWidth;
    double room = available;
    double rowTop = 0;
    std::optional<QRectF> united;
    for (Object* object : std::as_const(m_pages)) {
        const QSizeF size = dynamic_cast<FormPage*>(object)->size();
        const double w = usableLength(size.width());
        const double h = usableLength(size.height());
        double x;
        if (room > w) {
            x = available - room;
        } else {
            // The new row starts below the lowest page so far, not just below the last one; a
            // first page that is too wide stays at the top.
            rowTop = united ? united->bottom() : 0;
            x = 0;
            room = available;
        }
        const QRectF rect(x, rowTop, w, h);
        m_pageRects.append(rect);
        room -= w;
        // Joined by hand because QRectF::united passes over a rectangle of zero width and height,
        // while here such a page still counts by its position.
        united =
            united ? QRectF(QPointF(std::min(united->left(), rect.left()), std::min(united->top(), rect.top())),
                            QPointF(std::max(united->right(), rect.right()), std::max(united->bottom(), rect.bottom())))
                   : rect;
    }
    // Set before the callback, which may read the bounds or frame size.
    m_bounds = united.value_or(QRectF());
    if (m_display.layoutChanged)
        m_display.layoutChanged();
}

QRectF FormEditor::rectForPage(int pageNumber) const {
    if (pageNumber < 1 || pageNumber > m_pageRects.size()) {
        log::warning(QStringLiteral("rectForPage ignoring invalid page number (%1),").arg(pageNumber));
        return {};
    }
    return m_pageRects.at(pageNumber - 1);
}

void FormEditor::setZoomFactor(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0)
        return;
    m_zoom = zoom;
    // Zoom does not move the page rectangles, but frameSize scales with it, and this call tells
    // the display that the layout changed: bounds of 800x900 at 1.5 give 1200x1350.
    calculatePageRects();
    invalidateAll();
}

void FormEditor::takeZoomFactorFromPercent(double percent) {
    // A percentage of 150 gives a factor of 1.5; NaN fails both comparisons and is ignored.
    // setZoomFactor itself does not apply these limits.
    if (percent > 20 && percent < 1600)
        setZoomFactor(percent / 100);
}

// ---- Elements ----

QRectF FormEditor::frameOf(Object* element) const { return formgeometry::frameOf(element); }

QRectF FormEditor::clipRectForElement(Object* element) const { return formgeometry::clipRectForElement(element); }

int FormEditor::knobForElement(Object* element, const QPointF& point) const {
    return formgeometry::knobForElement(element, point);
}

// During a rubberband the elements it has caught already show the outcome: handles when selecting,
// none when deselecting. Others follow the selection, and hidden knobs override both.
bool FormEditor::shouldDrawSelectionHandlesForElement(Object* element) const {
    if (m_selection.knobsHidden())
        return false;
    if (m_tracking.rubberbandElements().contains(element))
        return !m_tracking.rubberbandIsDeselecting();
    return m_selection.contains(element);
}

// The last hit in load order wins, unless a hit is already selected, which ends the search. With
// A, B and C overlapping, the answer is C when none is selected and B when only B is.
Object* FormEditor::elementAtPoint(const QPointF& point) const {
    Object* candidate = nullptr;
    for (const Entry& entry : m_entries) {
        const QRectF frame = entry.element->frame();
        if (!usableRect(frame))
            continue;
        // A margin of 3.5 points lets a press just outside the frame count: a frame from 100 to
        // 200 takes 96.5 up to 203.5. Rectangles, circles and lines are tested by their clip
        // rectangle instead.
        double grow = 3.5;
        if (entry.type == FormElementType::Rectangle || entry.type == FormElementType::Circle ||
            entry.type == FormElementType::Line) {
            const QRectF clip = clipRectForElement(entry.object);
            if (!clip.contains(point))
                continue;
        } else if (!frame.adjusted(-grow, -grow, grow, grow).contains(point)) {
            continue;
        }
        candidate = entry.object;
        if (m_selection.contains(candidate))
            break;
    }
    return candidate;
}

void FormEditor::selectAll() {
    m_selection.setSelectedElements(m_elementObjects);
    // An offset changed through setPasteCascadeOffset goes back to 20 by 20 here; the cascade
    // count is left alone.
    m_commands.restartPasteCascade();
}

} // namespace wf

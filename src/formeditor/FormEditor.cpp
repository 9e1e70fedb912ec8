#include "formeditor/FormEditor.h"

#include "foundation/ColourFormatter.h"
#include "foundation/Formatter.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace wf {

namespace {

// Frames past this are treated as unusable rather than laid out or drawn.
constexpr double FrameLimit = 1e7;

bool usableRect(const QRectF& r) {
    for (double v : {r.x(), r.y(), r.width(), r.height()}) {
        if (!std::isfinite(v) || std::abs(v) > FrameLimit)
            return false;
    }
    return true;
}

bool usablePoint(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) <= FrameLimit &&
           std::abs(p.y()) <= FrameLimit;
}

double usableLength(double v) { return std::isfinite(v) && v > 0 ? std::min(v, FrameLimit) : 0; }

const QStringList& pageKeys() {
    static const QStringList keys = {
        "backgroundColour", "backgroundFile", "backgroundPageNumber", "drawsBackground", "height",
        "orientation",      "width"};
    return keys;
}

bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isRelationship(const QVariant& v) {
    const int id = v.metaType().id();
    return toObject(v) != nullptr || v.metaType() == QMetaType::fromType<Object*>() || id == QMetaType::QVariantList ||
           id == QMetaType::QVariantMap || id == QMetaType::QStringList;
}

QString typeName(FourCharCode type) { return QString::number(static_cast<qint32>(type)); }

} // namespace

FormEditor::FormEditor() = default;

FormEditor::~FormEditor() {
    m_gesture.reset();
    stopObserving();
}

void FormEditor::setUndoManager(UndoManager* manager) {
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
                if (!element || !formElement(element) || seen.contains(element))
                    continue;
                seen.insert(element);
                elements.append(element);
            }
        }
    }
    if (pages != m_pages || elements != m_elementObjects) {
        stopObserving();
        m_pages = pages;
        m_elementObjects = elements;
        m_entries.clear();
        m_entries.reserve(elements.size());
        m_elementIndex.clear();
        for (Object* object : std::as_const(elements)) {
            FormElement* element = formElement(object);
            m_elementIndex.insert(object, int(m_entries.size()));
            m_entries.push_back(Entry{object, element, element->formElementType()});
        }
        m_selection.clear();
        m_rubberbandElements.clear();
        m_drawnClipRects.clear();
        m_warned.clear();
        m_selectedRadioButtons.clear();
        m_editedRadioButton = nullptr;
        if (!m_elementIndex.contains(m_clickedElement))
            m_clickedElement = nullptr;
        startObserving();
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
        m_pageBackgrounds.append(image ? *image : QImage());
    }
    invalidateAll();
}

QImage FormEditor::pageBackground(int index) const { return m_pageBackgrounds.value(index); }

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
            rowTop = united ? united->bottom() : 0;
            x = 0;
            room = available;
        }
        const QRectF rect(x, rowTop, w, h);
        m_pageRects.append(rect);
        room -= w;
        united =
            united ? QRectF(QPointF(std::min(united->left(), rect.left()), std::min(united->top(), rect.top())),
                            QPointF(std::max(united->right(), rect.right()), std::max(united->bottom(), rect.bottom())))
                   : rect;
    }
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
    calculatePageRects();
    invalidateAll();
}

void FormEditor::takeZoomFactorFromPercent(double percent) {
    if (percent > 20 && percent < 1600)
        setZoomFactor(percent / 100);
}

// ---- Elements ----

QRectF FormEditor::frameOf(Object* object) const {
    FormElement* element = formElement(object);
    if (!element)
        return {};
    const QRectF frame = element->frame();
    return usableRect(frame) ? frame : QRectF();
}

QRectF FormEditor::clipRectForElement(Object* object) const {
    const QRectF frame = frameOf(object);
    if (frame.isNull() && !usableRect(formElement(object) ? formElement(object)->frame() : QRectF()))
        return {};
    QRectF clip = frame.adjusted(-3.5, -3.5, 3.5, 3.5);
    if (auto* graphic = dynamic_cast<FormGraphic*>(object); graphic && graphic->drawsStroke()) {
        const double width = usableLength(graphic->strokeWidth());
        const double grow = std::max(2.5, width / 2 + 1) + 1;
        clip = frame.adjusted(-grow, -grow, grow, grow);
    }
    return clip;
}

// ---- Selection ----

QList<Object*> FormEditor::selectedElements() const {
    QList<Object*> selected;
    if (m_selection.isEmpty())
        return selected;
    for (const Entry& entry : m_entries) {
        if (m_selection.contains(entry.object))
            selected.append(entry.object);
    }
    return selected;
}

void FormEditor::setSelectedElements(const QList<Object*>& elements) {
    for (Object* element : selectedElements())
        invalidateElement(element);
    m_selection.clear();
    for (Object* element : elements) {
        if (m_elementIndex.contains(element))
            m_selection.insert(element);
        else if (element)
            log::warning(QStringLiteral("FormEditorView unable to change selection."));
    }
    for (Object* element : selectedElements())
        invalidateElement(element);
    selectionDidChange();
}

void FormEditor::selectElement(Object* element) {
    if (!element || m_selection.contains(element) || !m_elementIndex.contains(element))
        return;
    m_selection.insert(element);
    invalidateElement(element);
    selectionDidChange();
}

void FormEditor::deselectElement(Object* element) {
    if (!m_selection.remove(element))
        return;
    invalidateElement(element);
    selectionDidChange();
}

void FormEditor::clearSelection() {
    if (m_selection.isEmpty())
        return;
    setSelectedElements({});
}

void FormEditor::selectAll() {
    setSelectedElements(m_elementObjects);
    m_cascadeOffset = QPointF(20, 20);
}

// ---- Knobs and hit tests ----

QRectF FormEditor::rectForKnob(int knob, const QRectF& f) {
    QPointF c;
    switch (knob) {
    case FormKnob::TopLeft:
        c = f.topLeft();
        break;
    case FormKnob::TopMiddle:
        c = QPointF(f.x() + f.width() / 2, f.y());
        break;
    case FormKnob::TopRight:
        c = QPointF(f.right(), f.y());
        break;
    case FormKnob::MiddleLeft:
        c = QPointF(f.x(), f.y() + f.height() / 2);
        break;
    case FormKnob::MiddleRight:
        c = QPointF(f.right(), f.y() + f.height() / 2);
        break;
    case FormKnob::BottomLeft:
        c = QPointF(f.x(), f.bottom());
        break;
    case FormKnob::BottomMiddle:
        c = QPointF(f.x() + f.width() / 2, f.bottom());
        break;
    case FormKnob::BottomRight:
        c = f.bottomRight();
        break;
    default:
        return {};
    }
    return QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5);
}

int FormEditor::knobForElement(Object* object, const QPointF& point) const {
    FormElement* element = formElement(object);
    if (!element)
        return 0;
    const int mask = element->knobMask();
    const QRectF frame = frameOf(object);
    for (int knob = 1; knob <= 128; knob <<= 1) {
        if ((mask & knob) && rectForKnob(knob, frame).contains(point))
            return knob;
    }
    return 0;
}

void FormEditor::setKnobsHidden(bool hidden) {
    if (m_knobsHidden == hidden)
        return;
    m_knobsHidden = hidden;
    for (Object* element : selectedElements())
        invalidateElement(element);
}

bool FormEditor::shouldDrawSelectionHandlesForElement(Object* element) const {
    if (m_knobsHidden)
        return false;
    if (m_rubberbandElements.contains(element))
        return !m_rubberbandIsDeselecting;
    return m_selection.contains(element);
}

Object* FormEditor::elementAtPoint(const QPointF& point) const {
    Object* candidate = nullptr;
    for (const Entry& entry : m_entries) {
        const QRectF frame = entry.element->frame();
        if (!usableRect(frame))
            continue;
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

QRectF FormEditor::frameForKnobMove(const QRectF& frame, int knob, const QPointF& p, double m) {
    double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    if (knob == FormKnob::TopLeft || knob == FormKnob::MiddleLeft || knob == FormKnob::BottomLeft) {
        const double right = x + w;
        x = p.x();
        w = right - x;
        if (w < m) {
            w = m;
            x = right - m;
        }
    }
    if (knob == FormKnob::TopRight || knob == FormKnob::MiddleRight || knob == FormKnob::BottomRight)
        w = std::max(p.x() - x, m);
    if (knob == FormKnob::TopLeft || knob == FormKnob::TopMiddle || knob == FormKnob::TopRight) {
        const double bottom = y + h;
        y = p.y();
        h = bottom - y;
        if (h < m) {
            h = m;
            y = bottom - m;
        }
    }
    if (knob == FormKnob::BottomLeft || knob == FormKnob::BottomMiddle || knob == FormKnob::BottomRight)
        h = std::max(p.y() - y, m);
    // Whole points, grown outward.
    const double left = std::floor(x), top = std::floor(y);
    return QRectF(left, top, std::ceil(x + w) - left, std::ceil(y + h) - top);
}

QRectF FormEditor::frameForElement(Object* object, int knob, const QPointF& point) const {
    FormElement* element = formElement(object);
    const double minimum = element && element->formElementType() == FormElementType::Line ? 1 : 8;
    return frameForKnobMove(frameOf(object), knob, point, minimum);
}

// ---- Tracking ----

void FormEditor::beginGesture(const QString& name) {
    m_gesture.reset();
    m_gesture = std::make_unique<UndoManager::Step>(m_undoManager, name, UndoManager::Step::Separate);
}

void FormEditor::endGesture() { m_gesture.reset(); }

void FormEditor::mousePressed(const QPointF& point, bool shift, bool option, int clickCount) {
    if (isTracking())
        mouseReleased(m_tracking.previous);
    m_tracking = Tracking{};
    m_tracking.start = m_tracking.previous = point;
    m_tracking.option = option;
    if (!usablePoint(point))
        return;
    Object* element = elementAtPoint(point);
    if (!element) {
        setEditedRadioButton(nullptr);
        if (!shift) {
            clearSelection();
            m_cascadeOffset = QPointF(20, 20);
        }
        m_rubberbandIsDeselecting = option;
        m_tracking.kind = TrackingKind::Rubberband;
        return;
    }
    if (clickCount >= 2) {
        setEditedRadioButton(nullptr);
        startEditingElement(element, point);
        return;
    }
    if (formElement(element)->formElementType() == FormElementType::RadioGroup) {
        Object* button = radioButtonAtPoint(point);
        auto* clicked = dynamic_cast<FormButton*>(button);
        auto* edited = dynamic_cast<FormButton*>(m_editedRadioButton);
        if (clicked && edited && clicked->radioGroup() == edited->radioGroup()) {
            if (shift) {
                if (m_selectedRadioButtons.contains(button))
                    deselectRadioButton(button);
                else
                    selectRadioButton(button);
                return;
            }
            clearRadioButtonSelection();
            selectRadioButton(button);
            m_tracking.kind = TrackingKind::RadioButton;
            m_tracking.element = element;
            m_tracking.button = button;
            beginGesture(QStringLiteral("Move Radio Button"));
            return;
        }
    }
    setEditedRadioButton(nullptr);
    trackClickedElement(element, shift, point);
}

void FormEditor::trackClickedElement(Object* element, bool shift, const QPointF& point) {
    WF_ASSERT(element);
    auto startMove = [&] {
        QRectF united;
        for (Object* selected : selectedElements())
            united = united.isNull() ? frameOf(selected) : united.united(frameOf(selected));
        m_tracking.kind = TrackingKind::Move;
        m_tracking.grab = point - united.topLeft();
        beginGesture(QStringLiteral("Move"));
    };
    if (!shift) {
        if (isSelected(element)) {
            if (const int knob = knobForElement(element, point)) {
                m_tracking.element = element;
                m_tracking.knob = knob;
                auto* group = dynamic_cast<FormRadioGroup*>(element);
                if (group && formElement(element)->formElementType() == FormElementType::RadioGroup) {
                    const QSizeF size = group->buttonSize();
                    if (!(size.width() >= 1 && size.height() >= 1)) {
                        log::warning(QStringLiteral("Cannot resize radio group with invalid buttonSize (%1, %2).")
                                         .arg(size.width(), 0, 'f', 1)
                                         .arg(size.height(), 0, 'f', 1));
                        return;
                    }
                    m_tracking.kind = TrackingKind::RadioKnob;
                    m_tracking.layout = RadioLayout{group->numberOfRows(), group->numberOfColumns(), size};
                } else {
                    m_tracking.kind = TrackingKind::Knob;
                }
                beginGesture(QStringLiteral("Resize"));
                return;
            }
            startMove();
        } else {
            clearSelection();
            selectElement(element);
            m_cascadeOffset = QPointF(20, 20);
            startMove();
        }
    } else if (isSelected(element)) {
        deselectElement(element);
        m_cascadeOffset = QPointF(20, 20);
    } else {
        selectElement(element);
        m_cascadeOffset = QPointF(20, 20);
        startMove();
    }
}

void FormEditor::startEditingElement(Object* element, const QPointF& point) {
    clearSelection();
    m_cascadeOffset = QPointF(20, 20);
    if (formElement(element)->formElementType() != FormElementType::RadioGroup)
        return;
    if (Object* button = radioButtonAtPoint(point)) {
        selectRadioButton(button);
        m_editedRadioButton = button;
    }
}

void FormEditor::mouseDragged(const QPointF& point) {
    if (!usablePoint(point))
        return;
    switch (m_tracking.kind) {
    case TrackingKind::None:
        break;
    case TrackingKind::Move:
        dragMove(point);
        break;
    case TrackingKind::Knob:
        dragKnob(point);
        break;
    case TrackingKind::RadioKnob:
        dragRadioKnob(point);
        break;
    case TrackingKind::Rubberband:
        dragRubberband(point);
        break;
    case TrackingKind::RadioButton:
        dragRadioButton(point);
        break;
    }
}

void FormEditor::mouseReleased(const QPointF& point) {
    const TrackingKind kind = m_tracking.kind;
    if (kind == TrackingKind::None)
        return;
    mouseDragged(point);
    m_tracking.kind = TrackingKind::None;
    switch (kind) {
    case TrackingKind::Move:
        if (m_tracking.moved)
            setKnobsHidden(false);
        break;
    case TrackingKind::RadioKnob:
        if (m_tracking.option && m_elementIndex.contains(m_tracking.element)) {
            if (auto* group = dynamic_cast<FormRadioGroup*>(m_tracking.element))
                group->sizeToFit();
            invalidateElement(m_tracking.element);
        }
        break;
    case TrackingKind::Rubberband: {
        QList<Object*> selection = selectedElements();
        for (Object* element : std::as_const(m_rubberbandElements)) {
            if (m_rubberbandIsDeselecting)
                selection.removeAll(element);
            else if (!selection.contains(element))
                selection.append(element);
        }
        const QList<Object*> band = m_rubberbandElements;
        m_rubberbandElements.clear();
        invalidate(m_rubberbandRect.adjusted(-1, -1, 1, 1));
        m_rubberbandRect = QRectF();
        setSelectedElements(selection);
        for (Object* element : band)
            invalidateElement(element);
        m_cascadeOffset = QPointF(20, 20);
        break;
    }
    case TrackingKind::RadioButton:
        dropRadioButton(point);
        break;
    default:
        break;
    }
    m_tracking = Tracking{};
    endGesture();
}

void FormEditor::dragMove(const QPointF& pointer) {
    QPointF p = pointer;
    if (!m_tracking.moved) {
        if (std::abs(p.x() - m_tracking.start.x()) < 2 && std::abs(p.y() - m_tracking.start.y()) < 2)
            return;
        m_tracking.moved = true;
        setKnobsHidden(true);
    }
    if (m_snapsToGrid)
        p = snapPointToGrid(p - m_tracking.grab) + m_tracking.grab;
    if (p == m_tracking.previous)
        return;
    const QPointF delta = p - m_tracking.previous;
    m_tracking.previous = p;
    moveSelectedElementsBy(delta.x(), delta.y());
}

void FormEditor::moveSelectedElementsBy(double dx, double dy) {
    for (Object* object : selectedElements()) {
        FormElement* element = formElement(object);
        const QRectF frame = element->frame();
        if (!usableRect(frame))
            continue;
        invalidateElement(object);
        element->setFrame(frame.translated(dx, dy));
        invalidateElement(object);
    }
}

void FormEditor::nudge(double dx, double dy) {
    if (m_selection.isEmpty())
        return;
    UndoManager::Step step(m_undoManager, QStringLiteral("Move"), UndoManager::Step::Separate);
    moveSelectedElementsBy(dx, dy);
}

void FormEditor::dragKnob(const QPointF& pointer) {
    Object* object = m_tracking.element;
    if (!m_elementIndex.contains(object) || !usableRect(formElement(object)->frame()))
        return;
    const QPointF p = m_snapsToGrid ? snapPointToGrid(pointer) : pointer;
    const QRectF frame = frameForElement(object, m_tracking.knob, p);
    if (frame == frameOf(object))
        return;
    invalidateElement(object);
    formElement(object)->setFrame(frame);
    invalidateElement(object);
}

std::optional<FormEditor::RadioLayout> FormEditor::radioLayoutForFrame(const QRectF& frame, const RadioLayout& current,
                                                                       const QSizeF& spacing, bool changesCount) {
    const QSizeF size = current.buttonSize;
    if (!(size.width() >= 1 && size.height() >= 1) || !usableRect(frame))
        return std::nullopt;
    const double sw = std::isfinite(spacing.width()) ? spacing.width() : 0;
    const double sh = std::isfinite(spacing.height()) ? spacing.height() : 0;
    const unsigned rows = std::max(1u, current.rows), columns = std::max(1u, current.columns);
    RadioLayout layout = current;
    if (changesCount) {
        auto count = [](double v) -> unsigned {
            if (!std::isfinite(v) || v < 1)
                return 1;
            return unsigned(std::min(v, double(MaximumRadioButtons)));
        };
        layout.rows = count((frame.height() - (rows - 1) * sh + 2) / size.height());
        layout.columns = count((frame.width() - (columns - 1) * sw + 2) / size.width());
        if (layout.rows * layout.columns > unsigned(MaximumRadioButtons))
            layout.columns = std::max(1u, unsigned(MaximumRadioButtons) / layout.rows);
    } else {
        const double w = (frame.width() - (columns - 1) * sw) / columns;
        const double h = (frame.height() - (rows - 1) * sh) / rows;
        layout.buttonSize =
            QSizeF(std::isfinite(w) ? std::max(1.0, w) : 1.0, std::isfinite(h) ? std::max(1.0, h) : 1.0);
    }
    return layout;
}

void FormEditor::dragRadioKnob(const QPointF& p) {
    Object* object = m_tracking.element;
    auto* group = dynamic_cast<FormRadioGroup*>(object);
    if (!group || !m_elementIndex.contains(object))
        return;
    const QRectF frame = frameForElement(object, m_tracking.knob, p);
    std::optional<RadioLayout> layout =
        radioLayoutForFrame(frame, m_tracking.layout, group->buttonSpacing(), m_tracking.option);
    if (!layout)
        return;
    invalidateElement(object);
    if (m_tracking.option) {
        if (layout->rows != group->numberOfRows())
            group->setNumberOfRows(layout->rows);
        if (layout->columns != group->numberOfColumns())
            group->setNumberOfColumns(layout->columns);
        group->generateButtonsIfNeeded();
    } else if (layout->buttonSize != group->buttonSize()) {
        group->setButtonSize(layout->buttonSize);
    }
    if (frame != group->frame())
        group->setFrame(frame);
    m_tracking.layout = *layout;
    invalidateElement(object);
}

void FormEditor::dragRubberband(const QPointF& p) {
    if (p == m_tracking.start) {
        if (!m_rubberbandRect.isNull()) {
            invalidate(m_rubberbandRect.adjusted(-1, -1, 1, 1));
            for (Object* element : std::as_const(m_rubberbandElements))
                invalidateElement(element);
            m_rubberbandRect = QRectF();
            m_rubberbandElements.clear();
        }
        return;
    }
    const QRectF band = QRectF(m_tracking.start, p).normalized();
    if (band == m_rubberbandRect)
        return;
    QList<Object*> inside;
    for (const Entry& entry : m_entries) {
        const QRectF frame = frameOf(entry.object);
        if (!frame.isNull() && frame.intersects(band))
            inside.append(entry.object);
    }
    invalidate(m_rubberbandRect.adjusted(-1, -1, 1, 1));
    invalidate(band.adjusted(-1, -1, 1, 1));
    const QList<Object*> old = m_rubberbandElements;
    m_rubberbandRect = band;
    m_rubberbandElements = inside;
    for (Object* element : old)
        invalidateElement(element);
    for (Object* element : std::as_const(inside))
        invalidateElement(element);
}

void FormEditor::dragRadioButton(const QPointF& p) {
    auto* button = dynamic_cast<FormButton*>(m_tracking.button);
    Object* groupObject = m_tracking.element;
    if (!button || !m_elementIndex.contains(groupObject))
        return;
    const QRectF groupFrame = frameOf(groupObject);
    if (!m_tracking.moved) {
        if (std::abs(p.x() - m_tracking.start.x()) < 2 && std::abs(p.y() - m_tracking.start.y()) < 2)
            return;
        m_tracking.moved = true;
        const QRectF area = button->frame().translated(groupFrame.topLeft());
        m_tracking.grab = m_tracking.start - area.topLeft();
        m_tracking.layout.buttonSize = area.size();
    }
    if (p == m_tracking.previous && m_radioDragRect)
        return;
    m_tracking.previous = p;
    QRectF rect(p - m_tracking.grab, m_tracking.layout.buttonSize);
    if (rect.x() < groupFrame.x())
        rect.moveLeft(groupFrame.x());
    if (rect.right() > groupFrame.right())
        rect.moveLeft(groupFrame.right() - rect.width());
    if (rect.y() < groupFrame.y())
        rect.moveTop(groupFrame.y());
    if (rect.bottom() > groupFrame.bottom())
        rect.moveTop(groupFrame.bottom() - rect.height());
    if (m_radioDragRect)
        invalidate(*m_radioDragRect);
    m_radioDragRect = rect;
    invalidate(rect);
}

void FormEditor::dropRadioButton(const QPointF& p) {
    if (!m_tracking.moved || !m_radioDragRect)
        return;
    const QRectF rect = *m_radioDragRect;
    m_radioDragRect.reset();
    const QRectF groupFrame = frameOf(m_tracking.element);
    const QPointF drop = groupFrame.contains(p) ? p : rect.topLeft();
    auto* dragged = dynamic_cast<FormButton*>(m_tracking.button);
    Object* targetObject = radioButtonAtPoint(drop);
    auto* target = dynamic_cast<FormButton*>(targetObject);
    if (dragged && target && target != dragged) {
        const int index = dragged->sortedIndex();
        dragged->setSortedIndex(target->sortedIndex());
        target->setSortedIndex(index);
        const QRectF frame = dragged->frame();
        dragged->setFrame(target->frame());
        target->setFrame(frame);
    }
    invalidateAll();
}

// ---- Grid ----

QString FormEditor::userDefaultsKeyForKey(const QString& key) const {
    WF_ASSERT(!key.isNull());
    if (m_autosaveName.isEmpty())
        return {};
    return m_autosaveName + QLatin1Char(' ') + key;
}

void FormEditor::storeDefault(const QString& key, const QVariant& value) const {
    const QString stored = userDefaultsKeyForKey(key);
    if (!stored.isNull())
        UserDefaults::standard().setObject(value, stored);
}

void FormEditor::loadUserDefaults() {
    if (m_autosaveName.isEmpty())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    auto stored = [&](const QString& key) { return defaults.objectForKey(userDefaultsKeyForKey(key)); };
    if (stored("GridShown").isValid())
        setGridShown(defaults.boolForKey(userDefaultsKeyForKey("GridShown")));
    if (stored("SnapsToGrid").isValid())
        setSnapsToGrid(defaults.boolForKey(userDefaultsKeyForKey("SnapsToGrid")));
    QSizeF spacing = m_gridSpacing;
    if (stored("GridSpacingWidth").isValid())
        spacing.setWidth(defaults.doubleForKey(userDefaultsKeyForKey("GridSpacingWidth")));
    if (stored("GridSpacingHeight").isValid())
        spacing.setHeight(defaults.doubleForKey(userDefaultsKeyForKey("GridSpacingHeight")));
    setGridSpacing(spacing);
    if (stored("GridThickness").isValid()) {
        const double thickness = defaults.doubleForKey(userDefaultsKeyForKey("GridThickness"));
        if (thickness != 0)
            setGridThickness(float(thickness));
    }
    if (stored("GridWidth").isValid() && stored("GridHeight").isValid())
        setGridBoxSize(QSizeF(defaults.doubleForKey(userDefaultsKeyForKey("GridWidth")),
                              defaults.doubleForKey(userDefaultsKeyForKey("GridHeight"))));
    if (const QVariant text = stored("GridColour"); text.isValid()) {
        QVariant colour;
        QString description;
        if (ColourFormatter().getObjectValue(&colour, text.toString(), &description) &&
            colour.value<QColor>().isValid())
            setGridColour(colour.value<QColor>());
    }
}

void FormEditor::setSnapsToGrid(bool snaps) {
    m_snapsToGrid = snaps;
    storeDefault(QStringLiteral("SnapsToGrid"), snaps);
}

void FormEditor::setGridShown(bool shown) {
    m_gridShown = shown;
    invalidateAll();
    storeDefault(QStringLiteral("GridShown"), shown);
}

void FormEditor::setGridColour(const QColor& colour) {
    if (!colour.isValid())
        return;
    m_gridColour = colour;
    invalidateAll();
    storeDefault(QStringLiteral("GridColour"), ColourFormatter().stringForObjectValue(colour));
}

void FormEditor::setGridSpacing(const QSizeF& spacing) {
    if (!std::isfinite(spacing.width()) || !std::isfinite(spacing.height()) || spacing.width() < 1 ||
        spacing.height() < 1) {
        log::warning(QStringLiteral("FormEditorView ignoring grid spacing (%1, %2): under one point.")
                         .arg(spacing.width())
                         .arg(spacing.height()));
        return;
    }
    m_gridSpacing = spacing;
    invalidateAll();
    storeDefault(QStringLiteral("GridSpacingWidth"), spacing.width());
    storeDefault(QStringLiteral("GridSpacingHeight"), spacing.height());
}

void FormEditor::setGridThickness(float thickness) {
    if (!std::isfinite(thickness) || thickness <= 0) {
        log::warning(QStringLiteral("FormEditorView ignoring grid thickness %1.").arg(thickness));
        return;
    }
    m_gridThickness = thickness;
    invalidateAll();
    storeDefault(QStringLiteral("GridThickness"), double(thickness));
}

void FormEditor::setGridBoxSize(const QSizeF& box) {
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()))
        return;
    m_gridBoxSize = box;
    invalidateAll();
    storeDefault(QStringLiteral("GridWidth"), box.width());
    storeDefault(QStringLiteral("GridHeight"), box.height());
}

QPointF FormEditor::snapPointToGrid(const QPointF& point) const {
    auto snap = [](double v, double s) {
        if (s == 0 || !std::isfinite(s) || !std::isfinite(v))
            return v;
        const double snapped = std::floor(v / s + 0.5) * s;
        return std::isfinite(snapped) ? snapped : v;
    };
    return QPointF(snap(point.x(), m_gridSpacing.width()), snap(point.y(), m_gridSpacing.height()));
}

// ---- Clipboard ----

bool FormEditor::editedPageIsUsable() const {
    const int index = m_pages.indexOf(m_editedPage);
    if (!m_editedPage || index < 0) {
        log::warning(QStringLiteral("FormEditorView has no page to paste onto."));
        return false;
    }
    const QRectF rect = m_pageRects.value(index);
    if (!(rect.width() > 0 && rect.height() > 0)) {
        log::warning(QStringLiteral("FormEditorView page has zero width and height."));
        return false;
    }
    return true;
}

QByteArray FormEditor::copyToArchive() {
    const QList<Object*> selected = selectedElements();
    if (selected.isEmpty() || !m_dataSource)
        return {};
    m_dataSource->willCopyElements(*this, selected);
    QVariantList objects;
    for (Object* element : selected) {
        const QVariant object = m_dataSource->pasteboardObjectForElement(*this, element);
        if (object.isValid() && TypedStreamWriter::canArchive(object))
            objects.append(object);
        else
            log::warning(QStringLiteral("FormEditorView cannot archive the pasteboard object of an element."));
    }
    if (objects.isEmpty())
        return {};
    const QByteArray data = TypedStreamWriter::archive(objects);
    m_dataSource->didCopyData(*this, data);
    return data;
}

QByteArray FormEditor::copy() {
    m_cascadeCount = 1;
    return copyToArchive();
}

QByteArray FormEditor::cut() {
    m_cascadeCount = 0;
    const QByteArray data = copyToArchive();
    deleteSelection(QStringLiteral("Cut"));
    return data;
}

QList<Object*> FormEditor::paste(const std::optional<QByteArray>& archive) {
    QList<Object*> made = pasteFromArchive(archive, QStringLiteral("Paste"));
    ++m_cascadeCount;
    return made;
}

QList<Object*> FormEditor::duplicate() {
    m_cascadeCount = 1;
    const QByteArray data = copyToArchive();
    if (data.isEmpty())
        return {};
    return pasteFromArchive(data, QStringLiteral("Duplicate"));
}

QList<Object*> FormEditor::pasteFromArchive(const std::optional<QByteArray>& archive, const QString& undoName) {
    clearSelection();
    if (!archive || archive->isEmpty() || !m_dataSource)
        return {};
    Error error;
    const QVariant root = TypedStreamReader::unarchive(*archive, &error);
    if (!error.isNull() || root.metaType().id() != QMetaType::QVariantList) {
        log::warning(QStringLiteral("FormEditorView ignoring unreadable pasteboard data."));
        return {};
    }
    if (!editedPageIsUsable())
        return {};
    UndoManager::Step step(m_undoManager, undoName, UndoManager::Step::Separate);
    m_dataSource->willPasteData(*this, *archive);
    QList<Object*> made;
    for (const QVariant& object : root.toList()) {
        Object* element = m_dataSource->makeElementForPasteboardObject(*this, object);
        if (!element || !formElement(element))
            continue;
        offsetPastedElement(element);
        formElement(element)->setFormPage(m_editedPage);
        made.append(element);
    }
    reloadData();
    // An element the source answered and then dropped is not selected.
    made.erase(std::remove_if(made.begin(), made.end(), [&](Object* e) { return !m_elementIndex.contains(e); }),
               made.end());
    setSelectedElements(made);
    m_dataSource->didPasteElements(*this, made);
    return made;
}

bool FormEditor::offsetPastedElement(Object* object) {
    FormElement* element = formElement(object);
    const QRectF frame = element ? element->frame() : QRectF();
    if (!element || !usableRect(frame))
        return false;
    const int index = m_pages.indexOf(m_editedPage);
    const QRectF page = m_pageRects.value(index);
    if (index < 0 || page.isEmpty())
        return false;
    const double n = m_cascadeCount;
    QRectF proposed = frame.translated(n * m_cascadeOffset.x(), n * m_cascadeOffset.y());
    const QPointF c = proposed.center();
    if (c.x() < page.left())
        proposed.moveLeft(page.left());
    else if (c.x() > page.right())
        proposed.moveLeft(page.right() - proposed.width());
    if (c.y() < page.top())
        proposed.moveTop(page.top());
    else if (c.y() > page.bottom())
        proposed.moveTop(page.bottom() - proposed.height());
    element->setFrame(proposed);
    return true;
}

void FormEditor::deleteSelection(const QString& undoName) {
    const QList<Object*> selected = selectedElements();
    if (selected.isEmpty() || !m_dataSource)
        return;
    UndoManager::Step step(m_undoManager, undoName, UndoManager::Step::Separate);
    for (Object* element : selected)
        m_dataSource->deleteElement(*this, element);
    reloadData();
}

QByteArray FormEditor::paletteArchive(FourCharCode type, const QVariantMap& properties,
                                      const QString& defaultButtonTitle) {
    QVariantMap entry{{ElementTypeKey, qlonglong(static_cast<qint32>(type))}, {ElementPropertiesKey, properties}};
    if (!defaultButtonTitle.isNull())
        entry.insert(DefaultButtonTitleKey, defaultButtonTitle);
    return TypedStreamWriter::archive(entry);
}

void FormEditor::applyDroppedProperties(Object* element, const QVariantMap& properties) {
    // A drag may come from another program: only the element's own attributes, with values of their type.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const KeyValueTable::Accessor* accessor = element->keyTable().find(it.key());
        if (!accessor || !accessor->set) {
            log::warning(QStringLiteral("FormEditorView ignoring dropped property %1.").arg(it.key()));
            continue;
        }
        try {
            const QVariant current = element->valueForKey(it.key());
            const QVariant& value = it.value();
            const bool numbers = isNumber(current) && isNumber(value);
            const bool sameType =
                current.metaType() == value.metaType() ||
                (current.metaType().id() == QMetaType::QString && value.metaType().id() == QMetaType::QString);
            if (isRelationship(current) || isRelationship(value) || !(numbers || sameType)) {
                log::warning(QStringLiteral("FormEditorView ignoring dropped property %1.").arg(it.key()));
                continue;
            }
            element->setValueForKey(value, it.key());
        } catch (const std::exception&) {
            log::warning(QStringLiteral("FormEditorView ignoring dropped property %1.").arg(it.key()));
        }
    }
}

bool FormEditor::performPaletteDrop(const std::optional<QByteArray>& archive, const QPointF& imageTopLeft) {
    if (!m_dataSource || !editedPageIsUsable())
        return false;
    if (!archive || archive->isEmpty()) {
        log::warning(QStringLiteral("FormEditorPboardType pasteboard has nil data."));
        return false;
    }
    Error error;
    const QVariant root = TypedStreamReader::unarchive(*archive, &error);
    if (!error.isNull() || root.metaType().id() != QMetaType::QVariantMap) {
        log::warning(QStringLiteral("FormEditorView refusing a drop of unreadable data."));
        return false;
    }
    const QVariantMap entry = root.toMap();
    const QVariant typeValue = entry.value(ElementTypeKey);
    if (!isNumber(typeValue) || !usablePoint(imageTopLeft))
        return false;
    const auto type = static_cast<FourCharCode>(static_cast<qint32>(typeValue.toLongLong()));
    UndoManager::Step step(m_undoManager, QStringLiteral("Add Element"), UndoManager::Step::Separate);
    const std::optional<Object*> created = m_dataSource->createElementOfType(*this, type);
    if (!created || !*created)
        return false;
    Object* object = *created;
    FormElement* element = formElement(object);
    if (!element) {
        m_dataSource->deleteElement(*this, object);
        return false;
    }
    const QVariant properties = entry.value(ElementPropertiesKey);
    if (properties.metaType().id() == QMetaType::QVariantMap)
        applyDroppedProperties(object, properties.toMap());
    element->setFormPage(m_editedPage);
    if (element->formElementType() == FormElementType::RadioGroup) {
        if (auto* group = dynamic_cast<FormRadioGroup*>(object))
            group->generateButtonsIfNeeded();
        const QVariant given = entry.value(DefaultButtonTitleKey);
        const QString title =
            given.metaType().id() == QMetaType::QString ? given.toString() : localizedString(QStringLiteral("Radio"));
        if (object->keyTable().find(QStringLiteral("buttons"))) {
            for (const QVariant& value : object->valueForKey(QStringLiteral("buttons")).toList()) {
                if (auto* button = objectAs<FormButton>(value))
                    button->setTitle(title);
            }
        }
    }
    QPointF origin = imageTopLeft;
    if (m_snapsToGrid)
        origin = snapPointToGrid(origin);
    const QRectF frame = element->frame();
    element->setFrame(QRectF(origin, usableRect(frame) ? frame.size() : QSizeF()));
    reloadData();
    clearSelection();
    selectElement(object);
    m_cascadeOffset = QPointF(20, 20);
    return true;
}

// ---- Radio groups ----

std::optional<std::pair<int, int>> FormEditor::radioCellAtOffset(const QPointF& offset, const QSizeF& size,
                                                                 const QSizeF& spacing, unsigned rows,
                                                                 unsigned columns) {
    const double pitchX = size.width() + spacing.width();
    const double pitchY = size.height() + spacing.height();
    if (!(pitchX > 0) || !(pitchY > 0) || offset.x() < 0 || offset.y() < 0 || !std::isfinite(offset.x()) ||
        !std::isfinite(offset.y()))
        return std::nullopt;
    const double column = std::trunc(offset.x() / pitchX);
    const double row = std::trunc(offset.y() / pitchY);
    if (column >= columns || row >= rows)
        return std::nullopt;
    return std::make_pair(int(row), int(column));
}

Object* FormEditor::radioButtonAtPoint(const QPointF& point) const {
    Object* object = elementAtPoint(point);
    auto* group = dynamic_cast<FormRadioGroup*>(object);
    if (!group || formElement(object)->formElementType() != FormElementType::RadioGroup)
        return nullptr;
    const QRectF frame = frameOf(object);
    const auto cell = radioCellAtOffset(point - frame.topLeft(), group->buttonSize(), group->buttonSpacing(),
                                        group->numberOfRows(), group->numberOfColumns());
    if (!cell)
        return nullptr;
    const qint64 index = qint64(group->numberOfColumns()) * cell->first + cell->second;
    const QList<FormButton*> buttons = group->orderedButtons();
    if (index >= buttons.size() || !buttons.at(index)) {
        log::warning(QStringLiteral("radioButtonAtPoint: unable to find a button outlet for row:%1 column:%2.")
                         .arg(cell->first)
                         .arg(cell->second));
        return nullptr;
    }
    return dynamic_cast<Object*>(buttons.at(index));
}

void FormEditor::setEditedRadioButton(Object* button) {
    if (!button) {
        const bool had = m_editedRadioButton || !m_selectedRadioButtons.isEmpty();
        m_selectedRadioButtons.clear();
        m_editedRadioButton = nullptr;
        if (had)
            invalidateAll();
        return;
    }
    m_editedRadioButton = button;
}

void FormEditor::selectRadioButton(Object* button) {
    WF_ASSERT(button);
    if (m_selectedRadioButtons.contains(button))
        return;
    m_selectedRadioButtons.append(button);
    invalidateAll();
}

void FormEditor::deselectRadioButton(Object* button) {
    if (m_selectedRadioButtons.removeAll(button))
        invalidateAll();
}

void FormEditor::clearRadioButtonSelection() {
    if (m_selectedRadioButtons.isEmpty())
        return;
    m_selectedRadioButtons.clear();
    invalidateAll();
}

// ---- Styles and fonts ----

void FormEditor::italicize(int senderState) {
    UndoManager::Step step(m_undoManager, QStringLiteral("Italic"), UndoManager::Step::Separate);
    for (Object* object : selectedElements()) {
        auto* outlet = dynamic_cast<FormOutlet*>(object);
        if (!outlet)
            continue;
        unsigned traits = outlet->fontTraits();
        if (senderState == 1)
            traits = (traits & ~FormFontTrait::Italic) | FormFontTrait::Unitalic;
        else
            traits = (traits | FormFontTrait::Italic) & ~FormFontTrait::Unitalic;
        if (traits != outlet->fontTraits())
            outlet->setFontTraits(traits);
        invalidateElement(object);
    }
    selectionDidChange();
}

void FormEditor::outline(int senderState) {
    UndoManager::Step step(m_undoManager, QStringLiteral("Outline"), UndoManager::Step::Separate);
    for (Object* object : selectedElements()) {
        if (auto* field = dynamic_cast<FormTextField*>(object)) {
            field->setStrokeWidth(senderState == 1 ? 0.0f : 3.0f);
            invalidateElement(object);
        }
    }
}

void FormEditor::underline(int senderState) {
    UndoManager::Step step(m_undoManager, QStringLiteral("Underline"), UndoManager::Step::Separate);
    for (Object* object : selectedElements()) {
        if (auto* field = dynamic_cast<FormTextField*>(object)) {
            field->setUnderlineStyle(senderState == 1 ? 0 : 1);
            invalidateElement(object);
        }
    }
}

void FormEditor::setFont(Object* object, const QString& family, double size, bool bold, bool italic) {
    auto* outlet = dynamic_cast<FormOutlet*>(object);
    if (!outlet)
        return;
    if (outlet->fontName() != family)
        outlet->setFontName(family);
    const float points = std::isfinite(size) && size > 0 ? float(size) : 0.0f;
    if (outlet->fontSize() != points)
        outlet->setFontSize(points);
    unsigned traits = outlet->fontTraits() & ~(FormFontTrait::Italic | 2u);
    if (italic)
        traits = (traits | FormFontTrait::Italic) & ~FormFontTrait::Unitalic;
    if (bold)
        traits |= 2u;
    if (traits != outlet->fontTraits())
        outlet->setFontTraits(traits);
    invalidateElement(object);
}

FormFontSpec FormEditor::fontSpecForElement(Object* object) const {
    FormFontSpec spec;
    auto* outlet = dynamic_cast<FormOutlet*>(object);
    if (!outlet)
        return spec;
    spec.name = outlet->fontName();
    const double size = outlet->fontSize();
    spec.size = std::isfinite(size) && size > 0 && size < 10000 ? size : 0;
    spec.controlSize = outlet->controlSize();
    spec.italic = outlet->fontTraits() & FormFontTrait::Italic;
    spec.bold = outlet->fontTraits() & 2u;
    return spec;
}

void FormEditor::setChecksSpelling(bool checks) {
    m_checksSpelling = checks;
    invalidateAll();
}

void FormEditor::showMisspelledWords() {
    if (!m_spellChecker || !m_spellChecker->isAvailable())
        return;
    setChecksSpelling(!m_checksSpelling);
}

QList<std::pair<int, int>> FormEditor::misspelledWords(const QString& text) const {
    QList<std::pair<int, int>> words;
    if (!m_spellChecker || !m_spellChecker->isAvailable())
        return words;
    int position = 0;
    while (position < text.size()) {
        const auto word = m_spellChecker->nextMisspelledWord(text, position);
        if (!word || word->first < position || word->first >= text.size())
            break;
        const int length = std::clamp(word->second, 1, int(text.size()) - word->first);
        words.append({word->first, length});
        position = word->first + length;
    }
    return words;
}

QVariant FormEditor::commonValue(const std::function<QVariant(Object*)>& read, bool* mixed) const {
    *mixed = false;
    QVariant common;
    bool first = true;
    for (Object* object : selectedElements()) {
        const QVariant value = read(object);
        // Elements without the attribute take no part.
        if (!value.isValid())
            continue;
        if (first) {
            common = value;
            first = false;
        } else if (value != common) {
            *mixed = true;
            return {};
        }
    }
    return common;
}

FormEditor::MenuState FormEditor::validateAction(const QString& action, bool pasteboardHasType,
                                                 std::optional<bool> panelFontItalic) const {
    MenuState state;
    const bool selected = !m_selection.isEmpty();
    if (action == "cut:" || action == "copy:" || action == "duplicate:" || action == "delete:") {
        state.enabled = selected;
        return state;
    }
    if (action == "paste:") {
        state.enabled = pasteboardHasType;
        return state;
    }
    auto fromCommon = [&](const std::function<QVariant(Object*)>& read, const std::function<bool(qint64)>& on) {
        bool mixed = false;
        const QVariant value = commonValue(read, &mixed);
        if (mixed)
            return -1;
        return value.isValid() && on(value.toLongLong()) ? 1 : 0;
    };
    if (action == "italicize:") {
        state.enabled = selected;
        if (selected && panelFontItalic && *panelFontItalic)
            state.state = 1;
        else
            state.state = fromCommon(
                [](Object* o) {
                    auto* outlet = dynamic_cast<FormOutlet*>(o);
                    return outlet ? QVariant(qlonglong(outlet->fontTraits())) : QVariant();
                },
                [](qint64 v) { return (v & FormFontTrait::Italic) != 0; });
        return state;
    }
    if (action == "outline:" || action == "underline:") {
        const bool outlineItem = action == "outline:";
        state.enabled = selected;
        state.state = fromCommon(
            [outlineItem](Object* o) {
                auto* field = dynamic_cast<FormTextField*>(o);
                if (!field)
                    return QVariant();
                return outlineItem ? QVariant(qlonglong(field->strokeWidth() != 0))
                                   : QVariant(qlonglong(field->underlineStyle()));
            },
            [](qint64 v) { return v != 0; });
        return state;
    }
    if (action == "showMisspelledWords:") {
        state.enabled = m_spellChecker && m_spellChecker->isAvailable();
        state.state = state.enabled && m_checksSpelling ? 1 : 0;
        return state;
    }
    return state;
}

// ---- Drawing ----

void FormEditor::setDrawsElementCaptions(bool draws) {
    if (draws == m_drawsCaptions)
        return;
    m_drawsCaptions = draws;
    invalidateAll();
}

void FormEditor::setDrawsElementIconBadges(bool draws) {
    if (draws == m_drawsBadges)
        return;
    m_drawsBadges = draws;
    invalidateAll();
}

void FormEditor::setDrawsHiddenElements(bool draws) {
    if (draws == m_drawsHidden)
        return;
    m_drawsHidden = draws;
    invalidateAll();
}

QList<QImage> FormEditor::iconBadges(Object* element) {
    if (!m_drawsBadges || !m_dataSource)
        return {};
    return m_dataSource->iconBadgesForElement(*this, element).value_or(QList<QImage>());
}

void FormEditor::fillButtonSpec(FormButtonSpec& spec, FormButton* button) const {
    spec = FormButtonSpec{};
    const FourCharCode type = button->formElementType();
    spec.buttonType = type == FormElementType::RadioButton ? 4 : type == FormElementType::Switch ? 3 : 7;
    spec.allowsMixedState = button->allowsMixedState();
    spec.bordered = button->bordered();
    spec.enabled = button->enabled();
    spec.state = button->state();
    spec.alignment = button->textAlignment();
    spec.transparent = button->transparent();
    spec.imageName = button->imageName();
    spec.imagePosition = button->imagePosition();
    spec.keyEquivalent = button->keyEquivalent();
    spec.titleShown = spec.imagePosition != 1;
    if (spec.titleShown) {
        spec.title = button->title();
        spec.alternateTitle = button->alternateTitle();
    }
    spec.borderless = spec.buttonType == 3;
}

void FormEditor::fillTextSpec(FormRenderSpec& spec, FormTextField* field) {
    FormTextSpec& text = spec.text;
    text.borderType = field->borderType();
    text.drawsBackground = field->drawsBackground();
    text.editable = field->editable();
    text.enabled = field->enabled();
    text.placeholder = field->placeholderString();
    text.alignment = field->textAlignment();
    text.monospaced = text.alignment == FormMonospacedAlignment;
    text.rounded = field->rounded();
    text.textColour = field->textColour();
    text.backgroundColour = text.drawsBackground ? field->backgroundColour() : QColor();
    const QString value = field->stringValue();
    text.text = value;
    if (!value.isNull()) {
        if (const Formatter* formatter = field->outletFormatter()) {
            QVariant object;
            QString description;
            if (formatter->getObjectValue(&object, value, &description)) {
                text.text = formatter->stringForObjectValue(object);
            } else {
                log::warning(description);
                text.text = QString();
            }
        }
        text.underlineStyle = field->underlineStyle();
        const double stroke = field->strokeWidth();
        text.strokeWidth = std::isfinite(stroke) && std::abs(stroke) < 1000 ? int(std::trunc(stroke)) : 0;
        // Styled text is the outlet's own string, not the formatted one.
        if (text.underlineStyle != 0 || text.strokeWidth != 0 || spec.font.italic)
            text.text = value;
        if (m_checksSpelling)
            text.misspelled = misspelledWords(text.text);
    }
}

FormRenderSpec FormEditor::renderSpec(Object* object) {
    FormRenderSpec spec;
    spec.element = object;
    FormElement* element = formElement(object);
    if (!element)
        return spec;
    spec.type = element->formElementType();
    spec.frame = frameOf(object);
    spec.clipRect = clipRectForElement(object);
    m_drawnClipRects.insert(object, spec.clipRect);
    spec.knobs = shouldDrawSelectionHandlesForElement(object);
    if (spec.knobs) {
        const int mask = element->knobMask();
        for (int knob = 1; knob <= 128; knob <<= 1) {
            if (mask & knob)
                spec.knobRects.append(rectForKnob(knob, spec.frame));
        }
    }
    auto warnOnce = [&](const QString& text) {
        if (m_warned.contains(object))
            return;
        m_warned.insert(object);
        log::warning(text);
    };

    if (auto* graphic = dynamic_cast<FormGraphic*>(object)) {
        spec.kind = FormRenderSpec::Kind::Path;
        spec.path = graphic->bezierPath();
        spec.fillColour = graphic->fillColour();
        spec.strokeColour = graphic->strokeColour();
        spec.fills = graphic->drawsFill() && spec.fillColour.isValid();
        spec.strokes = graphic->drawsStroke() && spec.strokeColour.isValid();
        const double width = graphic->strokeWidth();
        spec.lineWidth = std::isfinite(width) && width >= 0 && width < 1000 ? width : 1;
    } else if (auto* outlet = dynamic_cast<FormOutlet*>(object)) {
        using namespace FormElementType;
        spec.font = fontSpecForElement(object);
        spec.controlSize = outlet->controlSize();
        auto* button = dynamic_cast<FormButton*>(object);
        auto* field = dynamic_cast<FormTextField*>(object);
        const FourCharCode type = spec.type;
        if (type == Button || type == Switch || type == RadioButton || type == PopUpButton) {
            if (button) {
                spec.kind = FormRenderSpec::Kind::Cell;
                spec.cellName = type == Button        ? QStringLiteral("FormButton")
                                : type == Switch      ? QStringLiteral("FormSwitchButton")
                                : type == RadioButton ? QStringLiteral("FormRadioButton")
                                                      : QStringLiteral("FormPopUpButton");
                fillButtonSpec(spec.button, button);
            }
        } else if (type == TextField || type == ComboBox || type == DatePicker) {
            if (field) {
                spec.kind = FormRenderSpec::Kind::Cell;
                spec.cellName = type == ComboBox     ? QStringLiteral("FormComboBox")
                                : type == DatePicker ? QStringLiteral("FormDatePicker")
                                : field->textAlignment() == FormMonospacedAlignment
                                    ? QStringLiteral("FormTextFieldMonospaced")
                                    : QStringLiteral("FormTextField");
                fillTextSpec(spec, field);
                spec.text.bezeled = type == ComboBox || spec.text.borderType == 2;
            }
        } else if (type == Image) {
            spec.kind = FormRenderSpec::Kind::Cell;
            spec.cellName = QStringLiteral("FormImage");
            if (object->keyTable().find(QStringLiteral("imageName")))
                spec.imageName = object->valueForKey(QStringLiteral("imageName")).toString();
        } else if (type == RadioGroup) {
            if (auto* group = dynamic_cast<FormRadioGroup*>(object)) {
                spec.kind = FormRenderSpec::Kind::Matrix;
                const QSizeF size = group->buttonSize();
                const QSizeF spacing = group->buttonSpacing();
                const unsigned rows = group->numberOfRows(), columns = group->numberOfColumns();
                const QList<FormButton*> buttons = group->orderedButtons();
                if (qint64(rows) * columns <= MaximumRadioButtons && usableRect(QRectF(QPointF(), size)) &&
                    usableRect(QRectF(QPointF(), spacing))) {
                    for (unsigned r = 0; r < rows; ++r) {
                        for (unsigned c = 0; c < columns; ++c) {
                            FormRenderSpec::MatrixCell cell;
                            cell.rect = QRectF(spec.frame.x() + c * (size.width() + spacing.width()),
                                               spec.frame.y() + r * (size.height() + spacing.height()), size.width(),
                                               size.height());
                            const qsizetype index = qsizetype(columns) * r + c;
                            FormButton* cellButton = buttons.value(index);
                            if (!cellButton) {
                                cell.missing = true;
                                warnOnce(QStringLiteral("a FormRadioGroup does not define enough buttons to "
                                                        "accommodate its rows and columns: %1")
                                             .arg(object->className()));
                            } else {
                                fillButtonSpec(cell.button, cellButton);
                                cell.selected = m_selectedRadioButtons.contains(dynamic_cast<Object*>(cellButton));
                                cell.transparent = cellButton->transparent();
                            }
                            spec.cells.append(cell);
                        }
                    }
                } else {
                    warnOnce(QStringLiteral("FormEditorView not drawing a radio group of more than %1 buttons.")
                                 .arg(MaximumRadioButtons));
                }
            }
        } else if (type == TextView) {
            spec.kind = FormRenderSpec::Kind::TextView;
            warnOnce(QStringLiteral("Unable to draw %1 outlets...not yet supported").arg(QStringLiteral("TextView")));
        } else if (type != ColourWell) {
            warnOnce(QStringLiteral("Warning: FormEditorView unable to reload undefined form element type: %1")
                         .arg(typeName(type))
                         .mid(9));
        }
        spec.hiddenTint = outlet->hidden();
        spec.transparentWash = button && button->transparent();
        if (m_drawsCaptions && m_dataSource) {
            const std::optional<QString> caption = m_dataSource->captionForElement(*this, object);
            if (caption && !caption->isNull()) {
                spec.caption = *caption;
                spec.captionShown = true;
                spec.captionBordered = type == TextField ? (field && field->borderType() != 0) : outlet->bordered();
            }
        }
        return spec;
    }
    if (m_drawsCaptions && m_dataSource) {
        const std::optional<QString> caption = m_dataSource->captionForElement(*this, object);
        if (caption && !caption->isNull()) {
            spec.caption = *caption;
            spec.captionShown = true;
        }
    }
    return spec;
}

} // namespace wf

/*
 * Turns a press, its drags and the release into edits of the form. mousePressed hit-tests the
 * point and picks one kind of tracking, or none; mouseDragged hands each point to the drag method
 * of that kind; mouseReleased replays the last point as a drag, finishes the kind's work and
 * resets m_tracking, which carries the gesture between these calls. Moves and resizes change
 * elements during the drag, while a rubber band or a radio button drag takes effect at release.
 */
#include "formeditor/FormMouseTracking.h"

#include "formeditor/FormEditorCanvas.h"
#include "formeditor/FormEditorDisplay.h"
#include "formeditor/FormEditorGeometry.h"
#include "formeditor/FormGridSettings.h"
#include "formeditor/FormSelection.h"
#include "foundation/FormElement.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"

#include <cmath>

namespace wf {

using namespace formgeometry;

FormMouseTracking::FormMouseTracking(FormEditorCanvas& canvas, FormSelection& selection,
                                     FormRadioGroupEditing& radioGroups, const FormGridSettings& grid,
                                     const FormEditorDisplay& display, std::function<void()> pickedAnew)
    : m_canvas(canvas), m_selection(selection), m_radioGroups(radioGroups), m_grid(grid), m_display(display),
      m_pickedAnew(std::move(pickedAnew)) {}

FormMouseTracking::~FormMouseTracking() = default;

void FormMouseTracking::beginGesture(const QString& name) {
    // The old step is destroyed before the new one is built; a plain assignment would open the new
    // step while the old one was still alive.
    m_gesture.reset();
    m_gesture = std::make_unique<UndoManager::Step>(m_canvas.undoManager(), name, UndoManager::Step::Separate);
}

void FormMouseTracking::endGesture() { m_gesture.reset(); }

QRectF FormMouseTracking::selectionBounds() const {
    QRectF united;
    for (Object* selected : m_selection.selectedElements())
        united = united.isNull() ? frameOf(selected) : united.united(frameOf(selected));
    return united;
}

// The echoing flag records that the rulers were visible at the start, and the later calls go by
// it, so hiding the rulers in mid-drag does not leave an echo unstopped.
void FormMouseTracking::beginEcho(const QRectF& rect) {
    if (!m_display.rulersVisible || !m_display.rulersVisible())
        return;
    m_tracking.echoing = true;
    if (m_display.beginEchoingMove)
        m_display.beginEchoingMove(rect);
}

void FormMouseTracking::continueEcho(const QRectF& rect) {
    if (m_tracking.echoing && m_display.continueEchoingMove)
        m_display.continueEchoingMove(rect);
}

void FormMouseTracking::mousePressed(const QPointF& point, bool shift, bool option, int clickCount) {
    // A press during an open gesture ends that one first, so its undo step is closed and its final
    // work done before the record is overwritten.
    if (isTracking())
        mouseReleased(m_tracking.previous);
    m_tracking = Tracking{};
    m_tracking.start = m_tracking.previous = point;
    m_tracking.option = option;
    if (!usablePoint(point))
        return;
    Object* element = m_canvas.elementAtPoint(point);
    if (!element) {
        m_radioGroups.setEditedRadioButton(nullptr);
        if (!shift) {
            m_selection.clear();
            m_pickedAnew();
        }
        m_rubberbandIsDeselecting = option;
        m_tracking.kind = Kind::Rubberband;
        return;
    }
    if (clickCount >= 2) {
        m_radioGroups.setEditedRadioButton(nullptr);
        startEditingElement(element, point);
        return;
    }
    if (dynamic_cast<FormElement*>(element)->formElementType() == FormElementType::RadioGroup) {
        Object* button = m_radioGroups.radioButtonAtPoint(point);
        auto* clicked = dynamic_cast<FormButton*>(button);
        auto* edited = dynamic_cast<FormButton*>(m_radioGroups.editedRadioButton());
        // Clicks act on single buttons only while a button of this same group is being edited.
        // Shift toggles the button and starts no drag; without it the button becomes the sole
        // selection and may be dragged. Any other click falls through, closes the open group and
        // treats the element as a whole.
        if (clicked && edited && clicked->radioGroup() == edited->radioGroup()) {
            if (shift) {
                if (m_radioGroups.isSelected(button))
                    m_radioGroups.deselectRadioButton(button);
                else
                    m_radioGroups.selectRadioButton(button);
                return;
            }
            m_radioGroups.clearRadioButtonSelection();
            m_radioGroups.selectRadioButton(button);
            m_tracking.kind = Kind::RadioButton;
            m_tracking.element = element;
            m_tracking.button = button;
            beginGesture(QStringLiteral("Move Radio Button"));
            return;
        }
    }
    m_radioGroups.setEditedRadioButton(nullptr);
    trackClickedElement(element, shift, point);
}

// Without Shift, a selected element is resized if the point is on a knob and otherwise moved with
// the whole selection; an unselected one becomes the sole selection and can be moved in the same
// press. With Shift, the click adds the element and starts a move, or removes it and starts
// nothing.
void FormMouseTracking::trackClickedElement(Object* element, bool shift, const QPointF& point) {
    WF_ASSERT(element);
    // Must run after the selection is settled, since it measures the elements selected now. A
    // press at (25, 40) on bounds starting at (20, 30) gives a grab of (5, 10).
    auto startMove = [&] {
        const QRectF united = selectionBounds();
        m_tracking.kind = Kind::Move;
        m_tracking.grab = point - united.topLeft();
        beginGesture(QStringLiteral("Move"));
        beginEcho(united);
    };
    if (!shift) {
        if (m_selection.contains(element)) {
            if (const int knob = knobForElement(element, point)) {
                m_tracking.element = element;
                m_tracking.knob = knob;
                auto* group = dynamic_cast<FormRadioGroup*>(element);
                if (group && dynamic_cast<FormElement*>(element)->formElementType() == FormElementType::RadioGroup) {
                    const QSizeF size = group->buttonSize();
                    // The negated test refuses a NaN dimension as well. The press ends here with
                    // the kind still None, so no undo step is opened.
                    if (!(size.width() >= 1 && size.height() >= 1)) {
                        log::warning(QStringLiteral("Cannot resize radio group with invalid buttonSize (%1, %2).")
                                         .arg(size.width(), 0, 'f', 1)
                                         .arg(size.height(), 0, 'f', 1));
                        return;
                    }
                    m_tracking.kind = Kind::RadioKnob;
                    m_tracking.layout = RadioLayout{group->numberOfRows(), group->numberOfColumns(), size};
                } else {
                    m_tracking.kind = Kind::Knob;
                }
                beginGesture(QStringLiteral("Resize"));
                beginEcho(frameOf(element));
                return;
            }
            startMove();
        } else {
            m_selection.clear();
            m_selection.selectElement(element);
            m_pickedAnew();
            startMove();
        }
    } else if (m_selection.contains(element)) {
        m_selection.deselectElement(element);
        m_pickedAnew();
    } else {
        m_selection.selectElement(element);
        m_pickedAnew();
        startMove();
    }
}

// The element selection is emptied for any element, but only a radio group opens: the button hit
// becomes both selected and edited, so later single clicks reach the group's buttons.
void FormMouseTracking::startEditingElement(Object* element, const QPointF& point) {
    m_selection.clear();
    m_pickedAnew();
    if (dynamic_cast<FormElement*>(element)->formElementType() != FormElementType::RadioGroup)
        return;
    if (Object* button = m_radioGroups.radioButtonAtPoint(point)) {
        m_radioGroups.selectRadioButton(button);
        m_radioGroups.setEditedRadioButton(button);
    }
}

void FormMouseTracking::mouseDragged(const QPointF& point) {
    if (!usablePoint(point))
        return;
    switch (m_tracking.kind) {
    case Kind::None:
        break;
    case Kind::Move:
        dragMove(point);
        break;
    case Kind::Knob:
        dragKnob(point);
        break;
    case Kind::RadioKnob:
        dragRadioKnob(point);
        break;
    case Kind::Rubberband:
        dragRubberband(point);
        break;
    case Kind::RadioButton:
        dragRadioButton(point);
        break;
    }
}

void FormMouseTracking::mouseReleased(const QPointF& point) {
    const Kind kind = m_tracking.kind;
    if (kind == Kind::None)
        return;
    // The release point counts as a last drag. The kind is cleared only after it, since
    // mouseDragged chooses by it, and the rest of the record stays because the steps below still
    // read it.
    mouseDragged(point);
    m_tracking.kind = Kind::None;
    if (m_tracking.echoing && m_display.stopEchoingMove)
        m_display.stopEchoingMove();
    switch (kind) {
    case Kind::Move:
        if (m_tracking.moved)
            m_selection.setKnobsHidden(false);
        break;
    case Kind::RadioKnob:
        // Option changed the counts, so sizeToFit runs once, after the last of them and before the
        // undo step is closed.
        if (m_tracking.option && m_canvas.isLoadedElement(m_tracking.element)) {
            if (auto* group = dynamic_cast<FormRadioGroup*>(m_tracking.element))
                group->sizeToFit();
            m_canvas.invalidateElement(m_tracking.element);
        }
        break;
    case Kind::Rubberband: {
        // With A and B selected and B and C in the band, adding gives A, B, C and deselecting
        // leaves A. The work is done on a copy and set in one call.
        QList<Object*> selection = m_selection.selectedElements();
        for (Object* element : std::as_const(m_rubberbandElements)) {
            if (m_rubberbandIsDeselecting)
                selection.removeAll(element);
            else if (!selection.contains(element))
                selection.append(element);
        }
        const QList<Object*> band = m_rubberbandElements;
        m_rubberbandElements.clear();
        m_canvas.invalidate(m_rubberbandRect.adjusted(-1, -1, 1, 1));
        m_rubberbandRect = QRectF();
        m_selection.setSelectedElements(selection);
        for (Object* element : band)
            m_canvas.invalidateElement(element);
        m_pickedAnew();
        break;
    }
    case Kind::RadioButton:
        dropRadioButton(point);
        break;
    default:
        break;
    }
    m_tracking = Tracking{};
    endGesture();
}

void FormMouseTracking::dragMove(const QPointF& pointer) {
    QPointF p = pointer;
    if (!m_tracking.moved) {
        // A move starts once either axis has gone 2 points: (1.5, 1.5) is still a click, (2, 0) is
        // a move. After that, smaller offsets are followed too.
        if (std::abs(p.x() - m_tracking.start.x()) < 2 && std::abs(p.y() - m_tracking.start.y()) < 2)
            return;
        m_tracking.moved = true;
        m_selection.setKnobsHidden(true);
    }
    // The selection's corner is snapped, not the pointer. With a grab of 5 and the pointer at 33,
    // the corner would be at 28; if the grid puts that at 30, p becomes 35. After a press at 25
    // the delta is 10, taking the corner from 20 to 30.
    if (m_grid.snapsToGrid())
        p = m_grid.snapPointToGrid(p - m_tracking.grab) + m_tracking.grab;
    if (p == m_tracking.previous)
        return;
    const QPointF delta = p - m_tracking.previous;
    m_tracking.previous = p;
    m_selection.moveSelectedElementsBy(delta.x(), delta.y());
    continueEcho(selectionBounds());
}

void FormMouseTracking::dragKnob(const QPointF& pointer) {
    Object* object = m_tracking.element;
    if (!m_canvas.isLoadedElement(object) || !usableRect(dynamic_cast<FormElement*>(object)->frame()))
        return;
    const QPointF p = m_grid.snapsToGrid() ? m_grid.snapPointToGrid(pointer) : pointer;
    const QRectF frame = frameForElement(object, m_tracking.knob, p);
    if (frame == frameOf(object))
        return;
    m_canvas.invalidateElement(object);
    dynamic_cast<FormElement*>(object)->setFrame(frame);
    m_canvas.invalidateElement(object);
    continueEcho(frame);
}

// The frame follows the pointer without snapping to the grid. Option, as held at the press,
// decides for the whole drag whether the counts or the button size adapt to the frame.
void FormMouseTracking::dragRadioKnob(const QPointF& p) {
    Object* object = m_tracking.element;
    auto* group = dynamic_cast<FormRadioGroup*>(object);
    if (!group || !m_canvas.isLoadedElement(object))
        return;
    const QRectF frame = frameForElement(object, m_tracking.knob, p);
    std::optional<RadioLayout> layout =
        FormRadioGroupEditing::radioLayoutForFrame(frame, m_tracking.layout, group->buttonSpacing(), m_tracking.option);
    if (!layout)
        return;
    m_canvas.invalidateElement(object);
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
    // The next drag computes from this layout, so it subtracts the spacing for the counts reached
    // so far.
    m_tracking.layout = *layout;
    m_canvas.invalidateElement(object);
    continueEcho(frame);
}

void FormMouseTracking::dragRubberband(const QPointF& p) {
    // Back at the start point there is no band: the old one is erased and its elements let go, so
    // a release here leaves the selection as it is.
    if (p == m_tracking.start) {
        if (!m_rubberbandRect.isNull()) {
            m_canvas.invalidate(m_rubberbandRect.adjusted(-1, -1, 1, 1));
            for (Object* element : std::as_const(m_rubberbandElements))
                m_canvas.invalidateElement(element);
            m_rubberbandRect = QRectF();
            m_rubberbandElements.clear();
        }
        return;
    }
    const QRectF band = QRectF(m_tracking.start, p).normalized();
    if (band == m_rubberbandRect)
        return;
    QList<Object*> inside;
    // Overlap is enough; an element need not lie wholly inside. QRectF finds no intersection for a
    // band without width or height, so a perfectly straight drag catches nothing.
    for (Object* element : m_canvas.elements()) {
        const QRectF frame = frameOf(element);
        if (!frame.isNull() && frame.intersects(band))
            inside.append(element);
    }
    m_canvas.invalidate(m_rubberbandRect.adjusted(-1, -1, 1, 1));
    m_canvas.invalidate(band.adjusted(-1, -1, 1, 1));
    const QList<Object*> old = m_rubberbandElements;
    m_rubberbandRect = band;
    m_rubberbandElements = inside;
    for (Object* element : old)
        m_canvas.invalidateElement(element);
    for (Object* element : std::as_const(inside))
        m_canvas.invalidateElement(element);
}

void FormMouseTracking::dragRadioButton(const QPointF& p) {
    auto* button = dynamic_cast<FormButton*>(m_tracking.button);
    Object* groupObject = m_tracking.element;
    if (!button || !m_canvas.isLoadedElement(groupObject))
        return;
    const QRectF groupFrame = frameOf(groupObject);
    if (!m_tracking.moved) {
        if (std::abs(p.x() - m_tracking.start.x()) < 2 && std::abs(p.y() - m_tracking.start.y()) < 2)
            return;
        m_tracking.moved = true;
        // A button's frame is relative to its group, so the group's corner is added. The layout's
        // button size merely stores the dragged button's size here.
        const QRectF area = button->frame().translated(groupFrame.topLeft());
        m_tracking.grab = m_tracking.start - area.topLeft();
        m_tracking.layout.buttonSize = area.size();
    }
    if (p == m_tracking.previous && m_radioDragRect)
        return;
    m_tracking.previous = p;
    QRectF rect(p - m_tracking.grab, m_tracking.layout.buttonSize);
    // Each side that sticks out of the group is pushed back. In a group from x 100 to 200, a
    // button 30 wide asked for at 185 would end at 215 and is moved left to 170.
    if (rect.x() < groupFrame.x())
        rect.moveLeft(groupFrame.x());
    if (rect.right() > groupFrame.right())
        rect.moveLeft(groupFrame.right() - rect.width());
    if (rect.y() < groupFrame.y())
        rect.moveTop(groupFrame.y());
    if (rect.bottom() > groupFrame.bottom())
        rect.moveTop(groupFrame.bottom() - rect.height());
    if (m_radioDragRect)
        m_canvas.invalidate(*m_radioDragRect);
    m_radioDragRect = rect;
    m_canvas.invalidate(rect);
}

void FormMouseTracking::dropRadioButton(const QPointF& p) {
    if (!m_tracking.moved || !m_radioDragRect)
        return;
    const QRectF rect = *m_radioDragRect;
    m_radioDragRect.reset();
    const QRectF groupFrame = frameOf(m_tracking.element);
    // Outside the group the pointer hits none of its buttons, so the corner of the clamped
    // rectangle is used in its place.
    const QPointF drop = groupFrame.contains(p) ? p : rect.topLeft();
    auto* dragged = dynamic_cast<FormButton*>(m_tracking.button);
    Object* targetObject = m_radioGroups.radioButtonAtPoint(drop);
    auto* target = dynamic_cast<FormButton*>(targetObject);
    // The two buttons trade sorted index and frame: indexes 1 and 4 become 4 and 1, and no other
    // button shifts. A drop on the button itself or on none changes nothing.
    if (dragged && target && target != dragged) {
        const int index = dragged->sortedIndex();
        dragged->setSortedIndex(target->sortedIndex());
        target->setSortedIndex(index);
        const QRectF frame = dragged->frame();
        dragged->setFrame(target->frame());
        target->setFrame(frame);
    }
    m_canvas.invalidateAll();
}

} // namespace wf

/*
 * Turns mouse presses, drags and releases into selecting, moving, resizing, rubberbanding and the
 * swapping of radio buttons. mousePressed resets m_tracking and picks its kind, mouseDragged hands
 * usable points to the drag method for that kind, and mouseReleased runs a last drag step,
 * finishes the work and resets m_tracking. Moves, resizes and radio button drags open an undo step
 * at the press and keep it open until the release, so a whole drag is undone at once.
 */
#include "formeditor/FormEditor.h"
#include "formeditor/FormEditorGeometry.h"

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

using namespace formgeometry;

// ---- Tracking ----

void FormEditor::beginGesture(const QString& name) {
    // The old step must be destroyed before the new one is made: assigning alone would construct
    // the new step while the old one was still open.
    m_gesture.reset();
    m_gesture = std::make_unique<UndoManager::Step>(m_undoManager, name, UndoManager::Step::Separate);
}

void FormEditor::endGesture() { m_gesture.reset(); }

QRectF FormEditor::selectionBounds() const {
    QRectF united;
    for (Object* selected : selectedElements())
        united = united.isNull() ? frameOf(selected) : united.united(frameOf(selected));
    return united;
}

// Echoing is decided once, at the start of the drag. The flag, not the rulers' state, steers
// continueEcho and the stop call in mouseReleased, so an echo that was begun is ended even if the
// rulers are hidden in mid-drag.
void FormEditor::beginEcho(const QRectF& rect) {
    if (!m_display.rulersVisible || !m_display.rulersVisible())
        return;
    m_tracking.echoing = true;
    if (m_display.beginEchoingMove)
        m_display.beginEchoingMove(rect);
}

void FormEditor::continueEcho(const QRectF& rect) {
    if (m_tracking.echoing && m_display.continueEchoingMove)
        m_display.continueEchoingMove(rect);
}

void FormEditor::mousePressed(const QPointF& point, bool shift, bool option, int clickCount) {
    // A gesture that is still running is ended first, because the reset below would lose its kind
    // and echo flag, and with them the stop call and the closing of its undo step.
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
    // Single buttons are handled only while a button of the same group is being edited, which a
    // double click starts. Otherwise a click on a radio group falls through and treats the group
    // like another element.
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

// Without Shift, a press on a selected element grabs a knob or moves the whole selection, and a
// press on an unselected one selects it alone and moves it. With Shift, a selected element leaves
// the selection without a drag, while an unselected one joins it and all move together.
void FormEditor::trackClickedElement(Object* element, bool shift, const QPointF& point) {
    WF_ASSERT(element);
    // Must run after the selection has been changed, since the bounds are taken from it. grab is
    // the pointer's distance from the top left corner of the bounds: a press at (18, 12) on bounds
    // at (13, 7) gives (5, 5).
    auto startMove = [&] {
        const QRectF united = selectionBounds();
        m_tracking.kind = TrackingKind::Move;
        m_tracking.grab = point - united.topLeft();
        beginGesture(QStringLiteral("Move"));
        beginEcho(united);
    };
    if (!shift) {
        if (isSelected(element)) {
            if (const int knob = knobForElement(element, point)) {
                m_tracking.element = element;
                m_tracking.knob = knob;
                auto* group = dynamic_cast<FormRadioGroup*>(element);
                if (group && formElement(element)->formElementType() == FormElementType::RadioGroup) {
                    const QSizeF size = group->buttonSize();
                    // Written as a negated test so that NaN fails too, as comparisons with NaN are
                    // false. radioLayoutForFrame later divides by this size, so no drag is started
                    // with one below 1.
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
                beginEcho(frameOf(element));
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
    // The kind is copied because m_tracking.kind is cleared before the finishing work. The other
    // fields must last until after the switch, since dropRadioButton and the cases below still
    // read them.
    const TrackingKind kind = m_tracking.kind;
    if (kind == TrackingKind::None)
        return;
    // Brings the drag to the release point. An unusable point is ignored, which leaves the last
    // drag step standing.
    mouseDragged(point);
    m_tracking.kind = TrackingKind::None;
    if (m_tracking.echoing && m_display.stopEchoingMove)
        m_display.stopEchoingMove();
    switch (kind) {
    case TrackingKind::Move:
        if (m_tracking.moved)
            setKnobsHidden(false);
        break;
    case TrackingKind::RadioKnob:
        // With Option the drag changed the counts, so the frame can end in the middle of a cell;
        // the group is fitted once the counts are final.
        if (m_tracking.option && m_elementIndex.contains(m_tracking.element)) {
            if (auto* group = dynamic_cast<FormRadioGroup*>(m_tracking.element))
                group->sizeToFit();
            invalidateElement(m_tracking.element);
        }
        break;
    case TrackingKind::Rubberband: {
        QList<Object*> selection = selectedElements();
        // The drag has left the selection alone until now, keeping the band apart in
        // m_rubberbandElements. With A and B selected and a band over B and C, the result is A, B
        // and C, or only A when deselecting. Without Shift the press has already cleared the
        // selection.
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
        // Under two points on both axes the press still counts as a click and moves nothing. Once
        // moved is set the test no longer applies, so the selection can be dragged back to its
        // start.
        if (std::abs(p.x() - m_tracking.start.x()) < 2 && std::abs(p.y() - m_tracking.start.y()) < 2)
            return;
        m_tracking.moved = true;
        setKnobsHidden(true);
    }
    // Snaps the top left corner of the selection's bounds, not the pointer. With a spacing of 10,
    // bounds at (13, 7) and a press at (18, 12), a drag to (30, 12) puts the corner at (25, 7),
    // snapped to (30, 10), so p is (35, 15). The delta (17, 3) then brings the bounds onto the
    // grid.
    if (m_grid.snapsToGrid())
        p = m_grid.snapPointToGrid(p - m_tracking.grab) + m_tracking.grab;
    if (p == m_tracking.previous)
        return;
    const QPointF delta = p - m_tracking.previous;
    m_tracking.previous = p;
    moveSelectedElementsBy(delta.x(), delta.y());
    continueEcho(selectionBounds());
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
    // The element may have left the form during the drag, so its pointer is looked up in
    // m_elementIndex before it is used.
    if (!m_elementIndex.contains(object) || !usableRect(formElement(object)->frame()))
        return;
    const QPointF p = m_grid.snapsToGrid() ? m_grid.snapPointToGrid(pointer) : pointer;
    const QRectF frame = frameForElement(object, m_tracking.knob, p);
    if (frame == frameOf(object))
        return;
    invalidateElement(object);
    formElement(object)->setFrame(frame);
    invalidateElement(object);
    continueEcho(frame);
}

// Works out the group's layout for a dragged frame. With changesCount the button size stays and
// rows and columns follow the frame; otherwise the counts stay and the buttons grow or shrink.
// Nothing is returned for a button size under 1 or an unusable frame, and a spacing that is not
// finite counts as 0.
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
        // The gaps are counted from the current rows and columns, and 2 points of slack let a
        // nearly complete cell count. With 3 rows of 18 and a spacing of 2, a height of 56 gives
        // (56 - 4 + 2) / 18 = 3 rows, and 78 gives 76 / 18, cut to 4.
        layout.rows = count((frame.height() - (rows - 1) * sh + 2) / size.height());
        layout.columns = count((frame.width() - (columns - 1) * sw + 2) / size.width());
        if (layout.rows * layout.columns > unsigned(MaximumRadioButtons))
            layout.columns = std::max(1u, unsigned(MaximumRadioButtons) / layout.rows);
    } else {
        // The space left after the gaps is shared evenly: a width of 104 with 3 columns and a
        // spacing of 4 gives (104 - 8) / 3 = 32.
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
    continueEcho(frame);
}

void FormEditor::dragRubberband(const QPointF& p) {
    // Back at the starting point the band is gone: its area and elements are repainted and both
    // members emptied, so a release here leaves the selection as it was.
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
    // The old list is kept so that elements the band has just left are repainted too, along with
    // those now in it.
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
        // Button frames are relative to their group, so the group's corner is added: a button at
        // (20, 0) in a group at (100, 50) starts at (120, 50). A press at (125, 58) then gives the
        // grab (5, 8). layout.buttonSize serves here as the size of the dragged rectangle.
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
    // A pointer outside the group still drops, at the top left corner of the rectangle that
    // dragRadioButton has held within the group.
    const QPointF drop = groupFrame.contains(p) ? p : rect.topLeft();
    auto* dragged = dynamic_cast<FormButton*>(m_tracking.button);
    Object* targetObject = radioButtonAtPoint(drop);
    auto* target = dynamic_cast<FormButton*>(targetObject);
    // Index and frame are exchanged together, so the order of the buttons keeps matching their
    // places. Dropped on itself or where no button is found, the button stays.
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

// ---- Radio groups ----

std::optional<std::pair<int, int>> FormEditor::radioCellAtOffset(const QPointF& offset, const QSizeF& size,
                                                                 const QSizeF& spacing, unsigned rows,
                                                                 unsigned columns) {
    // The pitch is a button's size plus the spacing, so a point in a gap belongs to the cell
    // before it. With buttons of 18 x 18 and a spacing of 4 x 2 the pitch is 22 x 20, and the
    // offset (50, 25) falls in row 1, column 2.
    const double pitchX = size.width() + spacing.width();
    const double pitchY = size.height() + spacing.height();
    // Negative offsets are refused here because trunc would turn -5 / 22 into 0 and so hit the
    // first column.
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
    // Cells are numbered row by row: row 1, column 2 of 3 columns is index 5. An index without a
    // button is logged and answered with null.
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

// Null ends the editing: the edited button and the selected ones are forgotten together, with a
// repaint only if there was something to forget. A button is merely stored, without being
// selected.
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

} // namespace wf

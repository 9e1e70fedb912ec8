/*
 * Maps points to the buttons of a radio group, works out a group's layout for a new frame, and
 * keeps which buttons are edited and selected. radioButtonAtPoint asks the canvas for the group,
 * has radioCellAtOffset turn the offset into a cell and looks that cell up in the group's ordered
 * buttons. The edited and selected buttons are held as bare pointers, so forget must drop them
 * when the elements are loaded again.
 */
#include "formeditor/FormRadioGroupEditing.h"

#include "formeditor/FormEditorCanvas.h"
#include "formeditor/FormEditorGeometry.h"
#include "foundation/FormElement.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"

#include <algorithm>
#include <cmath>

namespace wf {

using namespace formgeometry;

// Each cell takes in the gap after it: with buttons 20 wide and 4 apart, offsets from 0 to under
// 24 are column 0, and 50 is column 2. Negative offsets are refused before truncation, which would
// turn -0.5 into 0, and the bounds are compared as doubles, so a huge offset never reaches the
// cast to int.
std::optional<std::pair<int, int>> FormRadioGroupEditing::radioCellAtOffset(const QPointF& offset, const QSizeF& size,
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

std::optional<FormRadioGroupEditing::RadioLayout> FormRadioGroupEditing::radioLayoutForFrame(const QRectF& frame,
                                                                                             const RadioLayout& current,
                                                                                             const QSizeF& spacing,
                                                                                             bool changesCount) {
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
        // The gaps of the current counts are taken off and 2 points of slack added. Three rows 20
        // high and 4 apart, in a frame now 86 high, give (86 - 8 + 2) / 20 = 4 rows.
        layout.rows = count((frame.height() - (rows - 1) * sh + 2) / size.height());
        layout.columns = count((frame.width() - (columns - 1) * sw + 2) / size.width());
        // Rows win over columns at the limit: 50 rows and 30 columns make 1500, so the columns
        // drop to 1000 / 50 = 20.
        if (layout.rows * layout.columns > unsigned(MaximumRadioButtons))
            layout.columns = std::max(1u, unsigned(MaximumRadioButtons) / layout.rows);
    } else {
        // A frame 100 wide with three columns 5 apart gives buttons (100 - 10) / 3 = 30 wide. A
        // size never falls below 1, which the next call requires.
        const double w = (frame.width() - (columns - 1) * sw) / columns;
        const double h = (frame.height() - (rows - 1) * sh) / rows;
        layout.buttonSize =
            QSizeF(std::isfinite(w) ? std::max(1.0, w) : 1.0, std::isfinite(h) ? std::max(1.0, h) : 1.0);
    }
    return layout;
}

Object* FormRadioGroupEditing::radioButtonAtPoint(const QPointF& point) const {
    Object* object = m_canvas.elementAtPoint(point);
    auto* group = dynamic_cast<FormRadioGroup*>(object);
    if (!group || group->formElementType() != FormElementType::RadioGroup)
        return nullptr;
    const QRectF frame = frameOf(object);
    const auto cell = radioCellAtOffset(point - frame.topLeft(), group->buttonSize(), group->buttonSpacing(),
                                        group->numberOfRows(), group->numberOfColumns());
    if (!cell)
        return nullptr;
    // Buttons are numbered row by row: with 3 columns, row 1 and column 2 give index 5.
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

void FormRadioGroupEditing::setEditedRadioButton(Object* button) {
    if (!button) {
        // Noted before clearing, so that a press with no group open causes no redraw.
        const bool had = m_editedRadioButton || !m_selectedRadioButtons.isEmpty();
        m_selectedRadioButtons.clear();
        m_editedRadioButton = nullptr;
        if (had)
            m_canvas.invalidateAll();
        return;
    }
    m_editedRadioButton = button;
}

void FormRadioGroupEditing::selectRadioButton(Object* button) {
    WF_ASSERT(button);
    if (m_selectedRadioButtons.contains(button))
        return;
    m_selectedRadioButtons.append(button);
    m_canvas.invalidateAll();
}

void FormRadioGroupEditing::deselectRadioButton(Object* button) {
    if (m_selectedRadioButtons.removeAll(button))
        m_canvas.invalidateAll();
}

void FormRadioGroupEditing::clearRadioButtonSelection() {
    if (m_selectedRadioButtons.isEmpty())
        return;
    m_selectedRadioButtons.clear();
    m_canvas.invalidateAll();
}

void FormRadioGroupEditing::forget() {
    m_selectedRadioButtons.clear();
    m_editedRadioButton = nullptr;
}

} // namespace wf

#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <utility>

namespace wf {

class FormEditorCanvas;
class Object;

// The buttons of a radio group opened for editing: the button being edited, the buttons selected and the one
// under a point; and the arithmetic of a group's grid of buttons, which the palette's cells share.
class FormRadioGroupEditing {
public:
    static constexpr int MaximumRadioButtons = 1000;

    struct RadioLayout {
        unsigned rows = 1;
        unsigned columns = 1;
        QSizeF buttonSize;
    };

    explicit FormRadioGroupEditing(FormEditorCanvas& canvas) : m_canvas(canvas) {}

    Object* radioButtonAtPoint(const QPointF& point) const;
    // (row, column) within the group for a point, or nothing outside its grid.
    static std::optional<std::pair<int, int>> radioCellAtOffset(const QPointF& offset, const QSizeF& buttonSize,
                                                                const QSizeF& spacing, unsigned rows, unsigned columns);
    // The counts (Option) or the button size for a group resized to the frame; nothing for a group whose button
    // size has a dimension under 1 point.
    static std::optional<RadioLayout> radioLayoutForFrame(const QRectF& frame, const RadioLayout& current,
                                                          const QSizeF& spacing, bool changesCount);

    Object* editedRadioButton() const { return m_editedRadioButton; }
    // Null closes the group: its buttons are deselected too.
    void setEditedRadioButton(Object* button);
    QList<Object*> selectedRadioButtons() const { return m_selectedRadioButtons; }
    bool isSelected(Object* button) const { return m_selectedRadioButtons.contains(button); }
    void selectRadioButton(Object* button);
    void deselectRadioButton(Object* button);
    void clearRadioButtonSelection();
    // Drops the edited and selected buttons without a redraw: the elements were loaded again.
    void forget();

private:
    FormEditorCanvas& m_canvas;
    Object* m_editedRadioButton = nullptr;
    QList<Object*> m_selectedRadioButtons;
};

} // namespace wf

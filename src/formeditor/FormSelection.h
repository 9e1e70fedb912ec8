#pragma once

#include <QList>
#include <QSet>
#include <functional>

namespace wf {

class FormEditorCanvas;
class Object;

// Which of the form's elements are selected, answered in the elements' order, and whether their knobs show.
class FormSelection {
public:
    // changed: told after each change of which elements are selected.
    FormSelection(FormEditorCanvas& canvas, std::function<void()> changed);

    QList<Object*> selectedElements() const;
    bool isEmpty() const { return m_selected.isEmpty(); }
    bool contains(Object* element) const { return m_selected.contains(element); }
    // Elements not loaded are left out, with a warning.
    void setSelectedElements(const QList<Object*>& elements);
    void selectElement(Object* element);
    void deselectElement(Object* element);
    void clear();
    // Drops the selection without a redraw or a notice: the elements it held are gone.
    void forget() { m_selected.clear(); }

    bool knobsHidden() const { return m_knobsHidden; }
    void setKnobsHidden(bool hidden);

    // Moves each selected element, without snapping.
    void moveSelectedElementsBy(double dx, double dy);

private:
    FormEditorCanvas& m_canvas;
    std::function<void()> m_changed;
    QSet<Object*> m_selected;
    bool m_knobsHidden = false;
};

} // namespace wf

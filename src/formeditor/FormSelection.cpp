/*
 * Holds the selection as a set of pointers and repaints the elements that a change touches. The
 * set answers membership alone; order comes from walking the canvas's elements, so a pointer the
 * canvas no longer lists is not returned. Changes of membership invalidate the elements first and
 * then call the callback, while hiding knobs and moving elements repaint without calling it.
 */
#include "formeditor/FormSelection.h"

#include "formeditor/FormEditorCanvas.h"
#include "formeditor/FormEditorGeometry.h"
#include "foundation/FormElement.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"

namespace wf {

using namespace formgeometry;

FormSelection::FormSelection(FormEditorCanvas& canvas, std::function<void()> changed)
    : m_canvas(canvas), m_changed(std::move(changed)) {}

QList<Object*> FormSelection::selectedElements() const {
    QList<Object*> selected;
    if (m_selected.isEmpty())
        return selected;
    for (Object* element : m_canvas.elements()) {
        if (m_selected.contains(element))
            selected.append(element);
    }
    return selected;
}

// The old selection is invalidated before the set is cleared, because selectedElements() reads
// that set. The callback runs even when the new selection equals the old one.
void FormSelection::setSelectedElements(const QList<Object*>& elements) {
    for (Object* element : selectedElements())
        m_canvas.invalidateElement(element);
    m_selected.clear();
    for (Object* element : elements) {
        if (m_canvas.isLoadedElement(element))
            m_selected.insert(element);
        else if (element)
            log::warning(QStringLiteral("FormEditorView unable to change selection."));
    }
    for (Object* element : selectedElements())
        m_canvas.invalidateElement(element);
    m_changed();
}

void FormSelection::selectElement(Object* element) {
    if (!element || m_selected.contains(element) || !m_canvas.isLoadedElement(element))
        return;
    m_selected.insert(element);
    m_canvas.invalidateElement(element);
    m_changed();
}

void FormSelection::deselectElement(Object* element) {
    if (!m_selected.remove(element))
        return;
    m_canvas.invalidateElement(element);
    m_changed();
}

// Returning early on an empty selection keeps a repeated clear from calling the callback again.
void FormSelection::clear() {
    if (m_selected.isEmpty())
        return;
    setSelectedElements({});
}

void FormSelection::setKnobsHidden(bool hidden) {
    if (m_knobsHidden == hidden)
        return;
    m_knobsHidden = hidden;
    for (Object* element : selectedElements())
        m_canvas.invalidateElement(element);
}

void FormSelection::moveSelectedElementsBy(double dx, double dy) {
    for (Object* object : selectedElements()) {
        auto* element = dynamic_cast<FormElement*>(object);
        const QRectF frame = element->frame();
        if (!usableRect(frame))
            continue;
        // Marked before and after the move, so both the place left and the place reached are
        // redrawn.
        m_canvas.invalidateElement(object);
        element->setFrame(frame.translated(dx, dy));
        m_canvas.invalidateElement(object);
    }
}

} // namespace wf

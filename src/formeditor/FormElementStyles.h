#pragma once

#include "formeditor/FormDrawPlan.h"

#include <QString>
#include <functional>

namespace wf {

class FormEditorCanvas;
class FormSelection;
class Object;

// The Italic, Outline and Underline commands and fonts of the form editor's elements, each command one undo step
// over the selection.
class FormElementStyles {
public:
    // fontChanged: told after Italic changed the selection's fonts, so the font panel shows them.
    FormElementStyles(FormEditorCanvas& canvas, const FormSelection& selection, std::function<void()> fontChanged)
        : m_canvas(canvas), m_selection(selection), m_fontChanged(std::move(fontChanged)) {}

    void italicize(int senderState);
    void outline(int senderState);
    void underline(int senderState);
    // Only the outlets' family, size, weight and italic are written.
    void setFont(Object* element, const QString& family, double size, bool bold, bool italic);
    static FormFontPlan fontPlanForElement(Object* element);

private:
    FormEditorCanvas& m_canvas;
    const FormSelection& m_selection;
    std::function<void()> m_fontChanged;
};

} // namespace wf

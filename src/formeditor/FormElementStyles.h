#pragma once

#include "formeditor/FormDrawPlan.h"

#include <QString>

namespace wf {

class FormEditor;
class Object;

// The Italic, Outline and Underline commands and fonts of the form editor's elements, each command one undo step
// over the selection.
class FormElementStyles {
public:
    explicit FormElementStyles(FormEditor& editor) : m_editor(editor) {}

    void italicize(int senderState);
    void outline(int senderState);
    void underline(int senderState);
    // Only the outlets' family, size, weight and italic are written.
    void setFont(Object* element, const QString& family, double size, bool bold, bool italic);
    static FormFontPlan fontPlanForElement(Object* element);

private:
    FormEditor& m_editor;
};

} // namespace wf

/*
 * Applies italic, outline and underline to the selected elements, and writes or reads the font of
 * a single one. Each command opens its undo step first, so the changes to all selected elements
 * are undone together; setFont opens none and leaves that to its caller. Elements that are not of
 * the type a command casts to are skipped.
 */
#include "formeditor/FormElementStyles.h"

#include "formeditor/FormEditorCanvas.h"
#include "formeditor/FormSelection.h"
#include "foundation/FormElement.h"
#include "platform/core/Object.h"
#include "platform/core/UndoManager.h"

#include <cmath>

namespace wf {

void FormElementStyles::italicize(int senderState) {
    UndoManager::Step step(m_canvas.undoManager(), QStringLiteral("Italic"), UndoManager::Step::Separate);
    for (Object* object : m_selection.selectedElements()) {
        auto* outlet = dynamic_cast<FormOutlet*>(object);
        if (!outlet)
            continue;
        unsigned traits = outlet->fontTraits();
        // A senderState of 1 switches the style off, other values switch it on. Italic and
        // Unitalic exclude each other, so setting one removes the other.
        if (senderState == 1)
            traits = (traits & ~FormFontTrait::Italic) | FormFontTrait::Unitalic;
        else
            traits = (traits | FormFontTrait::Italic) & ~FormFontTrait::Unitalic;
        if (traits != outlet->fontTraits())
            outlet->setFontTraits(traits);
        m_canvas.invalidateElement(object);
    }
    m_fontChanged();
}

void FormElementStyles::outline(int senderState) {
    UndoManager::Step step(m_canvas.undoManager(), QStringLiteral("Outline"), UndoManager::Step::Separate);
    for (Object* object : m_selection.selectedElements()) {
        if (auto* field = dynamic_cast<FormTextField*>(object)) {
            field->setStrokeWidth(senderState == 1 ? 0.0f : 3.0f);
            m_canvas.invalidateElement(object);
        }
    }
}

void FormElementStyles::underline(int senderState) {
    UndoManager::Step step(m_canvas.undoManager(), QStringLiteral("Underline"), UndoManager::Step::Separate);
    for (Object* object : m_selection.selectedElements()) {
        if (auto* field = dynamic_cast<FormTextField*>(object)) {
            field->setUnderlineStyle(senderState == 1 ? 0 : 1);
            m_canvas.invalidateElement(object);
        }
    }
}

void FormElementStyles::setFont(Object* object, const QString& family, double size, bool bold, bool italic) {
    auto* outlet = dynamic_cast<FormOutlet*>(object);
    if (!outlet)
        return;
    if (outlet->fontName() != family)
        outlet->setFontName(family);
    // A size that is not finite or not above 0 is stored as 0.
    const float points = std::isfinite(size) && size > 0 ? float(size) : 0.0f;
    if (outlet->fontSize() != points)
        outlet->setFontSize(points);
    // 2u is the bold bit. Both styles are cleared first and set again as asked; without italic, an
    // Unitalic flag that was there stays.
    unsigned traits = outlet->fontTraits() & ~(FormFontTrait::Italic | 2u);
    if (italic)
        traits = (traits | FormFontTrait::Italic) & ~FormFontTrait::Unitalic;
    if (bold)
        traits |= 2u;
    if (traits != outlet->fontTraits())
        outlet->setFontTraits(traits);
    m_canvas.invalidateElement(object);
}

FormFontPlan FormElementStyles::fontPlanForElement(Object* object) {
    FormFontPlan plan;
    auto* outlet = dynamic_cast<FormOutlet*>(object);
    if (!outlet)
        return plan;
    plan.name = outlet->fontName();
    const double size = outlet->fontSize();
    // Sizes of 10000 and more are also reported as 0, so the plan never carries a size outside
    // that range.
    plan.size = std::isfinite(size) && size > 0 && size < 10000 ? size : 0;
    plan.controlSize = outlet->controlSize();
    plan.italic = outlet->fontTraits() & FormFontTrait::Italic;
    plan.bold = outlet->fontTraits() & 2u;
    return plan;
}

} // namespace wf

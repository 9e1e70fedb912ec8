/*
 * Works out, for one menu action at a time, whether its item is enabled and which check mark it
 * carries. validateAction matches the action name against the known commands and answers from the
 * selection, the pasteboard flag or the spelling object. For the font items it gives commonValue a
 * reader that pulls one attribute out of a selected element, then turns the shared value into off,
 * on or mixed.
 */
#include "formeditor/FormMenuValidation.h"

#include "formeditor/FormSelection.h"
#include "formeditor/FormSpelling.h"
#include "foundation/FormElement.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Object.h"

namespace wf {

// An invalid result has two meanings, told apart by mixed: true when two elements disagree, false
// when no element has the attribute. Values 1, invalid, 1 give 1, while 1 and 0 stop the loop at
// once with mixed set.
QVariant FormMenuValidation::commonValue(const std::function<QVariant(Object*)>& read, bool* mixed) const {
    *mixed = false;
    QVariant common;
    bool first = true;
    for (Object* object : m_selection.selectedElements()) {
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

FormMenuValidation::MenuState FormMenuValidation::validateAction(const QString& action, bool pasteboardHasType,
                                                                 std::optional<bool> panelFontItalic) const {
    MenuState state;
    const bool selected = !m_selection.isEmpty();
    if (action == cmd::Cut || action == cmd::Copy || action == cmd::Duplicate || action == cmd::Delete) {
        state.enabled = selected;
        return state;
    }
    if (action == cmd::Paste) {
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
    if (action == cmd::Italicize) {
        state.enabled = selected;
        // Only an italic panel font settles the state here; a plain or unknown one leaves it to
        // the outlets in the selection.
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
    if (action == cmd::Outline || action == cmd::Underline) {
        const bool outlineItem = action == cmd::Outline;
        state.enabled = selected;
        state.state = fromCommon(
            [outlineItem](Object* o) {
                auto* field = dynamic_cast<FormTextField*>(o);
                if (!field)
                    return QVariant();
                // Stroke widths are reduced to 0 or 1 before they are compared, so outlines of
                // width 2 and 3 agree and show as on.
                return outlineItem ? QVariant(qlonglong(field->strokeWidth() != 0))
                                   : QVariant(qlonglong(field->underlineStyle()));
            },
            [](qint64 v) { return v != 0; });
        return state;
    }
    if (action == cmd::ShowMisspelledWords) {
        state.enabled = m_spelling.isAvailable();
        state.state = state.enabled && m_spelling.checks() ? 1 : 0;
        return state;
    }
    // An action not named above keeps the defaults, enabled and off.
    return state;
}

} // namespace wf

#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace wf {

class FormSelection;
class FormSpelling;
class Object;

// Whether the form editor's menu items are enabled, and their check state over the selection.
class FormMenuValidation {
public:
    struct MenuState {
        bool enabled = true;
        int state = 0; // -1 mixed, 0 off, 1 on
    };

    FormMenuValidation(const FormSelection& selection, const FormSpelling& spelling)
        : m_selection(selection), m_spelling(spelling) {}

    // The panel font's italic decides the Italic item's state when known.
    MenuState validateAction(const QString& action, bool pasteboardHasType,
                             std::optional<bool> panelFontItalic = std::nullopt) const;

private:
    QVariant commonValue(const std::function<QVariant(Object*)>& read, bool* mixed) const;

    const FormSelection& m_selection;
    const FormSpelling& m_spelling;
};

} // namespace wf

/*
 * Forwards the editor's spelling questions to a desktop checker held by reference, which must
 * outlive this object.
 */
#include "formeditor/ui/DesktopSpellChecking.h"

#include "platform/desktop/SpellChecker.h"

namespace wf {

bool DesktopSpellChecking::isAvailable() const { return m_checker.isAvailable(); }

std::optional<std::pair<int, int>> DesktopSpellChecking::nextMisspelledWord(const QString& text, int from) {
    return m_checker.nextMisspelledWord(text, from);
}

} // namespace wf

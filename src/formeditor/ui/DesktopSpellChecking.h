#pragma once

#include "formeditor/FormEditorViewDataSource.h"

namespace wf {

class SpellChecker;

// The form editor's spelling marks from the desktop's dictionary.
class DesktopSpellChecking : public SpellChecking {
public:
    explicit DesktopSpellChecking(const SpellChecker& checker) : m_checker(checker) {}
    bool isAvailable() const override;
    std::optional<std::pair<int, int>> nextMisspelledWord(const QString& text, int from) override;

private:
    const SpellChecker& m_checker;
};

} // namespace wf

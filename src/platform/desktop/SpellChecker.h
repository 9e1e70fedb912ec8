#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <utility>

class Hunspell;

namespace wf {

// The desktop's spelling dictionary (Hunspell), for the user's language or else US English. Without an
// installed dictionary it is unavailable and finds nothing.
class SpellChecker {
public:
    static SpellChecker& shared();

    // A dictionary named like "en_US", looked for in the given folders (the system's when empty).
    explicit SpellChecker(const QString& language = QString(), const QStringList& folders = {});
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool isAvailable() const { return m_dictionary != nullptr; }
    QString language() const { return m_language; }
    bool isWordCorrect(const QString& word) const;
    // The next misspelled word at or after `from`, as (start, length). Words with digits are never marked.
    std::optional<std::pair<int, int>> nextMisspelledWord(const QString& text, int from) const;

private:
    QString m_language;
    std::unique_ptr<Hunspell> m_dictionary;
    bool m_utf8 = true;
};

} // namespace wf

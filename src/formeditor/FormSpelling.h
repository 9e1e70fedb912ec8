#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace wf {

class SpellChecking;

// Whether the form editor marks misspelled words, and where they are in a text. The checker is the owner's.
class FormSpelling {
public:
    SpellChecking* checker() const { return m_checker; }
    void setChecker(SpellChecking* checker) { m_checker = checker; }
    // False without a checker or without a dictionary.
    bool isAvailable() const;
    bool checks() const { return m_checks; }
    void setChecks(bool checks) { m_checks = checks; }
    // (start, length) of each misspelled word, in order; empty when no checker is available.
    QList<std::pair<int, int>> misspelledWords(const QString& text) const;

private:
    SpellChecking* m_checker = nullptr;
    bool m_checks = false;
};

} // namespace wf

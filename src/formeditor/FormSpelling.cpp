/*
 * Walks a text with the checker, stepping past each word it reports, to list the misspelled ones.
 */
#include "formeditor/FormSpelling.h"

#include "formeditor/FormEditorViewDataSource.h"

#include <algorithm>

namespace wf {

bool FormSpelling::isAvailable() const { return m_checker && m_checker->isAvailable(); }

QList<std::pair<int, int>> FormSpelling::misspelledWords(const QString& text) const {
    QList<std::pair<int, int>> words;
    if (!isAvailable())
        return words;
    int position = 0;
    while (position < text.size()) {
        const auto word = m_checker->nextMisspelledWord(text, position);
        if (!word || word->first < position || word->first >= text.size())
            break;
        // A length of at least 1 moves the search forward, so the loop ends. In a text of 10, (8,
        // 5) becomes (8, 2).
        const int length = std::clamp(word->second, 1, int(text.size()) - word->first);
        words.append({word->first, length});
        position = word->first + length;
    }
    return words;
}

} // namespace wf

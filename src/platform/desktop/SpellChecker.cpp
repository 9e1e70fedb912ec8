/*
 * Finds a Hunspell dictionary on disk and walks text word by word to report the first one it
 * rejects. The constructor picks the dictionary once; both queries then only read it, and without
 * one they report no mistakes. The text walk cuts out words by Unicode boundaries and hands each
 * candidate to the single-word check.
 */
#include "platform/desktop/SpellChecker.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <hunspell/hunspell.hxx>

namespace wf {

namespace {

const QStringList& systemFolders() {
    static const QStringList folders = {QStringLiteral("/usr/share/hunspell"),
                                        QStringLiteral("/usr/share/myspell/dicts"),
                                        QStringLiteral("/usr/share/myspell")};
    return folders;
}

// Hunspell reads words of a few hundred bytes at most; longer ones are no words to check.
constexpr int LongestWord = 100;

} // namespace

SpellChecker& SpellChecker::shared() {
    static SpellChecker checker;
    return checker;
}

SpellChecker::SpellChecker(const QString& language, const QStringList& folders) {
    QStringList languages;
    if (!language.isEmpty())
        languages << language;
    else
        languages << QLocale::system().name() << QStringLiteral("en_US");
    // Language is the outer loop, so the user's own language in the last folder wins over en_US in
    // the first. An .aff without its .dic, or the reverse, doesn't count. If no pair turns up,
    // m_dictionary stays null.
    for (const QString& name : languages) {
        for (const QString& folder : folders.isEmpty() ? systemFolders() : folders) {
            const QString aff = QDir(folder).filePath(name + QStringLiteral(".aff"));
            const QString dic = QDir(folder).filePath(name + QStringLiteral(".dic"));
            if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile())
                continue;
            m_dictionary =
                std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
            m_language = name;
            m_utf8 =
                QString::fromStdString(m_dictionary->get_dict_encoding()).compare("UTF-8", Qt::CaseInsensitive) == 0;
            return;
        }
    }
}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the
// complete type to delete it.
SpellChecker::~SpellChecker() = default;

bool SpellChecker::isWordCorrect(const QString& word) const {
    // Whatever can't be judged passes as correct, so it is never marked. The limit counts UTF-16
    // units: 100 of them make at most 300 bytes of UTF-8.
    if (!m_dictionary || word.isEmpty() || word.size() > LongestWord)
        return true;
    const QByteArray bytes = m_utf8 ? word.toUtf8() : word.toLatin1();
    return m_dictionary->spell(std::string(bytes.constData(), size_t(bytes.size())));
}

std::optional<std::pair<int, int>> SpellChecker::nextMisspelledWord(const QString& text, int from) const {
    if (!m_dictionary || from < 0 || from >= text.size())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(from);
    // A start inside a word skips the rest of that word: in "teh cat" from 1, the finder moves to
    // 3 and the loop goes on to "cat" at 4.
    if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        finder.toNextBoundary();
    while (finder.position() >= 0 && finder.position() < text.size()) {
        const int start = int(finder.position());
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
            finder.toNextBoundary();
            continue;
        }
        // This also moves the finder to the word's end, where the next pass resumes. In "a teh"
        // the second word has start 2 and end 5, reported as (2, 3) if misspelled.
        const int end = int(finder.toNextBoundary());
        if (end < 0)
            break;
        const QString word = text.mid(start, end - start);
        const bool hasLetter = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        const bool hasDigit = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        if (hasLetter && !hasDigit && !isWordCorrect(word))
            return std::make_pair(start, end - start);
    }
    return std::nullopt;
}

} // namespace wf

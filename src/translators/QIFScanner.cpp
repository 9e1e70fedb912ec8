/*
 * Cuts a text held in memory into tokens for the QIF reader: a single character that opens a
 * field, or the rest of a line as its value. Each call starts at the shared read position and
 * moves it past what it took, so the caller's choice of method decides how the same text is cut. A
 * null string means that no token was there, while a blank value is empty but not null. Line
 * numbers count from 0 as line ends are passed, and the line where the last token began is kept
 * apart from the running count.
 */
#include "translators/QIFScanner.h"

#include <algorithm>
#include <array>

namespace wf {

namespace {

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    // Most characters read are printable ASCII, which no line end is.
    if (u > u'\r' && u < 0x0085)
        return false;
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// A token of one character: those of ASCII are made once over characters of their own, since every field begins
// with one; a string over raw characters is copied and dropped without counting its users.
QString characterToken(QChar c) {
    static const std::array<char16_t, 128> characters = [] {
        std::array<char16_t, 128> made{};
        for (char16_t u = 0; u < 128; ++u)
            made[u] = u;
        return made;
    }();
    // These strings point into the table above without owning it, so that table has to be static
    // and filled first.
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> made;
        for (char16_t u = 0; u < 128; ++u)
            made[u] = QString::fromRawData(reinterpret_cast<const QChar*>(&characters[u]), 1);
        return made;
    }();
    return c.unicode() < 128 ? ascii[c.unicode()] : QString(c);
}

} // namespace

void QIFScanner::setText(const QString& text) {
    m_string = text;
    m_location = 0;
    m_line = 0;
    m_tokenLine = 0;
}

// Looks ahead from the read position without moving it; at the end of the text the answer is true.
bool QIFScanner::restIsBlank() const {
    for (qsizetype i = m_location; i < m_string.size(); ++i)
        if (!m_string[i].isSpace() && !isLineEnd(m_string[i]))
            return false;
    return true;
}

int QIFScanner::lineEndLength(qsizetype at) const {
    if (at >= m_string.size() || !isLineEnd(m_string[at]))
        return 0;
    // "\r\n" is one line end, so line numbers stay right in files from Windows.
    if (m_string[at] == QLatin1Char('\r') && at + 1 < m_string.size() && m_string[at + 1] == QLatin1Char('\n'))
        return 2;
    return 1;
}

QString QIFScanner::nextCharacterToken() {
    // Read through the constant data: the text is never changed here, and indexing it otherwise asks whether
    // it is shared at every character.
    const QChar* text = m_string.constData();
    const qsizetype size = m_string.size();
    qsizetype at = m_location;
    while (at < size) {
        const QChar c = text[at];
        if (const int n = lineEndLength(at)) {
            at += n;
            ++m_line;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++at;
        } else {
            break;
        }
    }
    // Noted after the skipping, so the token gets its own line: for "\n\n D" read from the start
    // this is 2, not 0.
    m_tokenLine = m_line;
    if (at >= size) {
        m_location = uint32_t(size);
        return {};
    }
    m_location = uint32_t(at + 1);
    return characterToken(text[at]);
}

QString QIFScanner::takeLine() {
    m_tokenLine = m_line;
    if (atEnd())
        return {};
    const QChar* text = m_string.constData();
    const qsizetype size = m_string.size();
    qsizetype end = m_location;
    while (end < size && !isLineEnd(text[end]))
        ++end;
    const qsizetype length = end - m_location;
    QString token;
    if (length == 0) {
        // Empty but not null, which keeps a blank line apart from the end of the text.
        token = QStringLiteral("");
    } else {
        // The buffer is written again only when no earlier token still shares it; otherwise a
        // fresh one is made, so tokens the caller kept do not change.
        if (!m_lineText.isDetached() || m_lineText.capacity() < length) {
            m_lineText = QString();
            m_lineText.reserve(std::max<qsizetype>(length, 80));
        }
        m_lineText.resize(length);
        std::copy(text + m_location, text + end, m_lineText.data());
        token = m_lineText;
    }
    if (end < size) {
        end += lineEndLength(end);
        ++m_line;
    }
    m_location = uint32_t(end);
    return token;
}

QString QIFScanner::nextLineToken() { return takeLine(); }

QString QIFScanner::nextHeaderCharacterToken() {
    // Blanks are not skipped before this test: with a space ahead of the "!" the answer is null
    // and the position stays.
    if (atEnd() || m_string[m_location] != QLatin1Char('!'))
        return {};
    return nextCharacterToken();
}

QString QIFScanner::nextEnumeratedValueToken() {
    QString line = takeLine();
    if (line.isNull())
        return line;
    return line.trimmed().toUpper();
}

QString QIFScanner::nextPriceEntryToken() {
    if (!atEnd() && (m_string[m_location] == QLatin1Char('!') || m_string[m_location] == QLatin1Char('^')))
        return nextCharacterToken();
    return nextLineToken();
}

// Steps back one character, blanks included. After the line "ab\r\n" the position goes from 4 to
// 2, the line from 1 to 0, and the token is "\n".
QString QIFScanner::reverseCharacterToken() {
    if (m_location == 0)
        return {};
    --m_location;
    const QChar c = m_string[m_location];
    if (isLineEnd(c)) {
        // Back over a whole "\r\n".
        if (c == QLatin1Char('\n') && m_location > 0 && m_string[m_location - 1] == QLatin1Char('\r'))
            --m_location;
        if (m_line > 0)
            --m_line;
    }
    m_tokenLine = m_line;
    return characterToken(c);
}

bool QIFScanner::isLineEndingToken(const QString& token) {
    for (QChar c : token)
        if (isLineEnd(c))
            return true;
    return false;
}

bool QIFScanner::isTransferAccountToken(const QString& token) {
    // The size test keeps a lone "[" out; "[]" passes, with an empty name.
    return token.size() >= 2 && token.front() == QLatin1Char('[') && token.back() == QLatin1Char(']');
}

bool QIFScanner::isEndOfFileToken(const QString& token) { return token.size() == 1 && token[0] == QChar(0); }

// An empty or null token counts as whitespace too.
bool QIFScanner::isWhitespaceToken(const QString& token) {
    for (QChar c : token)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace wf

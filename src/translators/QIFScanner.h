#pragma once

#include <QString>
#include <cstdint>

namespace wf {

// Cuts QIF text into the tokens its grammar reads: one string scanned by index, with the line ends passed
// counted so that a problem can name its line. "\r\n" is one line end.
class QIFScanner {
public:
    const QString& text() const { return m_string; }
    void setText(const QString& text);
    uint32_t location() const { return m_location; }
    // Past the end: what is left is read as nothing.
    void skipToEnd() { m_location = uint32_t(m_string.size()); }
    bool atEnd() const { return m_location >= uint32_t(m_string.size()); }
    uint32_t line() const { return m_line; }
    // The line the last token began on, counted from 1.
    int reportedLine() const { return int(m_tokenLine) + 1; }
    // Whether nothing but blanks and line ends is left.
    bool restIsBlank() const;

    // Tokenizers: null at the end of the input.
    QString nextCharacterToken();
    QString nextLineToken();
    QString nextHeaderCharacterToken();
    QString nextEnumeratedValueToken();
    QString nextPriceEntryToken();
    QString reverseCharacterToken();

    static bool isLineEndingToken(const QString& token);
    static bool isTransferAccountToken(const QString& token);
    static bool isEndOfFileToken(const QString& token);
    static bool isWhitespaceToken(const QString& token);

private:
    QString takeLine();
    int lineEndLength(qsizetype at) const;

    QString m_string;
    // The lines' one buffer: a line no handler keeps costs no allocation, and one kept leaves it for a new one.
    QString m_lineText;
    uint32_t m_location = 0;
    uint32_t m_line = 0;      // line ends passed
    uint32_t m_tokenLine = 0; // line ends passed before the last token began
};

} // namespace wf

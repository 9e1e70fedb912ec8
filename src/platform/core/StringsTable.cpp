/*
 * Turns quoted key = value; entries into lookup tables and keeps one table per name for the life
 * of the process. localizedString asks named() for the table, which on first request reads the
 * resource and hands its bytes to parse(); there the text is decoded and a single-use Parser walks
 * it with one cursor. Syntax trouble travels as an exception from the small readers up to run(),
 * which logs it and skips ahead, so a damaged file still yields its good entries.
 */
#include "platform/core/StringsTable.h"

#include "platform/core/Log.h"

#include <QFile>
#include <QMutex>
#include <QStringDecoder>
#include <map>
#include <memory>

namespace wf {

namespace {

// A byte order mark picks the encoding and is dropped, so it cannot be mistaken for the first
// character of an entry. Without one the bytes are taken as UTF-8.
QString decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    return QString::fromUtf8(bytes);
}

struct SyntaxError {
    qsizetype position; // where the trouble was found
    QString message;
};

class Parser {
public:
    Parser(const QString& text, const QString& name) : m_text(text), m_name(name) {}

    QHash<QString, QString> run() {
        QHash<QString, QString> entries;
        for (;;) {
            try {
                // Only an unterminated comment can throw here, and it has swallowed the rest of
                // the text, so parsing ends with the entries gathered so far.
                skipBlank();
            } catch (const SyntaxError& e) {
                warn(e.position, e.message);
                break;
            }
            if (m_pos >= m_text.size())
                break;
            const qsizetype start = m_pos;
            try {
                const QString key = quoted();
                skipBlank();
                expect(QLatin1Char('='));
                skipBlank();
                const QString value = quoted();
                skipBlank();
                expect(QLatin1Char(';'));
                // Reached only after the semicolon, so a partial entry is never stored; a repeated
                // key keeps its last value.
                entries.insert(key, value);
            } catch (const SyntaxError& e) {
                // Logs the line where the entry began, which may lie above the one where the
                // trouble showed.
                warn(start, e.message);
                m_pos = resumeAfter(start, e.position);
            }
        }
        return entries;
    }

private:
    int lineOf(qsizetype position) const {
        return 1 + int(QStringView(m_text).left(position).count(QLatin1Char('\n')));
    }

    void warn(qsizetype position, const QString& message) {
        log::warning(QStringLiteral("Strings table %1, line %2: %3; entry skipped")
                         .arg(m_name, QString::number(lineOf(position)), message));
    }

    // After a bad entry: when the trouble begins a line of its own (a missing ";" before the next
    // entry), start again there; otherwise at the next line, so one bad line costs one entry.
    qsizetype resumeAfter(qsizetype start, qsizetype trouble) const {
        trouble = std::min(trouble, m_text.size());
        qsizetype lineStart = trouble;
        while (lineStart > 0 && m_text[lineStart - 1] != QLatin1Char('\n'))
            --lineStart;
        bool onlyBlank = true;
        for (qsizetype i = lineStart; i < trouble; ++i)
            if (!m_text[i].isSpace())
                onlyBlank = false;
        // Given "a" = "b" and, on the next line, "c" = "d"; the missing semicolon is noticed at
        // offset 10, the start of the second line, so parsing resumes there and c survives.
        // Trouble at start itself must move on to the next line, or run() would loop forever on
        // the same character.
        if (onlyBlank && trouble > start && trouble < m_text.size())
            return trouble;
        const qsizetype newline = m_text.indexOf(QLatin1Char('\n'), trouble);
        return newline < 0 ? m_text.size() : newline + 1;
    }

    void skipBlank() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('/')) {
                const qsizetype newline = m_text.indexOf(QLatin1Char('\n'), m_pos);
                m_pos = newline < 0 ? m_text.size() : newline + 1;
            } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('*')) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0) {
                    const qsizetype open = m_pos;
                    m_pos = m_text.size();
                    throw SyntaxError{open, QStringLiteral("unterminated comment")};
                }
                m_pos = end + 2;
            } else {
                return;
            }
        }
    }

    void expect(QChar c) {
        if (m_pos >= m_text.size())
            throw SyntaxError{m_pos, QStringLiteral("expected \"%1\" before the end").arg(c)};
        if (m_text[m_pos] != c)
            throw SyntaxError{m_pos, QStringLiteral("expected \"%1\"").arg(c)};
        ++m_pos;
    }

    QString quoted() {
        const qsizetype open = m_pos;
        if (m_pos >= m_text.size())
            throw SyntaxError{m_pos, QStringLiteral("expected a quoted string before the end")};
        if (m_text[m_pos] != QLatin1Char('"'))
            throw SyntaxError{m_pos, QStringLiteral("expected a quoted string")};
        ++m_pos;
        QString out;
        // Line breaks inside the quotes are kept as text, so a missing closing quote runs on to
        // the next quote in the file.
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                break;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 'U':
            case 'u': {
                bool ok = false;
                // Length is tested first because mid() would quietly return fewer digits. \U0041
                // gives A; each escape is one UTF-16 unit, so a character beyond U+FFFF needs two,
                // high surrogate first.
                const uint code = m_pos + 4 <= m_text.size() ? m_text.mid(m_pos, 4).toUInt(&ok, 16) : 0;
                if (!ok)
                    throw SyntaxError{m_pos, QStringLiteral("\\U needs four hexadecimal digits")};
                out += QChar(char16_t(code));
                m_pos += 4;
                break;
            }
            default:
                out += e;
                break; // \" \\ and any other escaped character stand for themselves
            }
        }
        throw SyntaxError{open, QStringLiteral("unterminated string")};
    }

    // A reference, so the decoded text must outlive the parser; parse() keeps it in a local while
    // run() works.
    const QString& m_text;
    QString m_name;
    qsizetype m_pos = 0;
};

} // namespace

StringsTable StringsTable::parse(const QByteArray& bytes, const QString& nameForLog) {
    const QString text = decode(bytes);
    StringsTable table;
    table.m_entries = Parser(text, nameForLog.isEmpty() ? QStringLiteral("(unnamed)") : nameForLog).run();
    return table;
}

const StringsTable& StringsTable::named(const QString& table) {
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<StringsTable>> cache; // nodes stay put, so references last
    // Held through loading, so two threads cannot load the same table twice. The mutex is not
    // recursive: nothing called from here may ask for a table again.
    QMutexLocker lock(&mutex);
    auto it = cache.find(table);
    if (it != cache.end())
        return *it->second;
    auto loaded = std::make_unique<StringsTable>();
    // A table name is a plain file name; anything that could walk out of the folder is not a table.
    if (!table.isEmpty() && !table.contains(QLatin1Char('/')) && !table.startsWith(QLatin1Char('.'))) {
        QFile file(QStringLiteral(":/strings/%1.strings").arg(table));
        if (file.open(QIODevice::ReadOnly))
            *loaded = parse(file.readAll(), table);
    }
    // A refused name or missing file is cached as an empty table too, so it is not tried again.
    return *cache.emplace(table, std::move(loaded)).first->second;
}

QString localizedString(const QString& key, const QString& table) { return StringsTable::named(table).lookup(key); }

} // namespace wf

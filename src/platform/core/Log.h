#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace wf::log {

enum class Level { Warning, Error, Debug, Note, WarningDebug };

// One line per event, to standard error and syslog. The text is never used as a format.
void write(Level level, const QString& text);
inline void warning(const QString& text) { write(Level::Warning, text); }
inline void error(const QString& text) { write(Level::Error, text); }
inline void debug(const QString& text) { write(Level::Debug, text); }
inline void note(const QString& text) { write(Level::Note, text); }
inline void warningDebug(const QString& text) { write(Level::WarningDebug, text); }

// The full line as written, e.g. "Warning: text"; a text that already begins with the prefix keeps only its own.
QString formatLine(Level level, const QString& text);

// Tests capture lines with this; returns the previous sink. A null sink restores stderr and syslog.
using Sink = std::function<void(const QString& line)>;
Sink setSink(Sink sink);

// Collects the lines logged during its lifetime (for tests).
class Capture {
public:
    Capture();
    ~Capture();
    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& fragment) const;

private:
    QStringList m_lines;
    Sink m_previous;
};

} // namespace wf::log

/*
 * Turns a level and a text into one prefixed line and hands it to the installed sink or, with none
 * set, to standard error and syslog. Capture swaps its own sink in for its lifetime and puts the
 * earlier one back, so nested captures must end in reverse order.
 */
#include "platform/core/Log.h"

#include <QStringList>
#include <cstdio>
#include <syslog.h>

namespace wf::log {

namespace {
Sink& sink() {
    static Sink s;
    return s;
}

const char* prefix(Level level) {
    switch (level) {
    case Level::Warning:
        return "Warning: ";
    case Level::Error:
        return "Error: ";
    case Level::Debug:
        return "Debug: ";
    case Level::Note:
        return "Note: ";
    case Level::WarningDebug:
        return "Warning (Debug): ";
    }
    return "";
}
} // namespace

QString formatLine(Level level, const QString& text) {
    // Texts quoted whole may carry their level's prefix already; the line holds it once.
    const QLatin1StringView head(prefix(level));
    // At Level::Error, "Error: x" stays as it is; at Level::Warning it becomes "Warning: Error:
    // x".
    QString line = text.startsWith(head) ? text : head + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void write(Level level, const QString& text) {
    const QString line = formatLine(level, text);
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    // Note and WarningDebug share the debug priority, so only the prefix tells them apart in
    // syslog.
    const int priority = level == Level::Error ? LOG_ERR : level == Level::Warning ? LOG_WARNING : LOG_DEBUG;
    syslog(LOG_USER | priority, "%s", bytes.constData());
}

Sink setSink(Sink s) {
    Sink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

Capture::Capture() {
    m_previous = setSink([this](const QString& line) { m_lines << line; });
}

Capture::~Capture() { setSink(std::move(m_previous)); }

bool Capture::contains(const QString& fragment) const {
    for (const QString& l : m_lines)
        if (l.contains(fragment))
            return true;
    return false;
}

} // namespace wf::log

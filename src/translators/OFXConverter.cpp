/*
 * Passes an SGML document to an external converter process and sorts the outcome into XML or an
 * error sentence. The child's way of ending is judged first, then its output: a run counts as
 * failed when it did not exit by itself or wrote nothing but whitespace. The first line of the
 * error stream is kept beside either outcome.
 */
#include "translators/OFXConverter.h"

#include "platform/core/ChildProcess.h"
#include "platform/core/Log.h"

namespace wf {

namespace {

// Blank lines are passed over, so a leading empty line does not hide the complaint. The result is
// null when the converter reported nothing.
QString firstErrorLine(const QByteArray& errors) {
    const QList<QByteArray> lines = errors.split('\n');
    for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty())
            return QString::fromUtf8(line.trimmed());
    return {};
}

} // namespace

OFXConverter::Result OFXConverter::convert(const QByteArray& sgml) const {
    ChildProcess::Request request;
    request.program = executable;
    request.arguments = {QStringLiteral("osx"), QStringLiteral("-R"), QStringLiteral("-E20")};
    request.environment = {QStringLiteral("SP_ENCODING=utf-8")};
    request.input = sgml;
    request.outputBound = outputBound(sgml.size());
    request.errorBound = MaxErrorBytes;
    request.timeoutMs = timeoutMs;
    const ChildProcess::Result run = ChildProcess::run(request);

    Result result;
    result.firstError = firstErrorLine(run.errors);
    // All endings but Exited return here with an error, an empty xml and an exit code still at 0,
    // so callers must test ok() and not the exit code alone.
    switch (run.ending) {
    case ChildProcess::Ending::NoPipes:
        result.error = QStringLiteral("The OFX converter could not be started: %1").arg(run.systemError);
        return result;
    case ChildProcess::Ending::NotStarted:
        result.error = QStringLiteral("The OFX converter %1 could not be started: %2").arg(executable, run.systemError);
        return result;
    case ChildProcess::Ending::Unreadable:
        result.error = QStringLiteral("The OFX converter could not be read: %1").arg(run.systemError);
        return result;
    case ChildProcess::Ending::TimedOut:
        // Dividing by 1000.0 keeps fractions: 30000 ms is told as 30 seconds and 1500 ms as 1.5.
        result.error = QStringLiteral("The OFX converter did not finish within %1 seconds and was stopped.")
                           .arg(timeoutMs / 1000.0);
        return result;
    case ChildProcess::Ending::OutputTooLong:
        result.error =
            QStringLiteral("The OFX converter wrote more than %1 bytes and was stopped.").arg(request.outputBound);
        return result;
    case ChildProcess::Ending::Signalled:
        result.error = QStringLiteral("The OFX converter stopped on signal %1.").arg(run.signal);
        return result;
    case ChildProcess::Ending::Exited:
        break;
    }
    result.xml = run.output;
    result.exitCode = run.exitCode;
    // Output decides, not the exit code: a converter that complained and exited with 1 but wrote
    // XML still succeeds, and its complaint is only logged below.
    if (result.xml.trimmed().isEmpty()) {
        result.xml.clear();
        result.error = result.firstError.isEmpty()
                           ? QStringLiteral("The OFX converter gave no output.")
                           : QStringLiteral("The OFX converter gave no output: %1").arg(result.firstError);
        return result;
    }
    if (result.exitCode != 0 && !result.firstError.isEmpty())
        log::warning(QStringLiteral("OFX converter: %1").arg(result.firstError));
    return result;
}

} // namespace wf

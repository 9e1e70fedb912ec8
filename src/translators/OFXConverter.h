#pragma once

#include <QByteArray>
#include <QString>

namespace wf {

// Runs the SGML-to-XML converter on an OFX 1.x document. The converter is found at one fixed path, never by a
// search; it gets no file or entity access (-R), stops after 20 errors, reads the document on standard input
// and sees no environment but SP_ENCODING. Both pipes are served at once, so neither side can block the
// other; output past its bound, a hang or a crash stops the child and fails the conversion.
class OFXConverter {
public:
    static inline const QString DefaultExecutable = QStringLiteral("/usr/bin/osx");
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr qint64 MaxErrorBytes = 64 * 1024;

    struct Result {
        QByteArray xml;
        QString error;      // empty when XML was had
        QString firstError; // the converter's first complaint, when it had one
        int exitCode = 0;
        bool ok() const { return error.isEmpty(); }
    };

    QString executable = DefaultExecutable;
    int timeoutMs = DefaultTimeoutMs;

    // Output is bounded by four times the input plus 1 MB.
    static qint64 outputBound(qint64 inputBytes) { return 4 * inputBytes + 1024 * 1024; }

    Result convert(const QByteArray& sgml) const;
};

} // namespace wf

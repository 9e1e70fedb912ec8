#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace wf {

// The one way import files become text. A byte-order mark decides the encoding; without one the bytes are
// UTF-8 when they are valid UTF-8, else Windows-1252 (the 8-bit encoding of the files banks hand out). A NUL
// byte without a mark means binary or UTF-16 without a mark and is refused, as is a file past the bound or
// one that cannot be read: a refused file never reads as an empty one.
class ImportText {
public:
    static constexpr qint64 MaxBytesPerRead = qint64(128) * 1024 * 1024;

    struct Result {
        QString text;
        QString error; // empty on success; names the file otherwise
        bool ok() const { return error.isEmpty(); }
    };

    static Result decode(const QByteArray& bytes, const QString& name);
    // Reads one file; budget is what is left of the read's bound.
    static Result readFile(const QString& path, qint64 budget = MaxBytesPerRead);
    // The files in order, each followed by "\n" so no two run into each other; the bound holds for all of them.
    static Result readFiles(const QStringList& paths, qint64 bound = MaxBytesPerRead);
};

} // namespace wf

/*
 * Works out what a path opened from outside is and carries lists of such paths from one running
 * program to another. Nothing here keeps state. A sender makes its arguments absolute and encodes
 * them; the receiver decodes the message and sorts each path through acceptsPath, which builds on
 * kindForPath.
 */
#include "translators/OpenedFiles.h"

#include "document/Document.h"
#include "document/VarnelUnarchiver.h"
#include "platform/store/PersistentStore.h"
#include "translators/Translator.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <system_error>

namespace wf::OpenedFiles {

namespace {
// Follows links: a link to a folder or a device is refused like the thing itself.
bool isRegularFile(const QString& path) {
    // With an error code given, a failing lookup is reported here rather than thrown, so a missing
    // path is simply not a regular file.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error) && !error;
}
} // namespace

OpenedFileKind kindForPath(const QString& path) {
    // Only the part after the last dot counts: "May.2024.QFX" gives "qfx". For the import kinds
    // that settles it without a look at the file, which need not exist.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("ofx") || extension == QLatin1String("qfx"))
        return OpenedFileKind::ImportOFX;
    if (extension == QLatin1String("qif"))
        return OpenedFileKind::ImportQIF;
    if (!extension.isEmpty() && Document::storeKindForExtension(extension) != StoreKind::Unknown)
        return OpenedFileKind::Document;
    // Any other name is told by its content, as File > Open tells it: one of our stores, or a book of the
    // previous generation.
    if (isRegularFile(path) &&
        (PersistentStore::detect(path) != StoreKind::Unknown || VarnelUnarchiver::isPreviousGenerationFile(path)))
        return OpenedFileKind::Document;
    return OpenedFileKind::Unknown;
}

std::optional<FourCharCode> importFormat(OpenedFileKind kind) {
    switch (kind) {
    case OpenedFileKind::ImportOFX:
        return Translator::OFX;
    case OpenedFileKind::ImportQIF:
        return Translator::QIF;
    case OpenedFileKind::Document:
    case OpenedFileKind::Unknown:
        break;
    }
    return std::nullopt;
}

OpenedImportTarget importTarget(bool hasFrontDocument, bool hasLastDocument) {
    if (hasFrontDocument)
        return OpenedImportTarget::FrontDocument;
    return hasLastDocument ? OpenedImportTarget::LastDocument : OpenedImportTarget::Alert;
}

bool acceptsPath(const QString& path) {
    // A relative path would depend on the receiver's own working folder, and a null character
    // would end the path early in system calls.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return false;
    // kindForPath alone is not enough, since a folder named "x.ofx" also counts as ImportOFX.
    return isRegularFile(path) && kindForPath(path) != OpenedFileKind::Unknown;
}

QByteArray encodeHandOff(const QStringList& paths) {
    return QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
}

HandOff decodeHandOff(const QByteArray& message) {
    HandOff handOff;
    // Checked before parsing, so an oversized message costs no parse.
    if (message.size() > MaxHandOffBytes)
        return handOff;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !json.isArray() || json.array().size() > MaxHandOffPaths)
        return handOff;
    const QJsonArray array = json.array();
    // All entries are checked before any is sorted: ["/a.qif", 5] gives a result that is not well
    // formed, with both lists empty.
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return HandOff{};
    }
    handOff.wellFormed = true;
    for (const QJsonValue& value : array) {
        const QString path = value.toString();
        (acceptsPath(path) ? handOff.accepted : handOff.refused).append(path);
    }
    return handOff;
}

QStringList absolutePaths(const QStringList& arguments, const QString& workingFolder) {
    QStringList paths;
    const QDir folder(workingFolder);
    for (const QString& argument : arguments) {
        // An empty argument would otherwise turn into the working folder itself. From
        // "/home/docs", "../a.qif" becomes "/home/a.qif".
        if (!argument.isEmpty())
            paths.append(QDir::cleanPath(folder.absoluteFilePath(argument)));
    }
    return paths;
}

} // namespace wf::OpenedFiles

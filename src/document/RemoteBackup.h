#pragma once

#include "platform/core/Error.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace wf {

class AccountingDocument;
class RemoteBackupService;
class RemoteBackupTransfer;

// Copies a document's file to the user's remote backup folder after a save, and follows the upload: a poll
// every 0.1 s shows its progress; it ends when every byte is sent, when the transfer fails, or when it makes no
// progress for a minute. Errors are presented through the document.
class RemoteBackup : public QObject {
    Q_OBJECT
public:
    static inline const QString OnSaveKey = QStringLiteral("DotMacBackupOnSave");
    static inline const QString ClobbersPreviousKey = QStringLiteral("DotMacBackupClobbersPrevious");
    static inline const QString DateStampFormatKey = QStringLiteral("DotMacBackupDateStampFormat");
    static inline const QString FolderPathKey = QStringLiteral("DotMacBackupFolderPath");
    static inline const QString DefaultFolderPath = QStringLiteral("/Documents/Wrenfold Backups/");
    static inline const QString ApplicationId = QStringLiteral("WnFo");
    static inline const QString ApplicationName = QStringLiteral("Wrenfold");
    static constexpr int PollMilliseconds = 100;
    static constexpr double StallSeconds = 60.0;

    explicit RemoteBackup(AccountingDocument& document);
    ~RemoteBackup() override;

    // The whole backup, as scheduled by a save.
    void backupToDotMac();
    // Creates the folder, saves, and starts the upload; an error, or a null one when the upload started.
    Error backupToDotMacAccount(RemoteBackupService& service);
    // The error for a status code; null for 1 and 101.
    static Error errorForDotMacErrorCode(int code);
    // The service's own words for a failed status, or the table's.
    static Error errorForStatus(RemoteBackupService& service, int status);
    // "Books 2008-03-02.ledger": the file's name, the date stamp when one is set, its extension. No "/" or NUL
    // survives, and the name is never "." or "..".
    QString dotMacBackupFileName() const;
    // The folder setting made safe: components joined by "/", without empty, "." or ".." components and NULs.
    static QString sanitisedFolderPath(const QString& path);
    // A name made safe to stand as one path component.
    static QString sanitisedName(const QString& name);

    bool performsDotMacBackupOnSave() const;
    bool clobbersPreviousDotMacBackup() const;
    QString dotMacBackupDateStampFormat() const;

    bool isUploading() const { return m_transfer != nullptr; }
    // One poll of the upload.
    void poll();

private:
    void finish(const Error& error);

    AccountingDocument& m_document;
    std::shared_ptr<RemoteBackupTransfer> m_transfer;
    QTimer m_pollTimer;
    double m_started = 0;
    double m_lastProgress = 0;
    qint64 m_lastBytes = -1;
};

} // namespace wf

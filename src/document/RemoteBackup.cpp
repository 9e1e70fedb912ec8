/*
 * Uploads a copy of the document's file to a remote folder and watches the transfer from a timer.
 * backupToDotMac() checks for a saved file, an account, valid credentials and a disk service, then
 * hands over to backupToDotMacAccount(), which settles the folder and file name and starts the
 * transfer. From there poll() follows it until finish() ends it. A non-null m_transfer means an
 * upload is under way. The document's pending flag is cleared at the end of backupToDotMac() when
 * no transfer began, otherwise in finish().
 */
#include "document/RemoteBackup.h"

#include "document/AccountingDocument.h"
#include "document/DocumentInteraction.h"
#include "foundation/CalendarDateFormatterEngine.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/RemoteBackupService.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace wf {

namespace {

const QString ErrorKeyCode = QStringLiteral("dotMacError");

UserDefaults& defaults() { return UserDefaults::standard(); }

// The folder and the name joined; paths are the service's own, always absolute.
QString join(const QString& folder, const QString& name) {
    // The root already ends in a slash, so adding another would give "//name".
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

RemoteBackup::RemoteBackup(AccountingDocument& document) : m_document(document) {
    m_pollTimer.setInterval(PollMilliseconds);
    connectGuarded(
        &m_pollTimer, &QTimer::timeout, this, [this] { poll(); }, "RemoteBackup::poll",
        [this](const GuardFailure& failure) {
            // A failure inside a poll ends the upload, so the timer does not run into the same
            // failure again every tick.
            finish(Error::withDescription(ErrorDomain::Program, 106, failure.reason));
        });
}

RemoteBackup::~RemoteBackup() = default;

bool RemoteBackup::performsDotMacBackupOnSave() const { return defaults().boolForKey(OnSaveKey); }

bool RemoteBackup::clobbersPreviousDotMacBackup() const {
    // An absent setting counts as yes; numbered copies are made only when a false value is stored.
    return !defaults().objectForKey(ClobbersPreviousKey).isValid() || defaults().boolForKey(ClobbersPreviousKey);
}

QString RemoteBackup::dotMacBackupDateStampFormat() const { return defaults().stringForKey(DateStampFormatKey); }

Error RemoteBackup::errorForDotMacErrorCode(int code) {
    switch (code) {
    case 1:
    case 101:
        return {};
    case 103:
        return Error::withDescription(ErrorDomain::Program, 103,
                                      QStringLiteral("A network error occurred while connecting to the .Mac server. "
                                                     "Verify that you are connected to the Internet, then try again."));
    case 106:
        return Error::withDescription(ErrorDomain::Program, 106,
                                      QStringLiteral("The .Mac server is currently too busy to handle this request. "
                                                     "Please try again in a few minutes."));
    // These share code 106 with the busy server, so only the text tells them apart. The 100 passed
    // for a missing disk service, or for a failed transfer without an error of its own, lands
    // here.
    default:
        return Error::withDescription(
            ErrorDomain::Program, 106,
            QStringLiteral("An unknown error occurred while connecting to the .Mac server. Verify that you are able "
                           "to connect to your iDisk from the Mac OS X Finder, then try again."));
    }
}

Error RemoteBackup::errorForStatus(RemoteBackupService& service, int status) {
    const Error told = service.errorForStatus(status);
    return told ? told : errorForDotMacErrorCode(status);
}

QString RemoteBackup::sanitisedName(const QString& name) {
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    // NULs go before the comparison below, because removing one can produce a forbidden name: a
    // dot, a NUL and a dot become "..".
    safe.remove(QChar(0));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("Backup");
    return safe;
}

QString RemoteBackup::sanitisedFolderPath(const QString& path) {
    QStringList kept;
    // ".." is dropped, not resolved: "/a/../b/" becomes "/a/b". When no component is left the
    // result is "/".
    for (QString component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        component.remove(QChar(0));
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            continue;
        kept.append(component);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString RemoteBackup::dotMacBackupFileName() const {
    const QFileInfo info(m_document.fileURL());
    const QString suffix = info.suffix();
    // The extension is set aside so that the date stamp goes in front of it. The stem and the
    // extension are sanitised separately, after stamping, because the date format may bring in
    // slashes: "03/02/2008" becomes "03-02-2008". For a file named just ".ledger" without a stamp
    // the stem is empty and the result is "Backup.ledger".
    QString name = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString format = dotMacBackupDateStampFormat();
    if (!format.isEmpty())
        name += QLatin1Char(' ') +
                CalendarDateFormatterEngine(format).stringFromDate(Clock::current().currentDateTime().toLocalTime());
    name = sanitisedName(name);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + sanitisedName(suffix);
    return name;
}

void RemoteBackup::backupToDotMac() {
    DocumentInteraction& ui = m_document.interaction();
    RemoteBackupService& service = RemoteBackupService::shared();
    Error error;
    if (m_document.fileURL().isEmpty()) {
        ui.showBackupNeedsSavedDocument();
    } else if (!service.hasAccount(ApplicationId)) {
        // The save that asked for the folder is backed up once one is chosen, after this backup has ended.
        QPointer<RemoteBackup> self(this);
        ui.showRemoteBackupSignup([self](bool chosen) {
            if (!chosen || !self)
                return;
            // The answer may arrive while this method is still running and the pending flag is
            // still set. The zero delay lets the flag be cleared first; checked directly, it would
            // stop the new backup from being scheduled.
            singleShotGuarded(
                0, self,
                [self] {
                    if (self && !self->m_document.remoteBackupPending())
                        self->m_document.scheduleRemoteBackup();
                },
                "RemoteBackup::folderChosen");
        });
    } else {
        service.setApplicationName(ApplicationName);
        const int status = service.validateCredentials();
        if (status != 1) {
            error = errorForStatus(service, status);
        } else {
            QStringList services;
            // Valid credentials are not enough, the account must also offer the disk service. The
            // fixed status 100 makes sure that an error comes back even if the service has no
            // words for it.
            if (!service.servicesAvailable(&services) || !services.contains(RemoteBackupService::DiskService))
                error = errorForStatus(service, 100);
            else
                error = backupToDotMacAccount(service);
        }
        if (error)
            ui.presentError(error);
    }
    // With a transfer running the flag stays set, and finish() clears it later.
    if (!m_transfer)
        m_document.m_remoteBackupPending = false;
}

Error RemoteBackup::backupToDotMacAccount(RemoteBackupService& service) {
    // This stands outside the try block: a caller must make sure that the document has a file
    // before calling.
    WF_ASSERT(!m_document.fileURL().isEmpty());
    try {
        const QVariant stored = defaults().objectForKey(FolderPathKey);
        QString folder =
            sanitisedFolderPath(stored.typeId() == QMetaType::QString ? stored.toString() : DefaultFolderPath);
        bool isDirectory = false;
        // A plain file in the folder's place is left alone and a numbered neighbour is used:
        // "/Books" leads to "/Books 2", then "/Books 3". The search stops at a name that is free
        // or already a folder, so later backups find the same folder again. The root has no name
        // to number, hence "/Backups".
        if (service.fileExists(folder, &isDirectory) && !isDirectory) {
            const QString base = folder == QLatin1String("/") ? QStringLiteral("/Backups") : folder;
            for (int n = 2;; ++n) {
                folder = base + QStringLiteral(" %1").arg(n);
                isDirectory = false;
                if (!service.fileExists(folder, &isDirectory) || isDirectory)
                    break;
                if (n > 10000)
                    Exception::raise(ExceptionName::Generic, QStringLiteral("No free backup folder name."));
            }
        }
        if (!service.fileExists(folder, &isDirectory)) {
            const int failure = service.makeCollection(folder);
            if (failure != 0) {
                if (const Error told = service.errorForFolder(folder, failure))
                    return told;
                // The status travels in the exception's user info, from which the handler below
                // takes the error code.
                Exception::raise(ExceptionName::Generic,
                                 QStringLiteral("Unable to create folder \"%1\" on iDisk.").arg(folder),
                                 {{ErrorKeyCode, failure}});
            }
        }
        Error saveError;
        // The upload is given the file on disk, so unsaved edits would be missing from the backup.
        // A failed save ends the backup before any transfer starts.
        if (m_document.isDocumentEdited() && !m_document.saveDocument(&saveError))
            return saveError;
        const QString local = m_document.fileURL();
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            return Error(ErrorDomain::OSStatus, -43);
        file.close();

        QString target = join(folder, dotMacBackupFileName());
        // If "Books.ledger" is taken, "Books 2.ledger" is tried, then "Books 3.ledger". The number
        // goes before the extension so that the copy keeps its file type.
        if (!clobbersPreviousDotMacBackup() && service.fileExists(target, nullptr)) {
            const QFileInfo info(dotMacBackupFileName());
            const QString suffix = info.suffix();
            const QString stem = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
            for (int n = 2;; ++n) {
                QString candidate = QStringLiteral("%1 %2").arg(stem, QString::number(n));
                if (!suffix.isEmpty())
                    candidate += QLatin1Char('.') + suffix;
                target = join(folder, candidate);
                if (!service.fileExists(target, nullptr))
                    break;
                if (n > 10000)
                    Exception::raise(ExceptionName::Generic, QStringLiteral("No free backup name."));
            }
        }
        m_transfer = service.putLocalFile(local, target);
        if (m_transfer) {
            m_started = Clock::current().now();
            m_lastProgress = m_started;
            // No byte count equals -1, so the first poll counts as progress even when nothing has
            // been sent yet.
            m_lastBytes = -1;
            m_pollTimer.start();
        }
        return {};
    } catch (const Exception& e) {
        // An exception without a status, such as the one for running out of names, gives code 0.
        return Error::withDescription(ErrorDomain::Program, e.userInfo().value(ErrorKeyCode).toInt(), e.reason());
    }
}

void RemoteBackup::poll() {
    if (!m_transfer)
        return;
    const double now = Clock::current().now();
    const double sent = double(m_transfer->bytesTransferred());
    const double length = double(m_transfer->contentLength());
    // An unknown or zero length shows as complete and avoids a division by zero. The time left
    // assumes a steady rate: 25 % after 10 s gives 10 * 75 / 25 = 30 s. At 0 % there is no rate
    // yet, and -1 is passed.
    const double percentage = length <= 0 ? 100.0 : sent / length * 100.0;
    const double elapsed = now - m_started;
    const double remaining = percentage != 0 ? elapsed * (100.0 - percentage) / percentage : -1;
    const QString title = QStringLiteral("Uploading as \"%1\"").arg(m_transfer->uri().section(QLatin1Char('/'), -1));
    m_document.interaction().showRemoteBackupProgress(percentage, title, remaining);

    if (m_transfer->state() == RemoteBackupTransfer::State::Failed) {
        // The error is copied out first because finish() releases the transfer.
        Error error = m_transfer->error();
        finish(error ? error : errorForDotMacErrorCode(100));
        return;
    }
    if (qint64(sent) != m_lastBytes) {
        m_lastBytes = qint64(sent);
        // The stall clock restarts only when the byte count changes. It also covers the wait after
        // the last byte, when the transfer has yet to report Finished.
        m_lastProgress = now;
    } else if (now - m_lastProgress >= StallSeconds) {
        finish(Error::withDescription(ErrorDomain::Program, 103,
                                      QStringLiteral("The backup upload made no progress for a minute and was "
                                                     "stopped.")));
        return;
    }
    if (m_transfer->bytesTransferred() == m_transfer->contentLength() &&
        m_transfer->state() == RemoteBackupTransfer::State::Finished)
        finish({});
}

void RemoteBackup::finish(const Error& error) {
    // The upload's state is cleared before the interface and the document are called, so they
    // already see no upload running and may start another.
    m_pollTimer.stop();
    m_transfer.reset();
    m_document.m_remoteBackupPending = false;
    m_document.interaction().remoteBackupDidEnd();
    if (error)
        m_document.presentError(error);
}

} // namespace wf

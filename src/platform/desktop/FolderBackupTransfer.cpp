/*
 * Copies a document one chunk per timer event, so the event loop keeps running in between. The
 * constructor opens both files and starts the timer, step moves the data and commits after the
 * last byte, and both failure paths stop the timer and give up the temporary file. A file that
 * cannot be opened leaves the new object already in the Failed state, with no timer running.
 */
#include "platform/desktop/FolderBackupTransfer.h"

#include "platform/core/EventGuard.h"
#include "platform/desktop/FolderBackupService.h"

#include <QFileInfo>

#include <cerrno>

namespace wf {

FolderBackupTransfer::FolderBackupTransfer(const QString& source, const QString& target, const QString& uri,
                                           qint64 chunkSize)
    : m_source(source), m_target(target), m_uri(uri), m_chunkSize(chunkSize) {
    // Where no temporary file can be made, opening fails instead of writing straight over the
    // target.
    m_target.setDirectWriteFallback(false);
    if (!m_source.open(QIODevice::ReadOnly)) {
        fail(-43, QStringLiteral("The document file could not be read."));
        return;
    }
    m_length = m_source.size();
    if (!m_target.open(QIODevice::WriteOnly)) {
        failWriting();
        return;
    }
    m_timer.setInterval(0);
    connectGuarded(
        &m_timer, &QTimer::timeout, this, [this] { step(); }, "FolderBackupTransfer::step",
        [this](const GuardFailure& f) { fail(106, f.reason); });
    m_timer.start();
}

void FolderBackupTransfer::step() {
    if (m_state != State::Running)
        return;
    const QByteArray chunk = m_source.read(m_chunkSize);
    // No data before the expected length means a read error or a file that became shorter since
    // its size was taken.
    if (chunk.isEmpty() && m_sent < m_length) {
        fail(106, QStringLiteral("The document file could not be read to its end."));
        return;
    }
    if (!chunk.isEmpty() && m_target.write(chunk) != chunk.size()) {
        failWriting();
        return;
    }
    m_sent += chunk.size();
    // With chunks of 262144 bytes, a file of 600000 is committed in the third step; an empty file
    // is committed in the first.
    if (m_sent < m_length)
        return;
    m_timer.stop();
    if (!m_target.commit()) {
        failWriting();
        return;
    }
    m_state = State::Finished;
}

void FolderBackupTransfer::failWriting() {
    // Taken before anything else, since the calls below may change errno.
    const int number = errno;
    m_timer.stop();
    m_target.cancelWriting();
    m_state = State::Failed;
    // Told by what became of the folder: gone, full or not writable.
    m_error =
        FolderBackupService::folderError(QFileInfo(m_target.fileName()).absolutePath(), number, m_length - m_sent);
}

void FolderBackupTransfer::fail(int code, const QString& description) {
    m_timer.stop();
    m_target.cancelWriting();
    m_state = State::Failed;
    m_error = Error::withDescription(ErrorDomain::Program, code, description);
}

} // namespace wf

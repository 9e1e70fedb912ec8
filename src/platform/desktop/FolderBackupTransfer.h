#pragma once

#include "platform/core/RemoteBackupService.h"

#include <QFile>
#include <QObject>
#include <QSaveFile>
#include <QTimer>
#include <memory>

namespace wf {

// Copies one file in chunks on the event loop into a temporary file beside the target, renamed into place
// once every byte is written: a reader of the folder never sees half a backup under the target's name.
class FolderBackupTransfer : public QObject, public RemoteBackupTransfer {
    Q_OBJECT
public:
    FolderBackupTransfer(const QString& source, const QString& target, const QString& uri, qint64 chunkSize);

    qint64 bytesTransferred() const override { return m_sent; }
    qint64 contentLength() const override { return m_length; }
    QString uri() const override { return m_uri; }
    State state() const override { return m_state; }
    Error error() const override { return m_error; }
    // Copies one chunk; the transfer's timer calls it on every turn of the event loop.
    void step();

private:
    void fail(int code, const QString& description);
    void failWriting();

    QFile m_source;
    QSaveFile m_target;
    QString m_uri;
    qint64 m_chunkSize;
    qint64 m_length = 0;
    qint64 m_sent = 0;
    State m_state = State::Running;
    Error m_error;
    QTimer m_timer;
};

} // namespace wf

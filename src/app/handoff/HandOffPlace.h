#pragma once

#include <QString>

#include <functional>

namespace wf {

// Where this user's program listens for later starts of the same desktop login: a socket named after the
// display, in the user's runtime folder, else in a folder of the user's own (mode 0700) in the temporary
// folder. The folders are checked for owner and mode before use, and the socket before anything is sent to it
// or made in its place: where a check fails there is no place, and each start runs on its own.
class HandOffPlace {
public:
    // What the program's surroundings give.
    struct Environment {
        QString runtimeFolder;   // XDG_RUNTIME_DIR
        QString temporaryFolder; // TMPDIR, else /tmp
        QString display;         // DISPLAY, else WAYLAND_DISPLAY
        uint userId = 0;
        static Environment current();
    };

    // What the file system says of a path; a link is not followed.
    struct PathStatus {
        enum Kind { Missing, Folder, Socket, Other };
        Kind kind = Missing;
        uint owner = 0;
        uint mode = 0; // permission bits
    };
    // The file system as the place sees it; tests give other owners and modes.
    struct FileSystem {
        std::function<PathStatus(const QString& path)> status;
        // Makes the folder with mode 0700; false when it cannot (it may exist already).
        std::function<bool(const QString& path)> makePrivateFolder;
        static FileSystem real();
    };

    // The state of the socket when it is about to be used.
    enum class SocketState { Missing, Own, Foreign };

    HandOffPlace() = default;
    static HandOffPlace find(const Environment& environment, const FileSystem& files = FileSystem::real());

    bool isUsable() const { return !m_socketPath.isEmpty(); }
    const QString& socketPath() const { return m_socketPath; }
    // Why there is no place, for the log.
    const QString& problem() const { return m_problem; }
    // Looked at now: a socket of another user, or anything else than a socket, is Foreign.
    SocketState socketState() const;

    // The socket's file name for a display: readable where the display's name is plain, else shortened and told
    // apart by a hash; never a path.
    static QString socketName(const QString& display);

private:
    QString m_socketPath;
    QString m_problem;
    uint m_userId = 0;
    FileSystem m_files;
};

} // namespace wf

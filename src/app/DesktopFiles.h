#pragma once

#include "platform/core/FourCharCode.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace wf {

class AccountingDocument;
class DocumentController;
class ImportWindowController;
class LocalHandOff;

// Files given to the program from outside: on its command line, by the desktop's file-open events, and by a
// later start handing its files over. Documents open as documents; OFX, QFX and QIF statements go straight to
// a new import assistant of the document in front (else of the document used last, opened first).
class DesktopFiles : public QObject {
public:
    explicit DesktopFiles(DocumentController& documents, QObject* parent = nullptr);
    ~DesktopFiles() override;

    // The document used last; the recent documents' by default.
    void setLastDocument(std::function<QString()> lastDocument) { m_lastDocument = std::move(lastDocument); }
    // What a later start with nothing to open does, or one whose files left no window: brings the program's
    // windows to the front, or opens one. By default the front document's main window comes to the front.
    void setReopen(std::function<void()> reopen) { m_reopen = std::move(reopen); }

    void openFiles(const QStringList& paths);
    // A new import assistant of the target document for the statement; null, after the alert, when there is
    // no document to take it.
    ImportWindowController* importFile(const QString& path, FourCharCode format);
    // The document of the window in front, else the one opened last; null when none is open.
    AccountingDocument* frontDocument() const;

    // Takes later starts' files at the socket; false when another program listens there.
    bool listen(const QString& socketPath);
    // A later start: hands the paths (made absolute) to the program listening at the socket; false when none
    // of this user does.
    static bool handOff(const QString& socketPath, const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether a window of the program's own shows (alerts and the splash panel do not count).
    static bool hasVisibleWindow();

private:
    void received(const QByteArray& message);
    void reopen();

    DocumentController& m_documents;
    std::function<QString()> m_lastDocument;
    std::function<void()> m_reopen;
    std::unique_ptr<LocalHandOff> m_handOff;
};

} // namespace wf

#pragma once

#include "platform/desktop/WindowController.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace wf {

class DocumentController;

// A document of the program's previous generation, opened from the desktop: a window that says what will
// happen. OK reads the file into a new untitled book, which opens in its main window; Cancel makes nothing.
// Either way this window closes.
class VarnelDocument : public WindowController {
    Q_OBJECT

public:
    VarnelDocument(DocumentController& documents, const QString& path, QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    // OK: the import; a failure leaves no new document and tells why.
    void upgrade();
    void cancelUpgrade();

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* instructionsText() const { return m_instructions; }

signals:
    void finished();

protected:
    QWidget* makeWindow() override;

private:
    void finish();

    DocumentController& m_documents;
    QString m_path;
    bool m_finished = false;
    QLabel* m_instructions = nullptr;
    QLabel* m_progressCaption = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace wf

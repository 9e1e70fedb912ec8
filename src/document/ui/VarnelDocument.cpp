/*
 * Offers to import a file of the program's previous generation, in a small window with OK and
 * Cancel. OK runs the import through the DocumentController while the window waits, and reports a
 * failure in an alert. Both buttons, like closing the window itself, end in finish, which emits
 * finished a single time.
 */
#include "document/ui/VarnelDocument.h"

#include "document/ui/DocumentController.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/SheetPresenter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

VarnelDocument::VarnelDocument(DocumentController& documents, const QString& path, QObject* parent)
    : WindowController(parent), m_documents(documents), m_path(path) {
    registerAction(cmd::Upgrade, [this](const ActionSender&) { upgrade(); });
    registerAction(cmd::CancelUpgrade, [this](const ActionSender&) { cancelUpgrade(); });
    // Closed by its title bar or Escape, the window is done as if cancelled, so its controller goes.
    connect(this, &WindowController::windowWillClose, this, &VarnelDocument::finish);
}

QWidget* VarnelDocument::makeWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("VarnelDocument"));
    window->setWindowTitle(QFileInfo(m_path).fileName());
    auto* layout = new QVBoxLayout(window);
    const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Wrenfold")
                                                                              : QCoreApplication::applicationName();
    // Name and application go in with one arg call, so a "%2" in the file name stays as it is.
    m_instructions = new QLabel(
        tr("The file \"%1\" was made by an earlier generation of %2. %2 can read its accounts, transactions, "
           "currencies and scheduled transactions into a new untitled document, which you then save as you like; "
           "the file itself is left as it is.\n\nClick OK to import it.")
            .arg(QFileInfo(m_path).fileName(), application),
        window);
    m_instructions->setObjectName(QStringLiteral("instructionsText"));
    // Without this the label could take markup characters in a file name for rich text.
    m_instructions->setTextFormat(Qt::PlainText);
    m_instructions->setWordWrap(true);
    layout->addWidget(m_instructions);
    m_progressCaption = new QLabel(tr("Importing..."), window);
    m_progress = new QProgressBar(window);
    // An empty range makes Qt show a busy bar with no percentage, as the import reports no
    // progress here.
    m_progress->setRange(0, 0);
    m_progressCaption->hide();
    m_progress->hide();
    layout->addWidget(m_progressCaption);
    layout->addWidget(m_progress);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(tr("Cancel"), window);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_ok = new QPushButton(tr("OK"), window);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { guarded([this] { upgrade(); }, "VarnelDocument::upgrade"); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { guarded([this] { cancelUpgrade(); }, "VarnelDocument::cancelUpgrade"); });
    window->resize(480, 220);
    return window;
}

void VarnelDocument::upgrade() {
    // The command can arrive before the window is built, and the widgets used below exist only
    // after makeWindow.
    window();
    m_progressCaption->show();
    m_progress->show();
    // Keeps a second import or a cancel from being started by button while this one runs.
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    // Paints at once: the import holds up the event loop until it returns, so a merely scheduled
    // update would not be seen in time.
    window()->repaint();
    Error error;
    if (!m_documents.importPreviousGenerationDocument(m_path, &error)) {
        // Nothing was made: the new book went unseen; the alert says why.
        SheetPresenter::current().runAlert(
            {tr("The document \"%1\" could not be imported.").arg(QFileInfo(m_path).fileName()),
             error.localizedDescription(),
             {},
             Alert::Warning});
    }
    // Reached after success and failure alike; another try needs a new window.
    close();
    finish();
}

void VarnelDocument::cancelUpgrade() {
    close();
    finish();
}

// close may already have come here through windowWillClose, and the callers then call it again.
// The flag is set before the signal goes out, so a slot that closes the window once more cannot
// cause a second one.
void VarnelDocument::finish() {
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

} // namespace wf

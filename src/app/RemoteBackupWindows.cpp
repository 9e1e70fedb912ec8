/*
 * Lets the user pick the remote backup folder and shows how far a backup has come. The folder
 * panel is a free function used both by the sheet here and by the preferences window, and it is
 * the one place here that stores the path. The sheet's buttons end it with a response code, which
 * beginSheet turns into a yes or no for its caller. The progress window is built on demand by its
 * setters, while its getters answer without building it.
 */
#include "app/RemoteBackupWindows.h"

#include "app/BundleInfo.h"
#include "foundation/CountdownFormatter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/FolderBackupService.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

// The dialog gets no parent, so the destructor has to delete it.
DotMacSignupWindowController::DotMacSignupWindowController(QObject* parent) : QObject(parent), m_sheet(new QDialog) {
    m_sheet->setObjectName(QStringLiteral("DotMacSignupWindowController"));
    m_sheet->setWindowTitle(tr("Remote Backup"));
    auto* layout = new QVBoxLayout(m_sheet);
    auto* title = new QLabel(tr("Choose a folder for remote backups"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    m_expiryCaption = new QLabel(tr("Wrenfold copies your document into this folder after saving. It can be on "
                                    "another disk or a network share."));
    m_expiryCaption->setObjectName(QStringLiteral("expiryCaption"));
    m_expiryCaption->setWordWrap(true);
    auto* help = new QPushButton(tr("Help"));
    auto* cancel = new QPushButton(tr("Cancel"));
    auto* choose = new QPushButton(tr("Choose Folder..."));
    choose->setDefault(true);
    connect(help, &QPushButton::clicked, this, [this] { showDotMacSignUpHelp(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelSignupNewDotMacMember(); });
    connect(choose, &QPushButton::clicked, this, [this] { signupNewDotMacMember(); });
    auto* row = new QHBoxLayout;
    row->addWidget(help);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(choose);
    layout->addWidget(title);
    layout->addWidget(m_expiryCaption);
    layout->addLayout(row);
    m_sheet->resize(440, 150);
}

DotMacSignupWindowController::~DotMacSignupWindowController() { delete m_sheet; }

void DotMacSignupWindowController::beginSheet(QWidget* window, std::function<void(bool chosen)> done) {
    // The handler runs while the dialog is still ending, and the destructor deletes that dialog,
    // so the controller is freed with deleteLater, once control is back in the event loop. That
    // also keeps it alive while done runs. StoppedResponse alone means a folder was chosen; the
    // other buttons end with 0.
    SheetPresenter::current().beginSheet(m_sheet, window, [this, done = std::move(done)](int response) {
        deleteLater();
        if (done)
            done(response == StoppedResponse);
    });
}

bool chooseRemoteBackupFolder(QWidget* window) {
    // A free function has no tr of its own, so the texts are looked up in the sheet's translation
    // context.
    const auto tr = [](const char* text) { return QCoreApplication::translate("DotMacSignupWindowController", text); };
    FilePanelRequest request;
    request.title = tr("Backup Folder");
    request.message = tr("Choose the folder for remote backups.");
    // The folder chosen before, while it is there.
    const QString current = UserDefaults::standard().stringForKey(FolderBackupService::FolderKey);
    // A stored folder that has since gone, such as one on an unplugged disk, gives way to the home
    // folder.
    request.directory = !current.isEmpty() && QFileInfo(current).isDir() ? current : QDir::homePath();
    request.chooseFolders = true;
    const FilePanelAnswer answer = SheetPresenter::current().runOpenPanel(request, window);
    if (answer.path.isEmpty())
        return false;
    // Tested again after the panel, so that a path which is not an existing folder never replaces
    // the stored one.
    if (!QFileInfo(answer.path).isDir()) {
        SheetPresenter::current().runAlert(
            {tr("\"%1\" is not a folder.").arg(answer.path), tr("Choose a folder for remote backups.")});
        return false;
    }
    // Stored as an absolute path, so its meaning does not depend on the program's working
    // directory.
    UserDefaults::standard().setObject(QFileInfo(answer.path).absoluteFilePath(), FolderBackupService::FolderKey);
    return true;
}

void DotMacSignupWindowController::signupNewDotMacMember() {
    // After a cancelled panel or a refused path the sheet stays open for another try.
    if (!chooseRemoteBackupFolder(m_sheet))
        return;
    // Hidden first, so the sheet is off the screen before its end is reported.
    m_sheet->hide();
    m_sheet->done(StoppedResponse);
}

void DotMacSignupWindowController::cancelSignupNewDotMacMember() {
    m_sheet->hide();
    m_sheet->done(0);
}

// Asking for help also ends the sheet, with the same 0 as Cancel, so the caller is told that no
// folder was chosen.
void DotMacSignupWindowController::showDotMacSignUpHelp() {
    HelpService::shared().openHelpAnchor(QStringLiteral("dotMacSignUp"), BundleInfo::helpBookName());
    m_sheet->hide();
    m_sheet->done(0);
}

// --- Activity ---

DotMacActivityWindowController::DotMacActivityWindowController(QObject* parent) : WindowController(parent) {}

QWidget* DotMacActivityWindowController::makeWindow() {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("DotMacActivityWindowController"));
    window->setWindowTitle(tr("Remote Backup"));
    auto* layout = new QVBoxLayout(window);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("progressTitleOutlet"));
    m_title->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressIndicatorOutlet"));
    // A thousand steps give the bar a resolution of a tenth of a percent.
    m_progress->setRange(0, 1000);
    m_countdown = new QLabel;
    m_countdown->setObjectName(QStringLiteral("countdownOutlet"));
    layout->addWidget(m_title);
    layout->addWidget(m_progress);
    layout->addWidget(m_countdown);
    window->resize(380, 110);
    return window;
}

// Before the window is built there is no bar, and the answer is 0.
double DotMacActivityWindowController::percentComplete() const { return m_progress ? m_progress->value() / 10.0 : 0.0; }

void DotMacActivityWindowController::setPercentComplete(double percent) {
    window();
    // Clamped to 0 to 100, then cut to whole steps: 42.57 becomes step 425 and reads back as 42.5,
    // while 130 fills the bar at 1000.
    m_progress->setValue(int(qBound(0.0, percent, 100.0) * 10.0));
}

QString DotMacActivityWindowController::progressTitle() const { return m_title ? m_title->text() : QString(); }

void DotMacActivityWindowController::setProgressTitle(const QString& title) {
    // Creates the label if the window is not built yet; the other setters begin the same way.
    window();
    m_title->setText(title);
}

void DotMacActivityWindowController::setTimeRemaining(double seconds) {
    window();
    // Kept as a number as well, because the label holds only the formatted text.
    m_timeRemaining = seconds;
    m_countdown->setText(CountdownFormatter().stringForObjectValue(seconds));
}

} // namespace wf

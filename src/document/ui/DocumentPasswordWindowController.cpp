/*
 * Runs two dialogs from one class: a sheet that sets or clears a document's password, and a window
 * that asks for it before a locked document opens. The layout given at construction decides which
 * widgets makeWindow builds and which handlers its buttons call. The sheet goes from
 * runSetPasswordSheet through reloadOutlets to acceptChanges or cancelChanges, and both end in
 * endSheet, after which the sheet's callback deletes the controller. The window goes through
 * verifyPassword to the passed handler, while its other ways out lead to
 * cancelPasswordVerification.
 */
#include "document/ui/DocumentPasswordWindowController.h"

#include "document/AccountingDocument.h"
#include "platform/core/EventGuard.h"
#include "platform/core/SecretStore.h"
#include "platform/desktop/SheetPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

DocumentPasswordWindowController::DocumentPasswordWindowController(AccountingDocument& document, Layout layout,
                                                                   QObject* parent)
    : WindowController(parent), m_document(document), m_layout(layout) {
    setDocument(&document);
    setExcludedFromWindowsMenu(layout == SetPassword);
    if (layout == Verification)
        setWindowShouldClose([this] {
            // Closing the window is its Cancel: a locked document stays open with no window otherwise.
            if (!m_verified)
                cancelPasswordVerification();
            // The handler does not hold the window back; it only adds the cancel. Once m_verified
            // is set, closing no longer counts as one.
            return true;
        });
}

DocumentPasswordWindowController::~DocumentPasswordWindowController() = default;

// Each layout leaves the other's members unset: the second field, the keychain box and its caption
// belong to the sheet, the progress widgets to the verification window. Code that serves both
// layouts has to test them before use, as reloadOutlets does.
QWidget* DocumentPasswordWindowController::makeWindow() {
    m_dialog = new QDialog(nullptr);
    const bool sheet = m_layout == SetPassword;
    m_dialog->setObjectName(sheet ? SetPasswordLayoutName : VerificationLayoutName);
    m_dialog->setWindowTitle(sheet ? tr("Password") : m_document.displayName());

    auto* layout = new QVBoxLayout(m_dialog);
    auto* title = new QLabel(m_dialog);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* form = new QFormLayout;
    m_password = new QLineEdit(m_dialog);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setObjectName(QStringLiteral("passwordOutlet"));
    form->addRow(tr("Password:"), m_password);
    if (sheet) {
        title->setText(tr("Protect \"%1\" with a password").arg(m_document.displayName()));
        m_verification = new QLineEdit(m_dialog);
        m_verification->setEchoMode(QLineEdit::Password);
        m_verification->setObjectName(QStringLiteral("verificationOutlet"));
        form->addRow(tr("Verify:"), m_verification);
    } else {
        title->setText(tr("\"%1\" is protected by a password.").arg(m_document.displayName()));
    }
    layout->addLayout(form);

    m_caption = new QLabel(captionText(false), m_dialog);
    m_caption->setObjectName(QStringLiteral("verificationCaption"));
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);

    if (sheet) {
        m_keychain = new QCheckBox(tr("Remember this password in my keychain"), m_dialog);
        m_keychain->setObjectName(QStringLiteral("keyChainButton"));
        layout->addWidget(m_keychain);
        m_keychainCaption = new QLabel(tr("No keychain answers on this desktop (no Secret Service is running), so "
                                          "the password cannot be remembered."),
                                       m_dialog);
        m_keychainCaption->setObjectName(QStringLiteral("keyChainCaption"));
        m_keychainCaption->setWordWrap(true);
        m_keychainCaption->hide();
        layout->addWidget(m_keychainCaption);
    } else {
        // Hidden until a right password opens the main window, which may take a while.
        m_progressContainer = new QWidget(m_dialog);
        auto* row = new QHBoxLayout(m_progressContainer);
        row->setContentsMargins(0, 0, 0, 0);
        m_progress = new QProgressBar(m_progressContainer);
        m_progress->setObjectName(QStringLiteral("progressIndicator"));
        // A range of 0 to 1 keeps the bar at rest; verifyPassword switches it to 0 to 0, which Qt
        // shows as a busy bar without a known end.
        m_progress->setRange(0, 1);
        m_progress->setTextVisible(false);
        row->addWidget(new QLabel(tr("Opening..."), m_progressContainer));
        row->addWidget(m_progress, 1);
        m_progressContainer->hide();
        layout->addWidget(m_progressContainer);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), m_dialog);
    auto* ok = new QPushButton(tr("OK"), m_dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setObjectName(QStringLiteral("ok"));
    // Enter in a password field presses OK.
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    m_dialog->setMinimumWidth(380);

    // On the sheet only acceptChanges touches the document, so Escape needs no handler there:
    // rejecting the dialog is already a full cancel. In the other layout a cancel has to reach the
    // handler given by the owner.
    if (sheet) {
        connectGuarded(
            ok, &QPushButton::clicked, this, [this] { acceptChanges(); }, "acceptChanges");
        connectGuarded(
            cancel, &QPushButton::clicked, this, [this] { cancelChanges(); }, "cancelChanges");
    } else {
        connectGuarded(
            ok, &QPushButton::clicked, this, [this] { verifyPassword(); }, "verifyPassword");
        connectGuarded(
            cancel, &QPushButton::clicked, this, [this] { cancelPasswordVerification(); },
            "cancelPasswordVerification");
        // Escape is Cancel too.
        connectGuarded(
            m_dialog, &QDialog::rejected, this,
            [this] {
                if (!m_verified)
                    cancelPasswordVerification();
            },
            "cancelPasswordVerification");
    }
    return m_dialog;
}

// This and the accessors below call window() first, because the widgets exist only once makeWindow
// has run.
QLineEdit* DocumentPasswordWindowController::passwordOutlet() {
    window();
    return m_password;
}

// Null in the verification layout, which has a single field.
QLineEdit* DocumentPasswordWindowController::verificationOutlet() {
    window();
    return m_verification;
}

QLabel* DocumentPasswordWindowController::verificationCaption() {
    window();
    return m_caption;
}

QCheckBox* DocumentPasswordWindowController::keyChainButton() {
    window();
    return m_keychain;
}

QLabel* DocumentPasswordWindowController::keyChainCaption() {
    window();
    return m_keychainCaption;
}

QProgressBar* DocumentPasswordWindowController::progressIndicator() {
    window();
    return m_progress;
}

QWidget* DocumentPasswordWindowController::progressContainer() {
    window();
    return m_progressContainer;
}

// The passed handler runs after the document is unlocked and before this window closes; the
// cancelled one runs at most once for each time it is set. Either may be empty.
void DocumentPasswordWindowController::setVerificationHandlers(std::function<void()> passed,
                                                               std::function<void()> cancelled) {
    m_passed = std::move(passed);
    m_cancelled = std::move(cancelled);
}

void DocumentPasswordWindowController::reloadOutlets() {
    window();
    // The same text goes into both fields of the sheet, so pressing OK without typing passes the
    // comparison and keeps the password as it was.
    const QString password = m_document.documentPassword().isEmpty() ? QString() : m_document.unlockingPassword();
    m_password->setText(password);
    if (m_verification)
        m_verification->setText(password);
    if (m_keychain) {
        // Asked now, not when the program started: the keyring may have gone away since.
        const int status =
            SecretStore::shared().isAvailable() ? m_document.keychain().find(nullptr) : int(SecretStore::NotAvailable);
        // ItemNotFound still means that the keychain answered, so the box is enabled and
        // unchecked. Success enables and checks it; any other status leaves it unchecked and
        // disabled, with the caption shown.
        const bool available = status == SecretStore::Success || status == SecretStore::ItemNotFound;
        m_keychain->setChecked(status == SecretStore::Success);
        m_keychain->setEnabled(available);
        // Said why the box is off, not by its grey alone.
        m_keychainCaption->setVisible(!available);
        m_keychain->setToolTip(available ? QString() : m_keychainCaption->text());
    }
}

QString DocumentPasswordWindowController::captionText(bool failed) const {
    if (m_layout == SetPassword)
        return failed ? tr("The two passwords do not match. Type the same password in both fields.")
                      : tr("Type the password twice. Leave both fields empty to remove it.");
    return failed ? tr("The password is not correct. Try again.") : tr("Enter the document's password to open it.");
}

// Called with false it also wipes an earlier failure, so a right entry after a wrong one does not
// leave the red text standing.
void DocumentPasswordWindowController::showFailure(bool failed) {
    m_failed = failed;
    // Said in words, not by the colour alone.
    m_caption->setText(captionText(failed));
    if (failed) {
        m_password->setFocus();
        // The rejected text is selected so that typing replaces it.
        m_password->selectAll();
    }
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText,
                     failed ? QColor(Qt::red) : QApplication::palette(m_caption).color(QPalette::WindowText));
    m_caption->setPalette(palette);
    // Painted at once and not at the next pass of the event loop, since verifyPassword goes
    // straight on to work that may hold the loop up.
    m_caption->repaint();
    if (failed)
        QApplication::beep();
}

// Ending the dialog leads to the callback in runSetPasswordSheet, which schedules this
// controller's deletion, so callers make this their last step.
void DocumentPasswordWindowController::endSheet(int result) {
    if (m_dialog)
        m_dialog->done(result);
}

void DocumentPasswordWindowController::acceptChanges() {
    const QString password = m_password->text();
    const QString verification = m_verification->text();
    // Two empty fields would also pass the comparison below, so they are handled first: the
    // password is removed and the keychain copy is cleared, whatever the box says.
    if (password.isEmpty() && verification.isEmpty()) {
        m_document.setDocumentPassword({});
        m_document.keychain().set({});
        endSheet(QDialog::Accepted);
        return;
    }
    // One empty field is a mismatch as well: "abc" and "" keep the sheet open and leave the
    // document unchanged.
    if (password != verification) {
        showFailure(true);
        return;
    }
    showFailure(false);
    m_document.setDocumentPassword(password);
    // An unchecked box hands the keychain an empty string, as the removal above does. The set call
    // stands first in the condition below, so it runs in both cases, but a refusal counts only
    // when a copy was wanted: refused and checked gives true, refused and unchecked gives false.
    const bool remember = m_keychain->isChecked();
    // The password is set either way; a copy the keychain would not take is told once the sheet is gone.
    m_keychainRefused = !m_document.keychain().set(remember ? password : QString()) && remember;
    endSheet(QDialog::Accepted);
}

void DocumentPasswordWindowController::cancelChanges() { endSheet(QDialog::Rejected); }

void DocumentPasswordWindowController::verifyPassword() {
    // The unlock is the test and the deed in one: when it succeeds the document is already open to
    // the code that follows.
    if (!m_document.unlock(m_password->text())) {
        showFailure(true);
        return;
    }
    // Set before anything below can close the window; otherwise that close would be taken for a
    // Cancel and run the cancelled handler on a document just unlocked.
    m_verified = true;
    m_progressContainer->show();
    m_progress->setRange(0, 0);
    // Drawn now, because the handler below runs in this same call and the event loop gets no turn
    // to paint before it.
    m_progressContainer->repaint();
    showFailure(false);
    if (m_passed)
        m_passed();
    if (m_progress)
        m_progress->setRange(0, 1);
    close();
}

void DocumentPasswordWindowController::cancelPasswordVerification() {
    if (m_cancelled) {
        // Once only: closing the document closes this window too.
        auto cancelled = std::move(m_cancelled);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly; a
        // nested call then fails the test above.
        m_cancelled = {};
        // Called through the local variable, so the callable outlives its own run even if it leads
        // to the end of this controller.
        cancelled();
    }
}

// The controller has no parent and lives until the sheet's callback runs, whichever button ended
// it.
void DocumentPasswordWindowController::runSetPasswordSheet(AccountingDocument& document, QWidget* window) {
    auto* controller = new DocumentPasswordWindowController(document, SetPassword);
    // Fills the fields and asks the keychain before the sheet appears.
    controller->reloadOutlets();
    QPointer<QWidget> parent(window);
    // The cast relies on makeWindow creating a QDialog.
    SheetPresenter::current().beginSheet(
        static_cast<QDialog*>(controller->window()), window, [controller, parent](int) {
            // The document's window may be gone by the time the sheet ends, so the guarded pointer
            // is tested before an alert is put on it.
            if (controller->keychainRefusedCopy() && parent)
                SheetPresenter::current().beginAlert(
                    {tr("The password could not be remembered in your keychain."),
                     tr("The document's password is set, but the keychain did not answer, so no copy of it was "
                        "kept. The document will ask for its password when it opens. Start the desktop's keyring "
                        "and set the password again to remember it."),
                     {},
                     Alert::Warning},
                    parent, {});
            // Deferred because this callback can run inside endSheet, with the controller's own
            // methods still on the stack.
            controller->deleteLater();
        });
}

} // namespace wf

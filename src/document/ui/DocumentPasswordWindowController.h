#pragma once

#include "platform/desktop/WindowController.h"

#include <functional>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace wf {

class AccountingDocument;

// The two windows of a document's password: the sheet that sets or clears it, and the window that asks for it
// before a protected document shows anything.
class DocumentPasswordWindowController : public WindowController {
    Q_OBJECT
public:
    enum Layout { SetPassword, Verification };
    // The windows' names.
    static inline const QString SetPasswordLayoutName = QStringLiteral("DocumentPasswordWindowController");
    static inline const QString VerificationLayoutName = QStringLiteral("PasswordVerificationWindowController");

    DocumentPasswordWindowController(AccountingDocument& document, Layout layout, QObject* parent = nullptr);
    ~DocumentPasswordWindowController() override;

    Layout layout() const { return m_layout; }
    AccountingDocument& accountingDocument() const { return m_document; }

    // Outlets; the verification field and the keychain box belong to the sheet only.
    QLineEdit* passwordOutlet();
    QLineEdit* verificationOutlet();
    QLabel* verificationCaption();
    QCheckBox* keyChainButton();
    // Why the keychain box is off, shown only while no keychain answers.
    QLabel* keyChainCaption();
    QProgressBar* progressIndicator();
    QWidget* progressContainer();
    // Whether the caption shows a mismatch or a wrong password.
    bool captionShowsFailure() const { return m_failed; }
    // The sheet's OK set the password but the keychain did not take the copy asked for.
    bool keychainRefusedCopy() const { return m_keychainRefused; }

    // Both fields get the unlocking password; the keychain is asked: the box is ticked when it holds a copy, and
    // disabled, with the reason shown, when none answers.
    void reloadOutlets();
    // The sheet's OK and Cancel.
    void acceptChanges();
    void cancelChanges();
    // The verification window's OK and Cancel (Cancel closes the document, as closing the window does).
    void verifyPassword();
    void cancelPasswordVerification();
    // What the verification window does once the password passed, and to close the document.
    void setVerificationHandlers(std::function<void()> passed, std::function<void()> cancelled);

    // The set-password sheet on the window; the controller goes when the sheet ends.
    static void runSetPasswordSheet(AccountingDocument& document, QWidget* window);

protected:
    QWidget* makeWindow() override;

private:
    QString captionText(bool failed) const;
    void showFailure(bool failed);
    void endSheet(int result);

    AccountingDocument& m_document;
    Layout m_layout;
    QDialog* m_dialog = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_verification = nullptr;
    QLabel* m_caption = nullptr;
    QCheckBox* m_keychain = nullptr;
    QLabel* m_keychainCaption = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_progressContainer = nullptr;
    bool m_failed = false;
    bool m_verified = false;
    bool m_keychainRefused = false;
    std::function<void()> m_passed;
    std::function<void()> m_cancelled;
};

} // namespace wf

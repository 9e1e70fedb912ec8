/*
 * Carries out what a document asks of the user interface, so that the document needs no windows of
 * its own. Its windows come from the DocumentController, alerts from the current SheetPresenter,
 * and the program's extras from the DocumentWindowServices. Those services are optional and looked
 * up at each call: without them a tip becomes a plain alert, while the calendar, scheduled
 * transaction and remote backup calls do nothing. The upgrade assistant runs here too, and its
 * caller waits for the result.
 */
#include "document/ui/DocumentWindowInteraction.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentUpgradeWindowController.h"
#include "document/ui/DocumentWindowServices.h"
#include "platform/desktop/ModifierState.h"
#include "platform/desktop/SheetPresenter.h"

namespace wf {

void DocumentWindowInteraction::hideSplashWindow() {
    // The first call fetches the function and the second runs it; an empty std::function would
    // throw if called, hence the test.
    if (m_controller.splashHider())
        m_controller.splashHider()();
}

void DocumentWindowInteraction::showSetupAssistant(AccountingDocument& document) {
    // Shown once the document has finished making its windows (it turns batch mode on after this call).
    m_controller.showSetupAssistant(&document);
}

void DocumentWindowInteraction::showPasswordVerification(AccountingDocument& document) {
    m_controller.showPasswordVerification(&document);
}

void DocumentWindowInteraction::showMainWindow(AccountingDocument& document) { m_controller.showMainWindow(&document); }

bool DocumentWindowInteraction::isOptionKeyDown() { return ModifierState::current().isOptionKeyDown(); }

bool DocumentWindowInteraction::confirmResetSettings(AccountingDocument& document) {
    Alert alert{QObject::tr("Do you wish to reset user settings for this document?"),
                QString(),
                {QObject::tr("Reset Settings"), QObject::tr("Cancel")}};
    // Only the first button resets; any other answer leaves the settings alone.
    return SheetPresenter::current().runAlert(alert) == Alert::FirstButton;
}

bool DocumentWindowInteraction::runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context) {
    // For callers that need only know whether the upgrade completed, not why it failed.
    return runUpgradeAssistant(path, kind, context, nullptr);
}

bool DocumentWindowInteraction::runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context,
                                                    Error* error) {
    // At start-up the splash panel, on top of every window, would cover the assistant while it waits.
    hideSplashWindow();
    // The controller lives on the stack, which is enough because runModal returns only when the
    // dialog has ended.
    DocumentUpgradeWindowController upgrade(path, kind, context);
    // The same file opened again while the assistant waits brings it to the front rather than a second upgrade.
    m_controller.setOpeningWindow(path, upgrade.dialog());
    return upgrade.runModal(error);
}

int DocumentWindowInteraction::runAlert(const Alert& alert) { return SheetPresenter::current().runAlert(alert); }

void DocumentWindowInteraction::showTip(const QString& title, const QString& description, const QString& identifier) {
    if (DocumentWindowServices* services = m_controller.windowServices())
        services->showTip(title, description, identifier);
    else
        SheetPresenter::current().runAlert({title, description, {}, Alert::Informational});
}

void DocumentWindowInteraction::listCalendarEvent(ManagedObject* event) {
    // The services are told which document the call is about, so it also needs m_document. The
    // same pair of tests guards the scheduled transaction and remote backup calls below.
    if (DocumentWindowServices* services = m_controller.windowServices(); services && m_document)
        services->listCalendarEvent(*m_document, event);
}

void DocumentWindowInteraction::showScheduledTransactionsMessages() {
    if (DocumentWindowServices* services = m_controller.windowServices(); services && m_document)
        services->showScheduledTransactionsMessages(*m_document);
}

void DocumentWindowInteraction::showRemoteBackupSignup(std::function<void(bool chosen)> done) {
    if (DocumentWindowServices* services = m_controller.windowServices(); services && m_document)
        services->showRemoteBackupSignup(*m_document, std::move(done));
}

void DocumentWindowInteraction::showRemoteBackupProgress(double percentage, const QString& title,
                                                         double secondsRemaining) {
    if (DocumentWindowServices* services = m_controller.windowServices(); services && m_document)
        services->showRemoteBackupProgress(*m_document, percentage, title, secondsRemaining);
}

void DocumentWindowInteraction::remoteBackupDidEnd() {
    if (DocumentWindowServices* services = m_controller.windowServices(); services && m_document)
        services->remoteBackupDidEnd(*m_document);
}

void DocumentWindowInteraction::presentError(const Error& error) { presentErrorAlert(error); }

void DocumentWindowInteraction::showErrorFinder(AccountingDocument& document, const Error& error) {
    // The controller takes a pointer, so that it can also be called with no error, as the
    // integrity command does. Here there is always one, borrowed from the caller.
    m_controller.showErrorFinder(&document, &error);
}

void DocumentWindowInteraction::presentErrorAlert(const Error& error) {
    // The recovery options are the alert's buttons; the attempter hears which one was chosen.
    const QStringList options = error.userInfo.value(ErrorKey::LocalizedRecoveryOptions).toStringList();
    const int answer = SheetPresenter::current().runAlert(
        {error.localizedDescription(), error.userInfo.value(ErrorKey::LocalizedRecoverySuggestion).toString(), options,
         Alert::Critical});
    // Button answers count up from FirstButton, so this gives the index in the list of options:
    // with "Repair" and "Cancel", the second button gives 1.
    const int option = answer - Alert::FirstButton;
    // The attempter is null when the error names none, or names an object that is not an
    // AccountingDocument; the alert is then all that happens.
    auto* attempter =
        qobject_cast<AccountingDocument*>(error.userInfo.value(ErrorKey::RecoveryAttempter).value<QObject*>());
    // An error without options has a list of size 0, so even index 0 fails the test and closing
    // the alert starts no recovery.
    if (attempter && option >= 0 && option < options.size())
        attempter->attemptRecoveryFromError(error, option);
}

} // namespace wf

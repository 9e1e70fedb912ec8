#pragma once

#include "document/DocumentInteraction.h"

#include <functional>

namespace wf {

class DocumentController;

// What a document asks of the windows and the user, answered with the program's windows and alerts.
class DocumentWindowInteraction : public DocumentInteraction {
public:
    explicit DocumentWindowInteraction(DocumentController& controller) : m_controller(controller) {}

    void hideSplashWindow() override;
    // The setup assistant when the program shows it; else a new document opens its main window at once.
    void showSetupAssistant(AccountingDocument& document) override;
    void showPasswordVerification(AccountingDocument& document) override;
    void showMainWindow(AccountingDocument& document) override;
    bool isOptionKeyDown() override;
    bool confirmResetSettings(AccountingDocument& document) override;
    // The upgrade assistant, application-modal.
    bool runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context) override;
    bool runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context, Error* error) override;
    int runAlert(const Alert& alert) override;
    void showTip(const QString& title, const QString& description, const QString& identifier) override;
    void presentError(const Error& error) override;
    void showErrorFinder(AccountingDocument& document, const Error& error) override;
    // An error as an alert; a document's recovery options are its buttons.
    static void presentErrorAlert(const Error& error);
    void listCalendarEvent(ManagedObject* event) override;
    void showScheduledTransactionsMessages() override;
    void showRemoteBackupSignup(std::function<void(bool chosen)> done) override;
    void showRemoteBackupProgress(double percentage, const QString& title, double secondsRemaining) override;
    void remoteBackupDidEnd() override;

    // The document this interaction answers for, once the controller has it.
    void setDocument(AccountingDocument* document) { m_document = document; }

private:
    DocumentController& m_controller;
    AccountingDocument* m_document = nullptr;
};

} // namespace wf

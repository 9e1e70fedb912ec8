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
    // No setup assistant yet: a new document opens its main window at once.
    void showSetupAssistant(AccountingDocument& document) override;
    void showPasswordVerification(AccountingDocument& document) override;
    void showMainWindow(AccountingDocument& document) override;
    void loadDocument(AccountingDocument& document) override;
    bool isOptionKeyDown() override;
    bool confirmResetSettings(AccountingDocument& document) override;
    void runAlert(const QString& title, const QString& message) override;
    void showTip(const QString& title, const QString& description, const QString& identifier) override;
    void presentError(const Error& error) override;
    // An error as an alert; a document's recovery options are its buttons.
    static void presentErrorAlert(const Error& error);

private:
    DocumentController& m_controller;
};

} // namespace wf

#pragma once

#include "platform/core/Alert.h"
#include "platform/core/Error.h"
#include "platform/store/PersistentStore.h"

#include <QString>
#include <functional>

namespace wf {

namespace ErrorKey {
// The document that attempts recovery by the chosen option.
inline const QString RecoveryAttempter = QStringLiteral("NSRecoveryAttempter");
} // namespace ErrorKey

class AccountingDocument;
class ManagedObject;
class ObjectContext;

// What a document asks of its windows and of the user. The window layer fills it in; tests script it. The
// default answers are those of a user who accepts nothing: no alert is confirmed, no upgrade completes.
class DocumentInteraction {
public:
    virtual ~DocumentInteraction() = default;

    // Shared do-nothing interaction, used until a document is given another.
    static DocumentInteraction& none();

    // First windows.
    virtual void hideSplashWindow() {}
    virtual void showSetupAssistant(AccountingDocument& document) { Q_UNUSED(document); }
    virtual void showPasswordVerification(AccountingDocument& document) { Q_UNUSED(document); }
    virtual void showMainWindow(AccountingDocument& document) { Q_UNUSED(document); }

    // Opening.
    virtual bool isOptionKeyDown() { return false; }
    // "Do you wish to reset user settings for this document?": true for "Reset Settings".
    virtual bool confirmResetSettings(AccountingDocument& document) {
        Q_UNUSED(document);
        return false;
    }
    // Asks and answers the button chosen (Alert::FirstButton, ...); with nobody to ask, the default button.
    virtual int runAlert(const Alert& alert) {
        Q_UNUSED(alert);
        return Alert::FirstButton;
    }
    // Runs the upgrade assistant over the older store; true when it finished (the context then holds the
    // upgraded objects), false when the user aborted it.
    virtual bool runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context) {
        Q_UNUSED(path);
        Q_UNUSED(kind);
        Q_UNUSED(context);
        return false;
    }
    // The same, telling why when the old store could not be upgraded (an unset error: the user aborted).
    virtual bool runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context, Error* error) {
        Q_UNUSED(error);
        return runUpgradeAssistant(path, kind, context);
    }
    virtual void showTip(const QString& title, const QString& description, const QString& identifier) {
        Q_UNUSED(title);
        Q_UNUSED(description);
        Q_UNUSED(identifier);
    }
    // Shows the error; an error with recovery options offers them and tells its recovery attempter the choice.
    virtual void presentError(const Error& error) { Q_UNUSED(error); }
    // The error finder, listing the error's validation errors.
    virtual void showErrorFinder(AccountingDocument& document, const Error& error) {
        Q_UNUSED(document);
        Q_UNUSED(error);
    }

    // Scheduled transactions entered from due calendar events: each occurrence is listed, then the message
    // window comes to the front when at least one was entered.
    virtual void listCalendarEvent(ManagedObject* event) { Q_UNUSED(event); }
    virtual void showScheduledTransactionsMessages() {}

    // Remote backup.
    virtual void showBackupNeedsSavedDocument() {}
    // Asks for the backup folder; done hears whether one was chosen, and is never called when nothing asks.
    virtual void showRemoteBackupSignup(std::function<void(bool chosen)> done) { Q_UNUSED(done); }
    virtual void showRemoteBackupProgress(double percentage, const QString& title, double secondsRemaining) {
        Q_UNUSED(percentage);
        Q_UNUSED(title);
        Q_UNUSED(secondsRemaining);
    }
    virtual void remoteBackupDidEnd() {}
};

} // namespace wf

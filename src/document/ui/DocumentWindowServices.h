#pragma once

#include <QString>
#include <functional>

namespace wf {

class AccountingDocument;
class ManagedObject;

// The application's windows a document asks for: the message window of entered scheduled transactions, tips
// and the remote-backup windows. Without services these asks do nothing.
class DocumentWindowServices {
public:
    virtual ~DocumentWindowServices() = default;
    virtual void listCalendarEvent(AccountingDocument& document, ManagedObject* event) = 0;
    virtual void showScheduledTransactionsMessages(AccountingDocument& document) = 0;
    virtual void showTip(const QString& title, const QString& description, const QString& identifier) = 0;
    // Asks for the backup folder; told whether one was chosen when the sheet ends.
    virtual void showRemoteBackupSignup(AccountingDocument& document, std::function<void(bool chosen)> done) = 0;
    virtual void showRemoteBackupProgress(AccountingDocument& document, double percentage, const QString& title,
                                          double secondsRemaining) = 0;
    virtual void remoteBackupDidEnd(AccountingDocument& document) = 0;
    // The document's cheque template editor, on a new template or on the one given. Without an editor the
    // cheque-template commands are off.
    virtual bool editsChequeTemplates() const { return false; }
    virtual void newChequeTemplate(AccountingDocument&) {}
    virtual void editChequeTemplate(AccountingDocument&, ManagedObject*) {}
};

} // namespace wf

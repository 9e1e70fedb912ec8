#pragma once

#include "app/InfoWindows.h"
#include "app/PreferencesWindowController.h"
#include "document/ui/DocumentWindowServices.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QMenu;
class QWidget;

namespace wf {

class AboutBoxController;
class ChequeEditors;
class DocumentController;
class DotMacActivityWindowController;
class EULAWindowController;
class PreferencesWindowController;
class ReleaseNotesController;
class Responder;
class ScheduledTransactionsMessageWindowController;
class WindowsMenu;

// The application's own windows and the actions that open them (about box, preferences, release notes,
// agreement, help, support page, calculator, Windows menu), and the windows documents ask for.
class ApplicationWindows : public QObject, public DocumentWindowServices {
    Q_OBJECT
public:
    static inline const QString CalculatorPathKey = QStringLiteral("CalculatorApplicationPath");
    // Usual desktop calculators, looked up on PATH in this order.
    static const QStringList& calculatorNames();

    // Registers the actions on the responder (the application's delegate).
    ApplicationWindows(Responder& responder, DocumentController& documents, QMenu* windowsMenu,
                       QObject* parent = nullptr);
    ~ApplicationWindows() override;

    // Whether the preferences offer the update check at start-up: only when the program can check itself.
    void setOffersUpdateCheck(bool offers) { m_offersUpdateCheck = offers; }

    void showAboutBox();
    void showPreferences();
    void showReleaseNotes();
    void showEULA();
    void showHelp();
    void visitSupportWebSite();
    // A calculator on PATH, else the stored one, else the user finds it; started without a shell.
    void showCalculator();
    // A new untitled book with its setup assistant, centred, key and in front: the assistant always sets up a
    // book of its own, never one that holds the user's books.
    AccountingDocument* showDocumentSetupAssistant();
    // A calculator on PATH, else the stored path when it still is a program; empty for none.
    static QString calculatorPath();

    AboutBoxController* aboutBox() const { return m_aboutBox.get(); }
    ReleaseNotesController* releaseNotes() const { return m_releaseNotes.get(); }
    PreferencesWindowController* preferences() const { return m_preferences; }
    EULAWindowController* agreement() const { return m_agreement; }
    WindowsMenu* windowsMenu() const { return m_windowsMenu.get(); }
    ScheduledTransactionsMessageWindowController* messageWindow(AccountingDocument* document) const {
        return m_messages.value(document);
    }

    void listCalendarEvent(AccountingDocument& document, ManagedObject* event) override;
    void showScheduledTransactionsMessages(AccountingDocument& document) override;
    void showTip(const QString& title, const QString& description, const QString& identifier) override;
    void showRemoteBackupSignup(AccountingDocument& document, std::function<void(bool chosen)> done) override;
    void showRemoteBackupProgress(AccountingDocument& document, double percentage, const QString& title,
                                  double secondsRemaining) override;
    void remoteBackupDidEnd(AccountingDocument& document) override;
    bool editsChequeTemplates() const override { return true; }
    void newChequeTemplate(AccountingDocument& document) override;
    void editChequeTemplate(AccountingDocument& document, ManagedObject* chequeTemplate) override;
    ChequeEditors& chequeEditors() { return *m_chequeEditors; }

private:
    void documentClosed(AccountingDocument* document);

    DocumentController& m_documents;
    std::unique_ptr<AboutBoxController> m_aboutBox;
    std::unique_ptr<ReleaseNotesController> m_releaseNotes;
    QPointer<PreferencesWindowController> m_preferences;
    QPointer<EULAWindowController> m_agreement;
    std::unique_ptr<WindowsMenu> m_windowsMenu;
    QHash<AccountingDocument*, ScheduledTransactionsMessageWindowController*> m_messages;
    QHash<AccountingDocument*, DotMacActivityWindowController*> m_activities;
    bool m_offersUpdateCheck = true;
    std::unique_ptr<ChequeEditors> m_chequeEditors;
};

} // namespace wf

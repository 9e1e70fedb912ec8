/*
 * Opens the application's own windows on request and keeps the windows that belong to single
 * documents. The constructor ties command names on the responder to the show methods, while
 * documents reach theirs through the window services interface. Application-wide windows are made
 * on first request and reused; the message lists and backup progress windows sit in two hashes
 * keyed by document. Closing a document empties its entries in both, so the hashes hold windows of
 * open documents only as long as that signal arrives.
 */
#include "app/ApplicationWindows.h"

#include "app/BundleInfo.h"
#include "app/InfoWindows.h"
#include "app/PreferencesWindowController.h"
#include "app/RemoteBackupWindows.h"
#include "app/ScheduledTransactionsMessageWindowController.h"
#include "app/WindowsMenu.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "model/CalendarEvent.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/Responder.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/Workspace.h"

namespace wf {

const QStringList& ApplicationWindows::calculatorNames() {
    static const QStringList names{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                   QStringLiteral("mate-calc"),        QStringLiteral("galculator"),
                                   QStringLiteral("qalculate-qt"),     QStringLiteral("qalculate-gtk"),
                                   QStringLiteral("speedcrunch"),      QStringLiteral("xcalc")};
    return names;
}

// Each handler drops the sender and captures this object, so the responder must not run one after
// the object is gone. Without a Windows menu the arrange command is still registered but does
// nothing.
ApplicationWindows::ApplicationWindows(Responder& responder, DocumentController& documents, QMenu* windowsMenu,
                                       QObject* parent)
    : QObject(parent), m_documents(documents) {
    if (windowsMenu)
        m_windowsMenu = std::make_unique<WindowsMenu>(windowsMenu, MainWindowTracker::shared());
    auto action = [&responder](const QString& name, std::function<void()> run) {
        responder.registerAction(name, [run = std::move(run)](const ActionSender&) { run(); });
    };
    action(cmd::ShowAboutBox, [this] { showAboutBox(); });
    action(cmd::ShowPreferences, [this] { showPreferences(); });
    action(cmd::ShowReleaseNotes, [this] { showReleaseNotes(); });
    action(cmd::ShowEULA, [this] { showEULA(); });
    action(cmd::ShowHelp, [this] { showHelp(); });
    action(cmd::VisitSupportWebSite, [this] { visitSupportWebSite(); });
    action(cmd::ShowCalculator, [this] { showCalculator(); });
    action(cmd::ShowDocumentSetupAssistant, [this] { showDocumentSetupAssistant(); });
    action(cmd::ArrangeInFront, [this] {
        if (m_windowsMenu)
            m_windowsMenu->arrangeInFront();
    });
    connect(&documents, &DocumentController::documentClosed, this, &ApplicationWindows::documentClosed);
    m_chequeEditors = std::make_unique<ChequeEditors>(documents);
}

// These controllers are held by plain or guarded pointers, so nothing else here frees them. A
// guarded pointer is null once its controller has gone, and deleting null does nothing.
ApplicationWindows::~ApplicationWindows() {
    qDeleteAll(m_messages);
    qDeleteAll(m_activities);
    delete m_preferences.data();
    delete m_agreement.data();
}

// The flag is forced on for this one opening and then put back, so a controller that normally
// opens documents without the assistant keeps doing so afterwards.
AccountingDocument* ApplicationWindows::showDocumentSetupAssistant() {
    const bool shows = m_documents.showsSetupAssistant();
    m_documents.setShowsSetupAssistant(true);
    AccountingDocument* document = m_documents.openUntitledDocumentAndDisplay();
    m_documents.setShowsSetupAssistant(shows);
    return document;
}

void ApplicationWindows::showAboutBox() {
    if (!m_aboutBox)
        m_aboutBox = std::make_unique<AboutBoxController>();
    m_aboutBox->showWindow();
}

void ApplicationWindows::showPreferences() {
    if (!m_preferences) {
        // The callback runs over the documents open at the time it is called, not those open when
        // the preferences were made, and installs the auto-save timer anew on each.
        m_preferences = new PreferencesWindowController([this] {
            for (AccountingDocument* document : m_documents.documents())
                document->installAutoSaveTimer();
        });
        // Handed over only as the controller is made: a change of the setting while the
        // preferences exist shows in the next controller.
        m_preferences->setOffersUpdateCheck(m_offersUpdateCheck);
        // One at a time: the controller goes with its window and the next request makes a new one.
        connect(m_preferences.data(), &WindowController::windowWillClose, m_preferences.data(), [this] {
            // Taking the focus away makes a line edit report the end of editing, so a value still
            // being typed is delivered while the controller exists.
            if (QWidget* focus = m_preferences->window()->focusWidget())
                focus->clearFocus();
            // This runs inside a signal of the controller itself, so the deletion is left to the
            // event loop.
            m_preferences->deleteLater();
        });
    }
    m_preferences->showWindow();
}

void ApplicationWindows::showReleaseNotes() {
    if (!m_releaseNotes)
        m_releaseNotes = std::make_unique<ReleaseNotesController>();
    m_releaseNotes->showWindow();
}

void ApplicationWindows::showEULA() {
    // A window made before the agreement was accepted has its Accept button: the next one is the full text.
    if (m_agreement && m_agreement->layoutName() == QLatin1String("EULAWindowController") &&
        EULAWindowController::hasAcceptedEULA()) {
        // The guarded pointer would stay set until the event loop deletes the controller. Clearing
        // it by hand lets the check below make the new window in this same call.
        m_agreement->deleteLater();
        m_agreement = nullptr;
    }
    if (!m_agreement)
        m_agreement = new EULAWindowController;
    m_agreement->showWindow();
}

void ApplicationWindows::showHelp() { HelpService::shared().showHelp(BundleInfo::helpBookName()); }

void ApplicationWindows::visitSupportWebSite() {
    // The distribution supports the program: its page in the help says where to turn.
    HelpService::shared().openHelpAnchor(QStringLiteral("support"), BundleInfo::helpBookName());
}

// The search by name wins over the stored path: with kcalc installed, a path the user once chose
// is not even read.
QString ApplicationWindows::calculatorPath() {
    const QString found = Workspace::findApplication(calculatorNames());
    if (!found.isEmpty())
        return found;
    // A stored path that is no program any more (moved, a folder, not executable) counts as none.
    const QString stored = UserDefaults::standard().stringForKey(CalculatorPathKey);
    return Workspace::isLaunchableApplication(stored) ? stored : QString();
}

void ApplicationWindows::showCalculator() {
    QString path = calculatorPath();
    if (path.isEmpty()) {
        // Any answer but Find, and a file panel closed without a choice, end the request with
        // nothing stored or started.
        const int answer = SheetPresenter::current().runAlert(
            {tr("The application \"Calculator\" could not be found."),
             tr("Click \"Find\" to locate the Calculator application on your computer."),
             {tr("Find"), tr("Cancel")}});
        if (answer != Alert::FirstButton)
            return;
        FilePanelRequest request;
        request.title = tr("Calculator");
        request.message = tr("Locate the \"Calculator\" application.");
        request.directory = QStringLiteral("/usr/bin");
        const FilePanelAnswer chosen = SheetPresenter::current().runOpenPanel(request, nullptr);
        if (chosen.path.isEmpty())
            return;
        // Tested before storing, so a folder or a plain file does not replace the path kept from
        // before. The user has to ask for the calculator again to make another choice.
        if (!Workspace::isLaunchableApplication(chosen.path)) {
            SheetPresenter::current().runAlert(
                {tr("\"%1\" is not a program.").arg(chosen.path), tr("Choose the calculator program itself.")});
            return;
        }
        path = chosen.path;
        // Stored for the next request, which finds the path through calculatorPath() and asks
        // nothing as long as the program can still be launched.
        UserDefaults::standard().setObject(path, CalculatorPathKey);
    }
    Workspace::current().launchApplication(path);
}

// --- What documents ask for ---

void ApplicationWindows::listCalendarEvent(AccountingDocument& document, ManagedObject* event) {
    // A null event or an object of another kind gives null here and is ignored before any window
    // is made.
    auto* calendarEvent = dynamic_cast<CalendarEvent*>(event);
    if (!calendarEvent)
        return;
    // The lookup inserts a null entry for a new document, and the reference lets the assignment
    // below fill it. The window is only filled here; showScheduledTransactionsMessages() puts it
    // on screen.
    ScheduledTransactionsMessageWindowController*& window = m_messages[&document];
    if (!window)
        window = new ScheduledTransactionsMessageWindowController(&document);
    window->loadCalendarEvent(calendarEvent);
}

void ApplicationWindows::showScheduledTransactionsMessages(AccountingDocument& document) {
    // Unlike the lookup used for listing, value() inserts nothing, so a document without listed
    // events gets no entry and no window.
    ScheduledTransactionsMessageWindowController* window = m_messages.value(&document);
    if (!window)
        return;
    // Listed while the password window still stands, the list waits for the main window: a window manager gives
    // the focus to a window as it first shows, so the list shown first would end up behind it. The main window's
    // showing brings the list after it.
    DocumentWindowController* main = m_documents.mainWindowController(&document);
    // A list already on screen is shown again whatever the main window does. The loaded test comes
    // first, so window() is asked only of a main controller that has loaded its window.
    if (!window->window()->isVisible() && !(main && main->isWindowLoaded() && main->window()->isVisible()))
        return;
    window->showWindow();
}

void ApplicationWindows::showTip(const QString& title, const QString& description, const QString& identifier) {
    // One tip window is shared by the whole program, so a second tip replaces the title, text and
    // identifier of the first.
    TipWindowController& tip = TipWindowController::shared();
    tip.setTipTitle(title);
    tip.setTipDescription(description);
    tip.setUserDefaultsIdentifier(identifier);
    tip.showWindow();
}

void ApplicationWindows::showRemoteBackupSignup(AccountingDocument& document, std::function<void(bool chosen)> done) {
    DocumentWindowController* main = m_documents.mainWindowController(&document);
    auto* signup = new DotMacSignupWindowController;
    // Until the document's main window is loaded, the sheet is begun without a parent window.
    signup->beginSheet(main && main->isWindowLoaded() ? main->window() : nullptr, std::move(done));
}

void ApplicationWindows::showRemoteBackupProgress(AccountingDocument& document, double percentage, const QString& title,
                                                  double secondsRemaining) {
    // The first report of a backup makes and shows the window; later ones only update its figures
    // and do not show it again.
    DotMacActivityWindowController*& window = m_activities[&document];
    if (!window) {
        window = new DotMacActivityWindowController;
        window->setDocument(&document);
        window->showWindow();
    }
    window->setPercentComplete(percentage);
    window->setProgressTitle(title);
    window->setTimeRemaining(secondsRemaining);
}

// take() answers null for a document without a progress window, which makes the call harmless. The
// next backup's first report then makes a fresh window.
void ApplicationWindows::remoteBackupDidEnd(AccountingDocument& document) { delete m_activities.take(&document); }

void ApplicationWindows::newChequeTemplate(AccountingDocument& document) {
    m_chequeEditors->newChequeTemplate(document);
}

void ApplicationWindows::editChequeTemplate(AccountingDocument& document, ManagedObject* chequeTemplate) {
    m_chequeEditors->editChequeTemplate(document, chequeTemplate);
}

// The entries must go with the document: a later one may be allocated at the same address and
// would otherwise be given the old windows. The message window is hidden at once because its
// deletion waits for the event loop.
void ApplicationWindows::documentClosed(AccountingDocument* document) {
    if (ScheduledTransactionsMessageWindowController* window = m_messages.take(document)) {
        window->window()->hide();
        window->deleteLater();
    }
    delete m_activities.take(document);
}

} // namespace wf

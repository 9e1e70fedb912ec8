/*
 * Builds the main menus, runs the launch sequence and answers the commands that belong to the
 * whole application. Menu items carry command names and are bound to the ActionRouter, which also
 * watches the menus. One set of menus is built in the constructor and added to the bar of each
 * window passed to installMenuBar. At launch a splash panel is drawn first, then release notes are
 * considered, files or the last document are opened, and the update check comes last.
 */
#include "app/AppDelegate.h"

#include "app/ApplicationWindows.h"
#include "app/BundleInfo.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/CustomDateRangeSheet.h"
#include "document/ui/DocumentController.h"
#include "foundation/ValueTransformerRegistry.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ColourPanel.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/UpdateChecker.h"
#include "platform/desktop/WindowController.h"
#include "uikit/ui/GroupedMenu.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace wf {

// Registers value transformers and default settings once per process, however many delegates are
// constructed. Later calls return at the flag.
void AppDelegate::initialize() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerStandardValueTransformers();
    UserDefaults::standard().registerDefaults({{CheckUpdatesAtStartupKey, true}});
    UserDefaults::standard().registerDefaults({{UsesAnimationEffectsKey, true}});
    AccountingDocument::registerDefaults();
}

// Order matters: defaults are registered before anything reads them, and the menus are built
// before ApplicationWindows is created, because it is handed m_windowsMenu.
AppDelegate::AppDelegate(DocumentController& documents, ActionRouter& router, UpdateChecker& updates, QObject* parent)
    : QObject(parent), m_documents(documents), m_router(router), m_updates(updates) {
    initialize();
    registerAction(cmd::CheckForUpdates, [this](const ActionSender&) { checkForUpdates(); });
    registerAction(cmd::Terminate, [this](const ActionSender&) { terminate(); });
    registerAction(
        cmd::FocusOnCustomDateRange,
        [this](const ActionSender&) { CustomDateRangeSheet::focusOnCustomDateRange(m_router); },
        [this](const ActionSender&) { return CustomDateRangeSheet::canFocusOnCustomDateRange(m_router); });
    buildMainMenu();
    // The colour panel's picks travel the chain of the window in front.
    ColourPanel::shared().setActionSend(
        [router = QPointer<ActionRouter>(&m_router)](const QString& action, const ActionSender& sender) {
            // The shared panel may outlast the router. The QPointer then reads as null and the
            // pick is dropped.
            if (router)
                router->sendAction(action, sender);
        });
    m_windows = std::make_unique<ApplicationWindows>(*this, m_documents, m_windowsMenu);
    m_windows->setOffersUpdateCheck(m_updates.checksForUpdates());
}

// The windows object goes first, since it was given this delegate and the Window menu, both still
// whole at that point. The top-level menus were made without a parent, so they are deleted here.
AppDelegate::~AppDelegate() {
    m_windows.reset();
    delete m_splash.data();
    qDeleteAll(m_menus);
}

namespace {
// Walks submenus depth first and visits only the items that do not open a menu. Separators are
// visited too; they have no shortcuts to count.
void eachMenuItem(QMenu* menu, const std::function<void(QAction*)>& visit) {
    for (QAction* item : menu->actions()) {
        if (item->menu())
            eachMenuItem(item->menu(), visit);
        else
            visit(item);
    }
}
} // namespace

// Returns the action so that callers can go on to configure it, as the checkable items do. An
// empty shortcut leaves the item without a key.
QAction* AppDelegate::addItem(QMenu* menu, const QString& title, const QString& action, const QKeySequence& shortcut) {
    QAction* item = menu->addAction(title);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    return m_router.bindAction(item, action);
}

// For commands that have a standard key. Only an item that took the desktop's keys is noted in
// m_desktopKeyed; one that got the fallback is not, and so keeps it when giveWayToOwnKeys removes
// clashes.
QAction* AppDelegate::addItem(QMenu* menu, const QString& title, const QString& action, QKeySequence::StandardKey key,
                              const QKeySequence& fallback) {
    QAction* item = addItem(menu, title, action);
    // The desktop's own sequences where it has them; where it has none, the common one.
    const QList<QKeySequence> desktop = desktopKeyBindings()(key);
    if (desktop.isEmpty()) {
        item->setShortcut(fallback);
    } else {
        item->setShortcuts(desktop);
        m_desktopKeyed.append(item);
    }
    return item;
}

// Returns the lookup by reference, so it can be replaced. The menus read it while they are being
// built, so a replacement has to be in place before the delegate is constructed.
AppDelegate::KeyBindings& AppDelegate::desktopKeyBindings() {
    static KeyBindings bindings = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); };
    return bindings;
}

// Works in two passes: count how often each key is held across the menus, then strip from the
// noted items the keys held more than once. If the desktop gives Delete both Del and Ctrl+D,
// Ctrl+D is counted twice with Duplicate; Delete keeps Del and loses Ctrl+D, while Duplicate,
// which is not in m_desktopKeyed, keeps it.
void AppDelegate::giveWayToOwnKeys() {
    QHash<QKeySequence, int> holders;
    for (QMenu* menu : std::as_const(m_menus))
        eachMenuItem(menu, [&holders](QAction* item) {
            for (const QKeySequence& key : item->shortcuts())
                ++holders[key];
        });
    // A key held by two items of one window does nothing (Qt finds it ambiguous): the desktop's keys for a
    // command give way to another command's (on X11 the Delete keys hold Ctrl+D, which is Duplicate).
    for (QAction* item : std::as_const(m_desktopKeyed)) {
        QList<QKeySequence> kept;
        // The counts are not lowered as keys are removed, so two noted items that share a key both
        // lose it, whatever their order.
        for (const QKeySequence& key : item->shortcuts())
            if (holders.value(key) == 1)
                kept.append(key);
        item->setShortcuts(kept);
    }
}

// The fallback and fixed key sequences written as text pass through tr, so a translation can
// change them. Items are bound by command name, and what answers a command is found through the
// router rather than here.
void AppDelegate::buildMainMenu() {
    auto* file = new QMenu(tr("&File"));
    addItem(file, tr("New"), cmd::NewDocument, QKeySequence::New, QKeySequence(tr("Ctrl+N")));
    addItem(file, tr("Open..."), cmd::OpenDocument, QKeySequence::Open, QKeySequence(tr("Ctrl+O")));
    addItem(file, tr("New with Setup Assistant..."), cmd::ShowDocumentSetupAssistant);
    m_recentMenu = file->addMenu(tr("Open Recent"));
    // Filled each time it opens, so documents opened since the last time are listed.
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { rebuildRecentMenu(); });
    file->addSeparator();
    addItem(file, tr("Close"), cmd::PerformClose, QKeySequence::Close, QKeySequence(tr("Ctrl+W")));
    addItem(file, tr("Save"), cmd::SaveDocument, QKeySequence::Save, QKeySequence(tr("Ctrl+S")));
    addItem(file, tr("Save As..."), cmd::SaveDocumentAs, QKeySequence::SaveAs, QKeySequence(tr("Ctrl+Shift+S")));
    addItem(file, tr("Save All"), cmd::SaveAllDocuments);
    addItem(file, tr("Revert to Saved"), cmd::RevertDocumentToSaved);
    addItem(file, tr("Password..."), cmd::ShowDocumentPassword);
    file->addSeparator();
    addItem(file, tr("Import..."), cmd::Import);
    addItem(file, tr("Export..."), cmd::Export);
    addItem(file, tr("Verify Document Integrity..."), cmd::VerifyDocumentIntegrity);
    file->addSeparator();
    addItem(file, tr("Page Setup..."), cmd::RunPageLayout, QKeySequence(tr("Ctrl+Shift+P")));
    addItem(file, tr("Print..."), cmd::PrintDocument, QKeySequence::Print, QKeySequence(tr("Ctrl+P")));
    file->addSeparator();
    addItem(file, tr("Quit Wrenfold"), cmd::Terminate, QKeySequence::Quit, QKeySequence(tr("Ctrl+Q")));

    auto* edit = new QMenu(tr("&Edit"));
    QAction* undo = addItem(edit, tr("Undo"), cmd::Undo, QKeySequence::Undo, QKeySequence(tr("Ctrl+Z")));
    QAction* redo = addItem(edit, tr("Redo"), cmd::Redo, QKeySequence::Redo, QKeySequence(tr("Ctrl+Shift+Z")));
    // Validation, which follows, names them after what they take back; plain while nothing answers.
    connect(edit, &QMenu::aboutToShow, this, [undo, redo] {
        undo->setText(tr("Undo"));
        redo->setText(tr("Redo"));
    });
    edit->addSeparator();
    addItem(edit, tr("Cut"), cmd::Cut, QKeySequence::Cut, QKeySequence(tr("Ctrl+X")));
    addItem(edit, tr("Copy"), cmd::Copy, QKeySequence::Copy, QKeySequence(tr("Ctrl+C")));
    addItem(edit, tr("Paste"), cmd::Paste, QKeySequence::Paste, QKeySequence(tr("Ctrl+V")));
    // Has a fixed key and is not noted in m_desktopKeyed, which is what lets it win Ctrl+D from
    // Delete.
    addItem(edit, tr("Duplicate"), cmd::Duplicate, QKeySequence(tr("Ctrl+D")));
    // Backspace alone fires Delete; a text field with focus keeps the key (it overrides the shortcut).
    m_deleteMenuItem = addItem(edit, tr("Delete"), cmd::Delete, QKeySequence(Qt::Key_Backspace));
    // Replaces the single key set above. Backspace stays first in the list, which makes it the
    // primary shortcut, and the desktop's Delete keys follow.
    m_deleteMenuItem->setShortcuts(QList<QKeySequence>{QKeySequence(Qt::Key_Backspace)} +
                                   desktopKeyBindings()(QKeySequence::Delete));
    // The addItem used for Delete does not note the item, so it is added by hand; otherwise its
    // desktop keys would not give way.
    m_desktopKeyed.append(m_deleteMenuItem);
    addItem(edit, tr("Select All"), cmd::SelectAll, QKeySequence::SelectAll, QKeySequence(tr("Ctrl+A")));
    edit->addSeparator();
    addItem(edit, tr("Preferences..."), cmd::ShowPreferences, QKeySequence::Preferences, QKeySequence(tr("Ctrl+,")));

    auto* view = new QMenu(tr("&View"));
    addItem(view, tr("Show Page Breaks"), cmd::TogglePageBreaksShown)->setCheckable(true);
    addItem(view, tr("View Options"), cmd::ToggleViewOptionsShown, QKeySequence(tr("Ctrl+J")));
    addItem(view, tr("Open in New Window"), cmd::OpenBrowserSelection);
    addItem(view, tr("Show Toolbar"), cmd::ToggleToolbarShown)->setCheckable(true);
    addItem(view, tr("Customize Toolbar..."), cmd::RunToolbarCustomizationPalette);
    view->addSeparator();
    addItem(view, tr("Show Inspector"), cmd::ToggleInspectorShown)->setCheckable(true);
    addItem(view, tr("Ledger Transactions"), cmd::EditLedgerTransactions)->setCheckable(true);
    addItem(view, tr("Scheduled Transactions"), cmd::EditScheduledTransactions)->setCheckable(true);
    addItem(view, tr("Memorized Transactions"), cmd::EditMemorizedTransactions)->setCheckable(true);
    view->addSeparator();
    addItem(view, tr("Hide Selection"), cmd::HideSelection);
    addItem(view, tr("Focus on Selection"), cmd::FocusOnSelection);
    addItem(view, tr("Show All"), cmd::ShowAll);

    auto* account = new QMenu(tr("&Account"));
    // Adding a menu to another does not transfer ownership, so the account menu is passed to the
    // constructor as well.
    m_goToAccountMenu = new GroupedMenu(tr("Go To Account"), account);
    m_transferToAccountMenu = new GroupedMenu(tr("Transfer To Account"), account);
    account->addMenu(m_goToAccountMenu);
    account->addMenu(m_transferToAccountMenu);
    // This submenu and the three after it are created empty and kept in members to be filled
    // later.
    m_trackAsIncomeMenu = account->addMenu(tr("Track As Income"));
    m_trackAsExpenseMenu = account->addMenu(tr("Track As Expense"));
    account->addSeparator();
    m_focusOnDateRangeMenu = account->addMenu(tr("Focus on Transactions"));
    m_editChequeTemplatesMenu = account->addMenu(tr("Edit Cheque Templates"));

    auto* transaction = new QMenu(tr("&Transaction"));
    addItem(transaction, tr("New Transaction"), cmd::AddTransaction, QKeySequence(tr("Ctrl+T")));
    addItem(transaction, tr("Mark as Cleared"), cmd::ToggleClearedStatus, QKeySequence(tr("Ctrl+K")));
    addItem(transaction, tr("Split Transaction"), cmd::ToggleSplitTransactionWindowShown);
    transaction->addSeparator();
    addItem(transaction, tr("Batch Entry Mode"), cmd::ToggleBatchEntryMode)->setCheckable(true);
    addItem(transaction, tr("Auto-fill Transactions"), cmd::ToggleTransactionAutoFillEnabled)->setCheckable(true);
    transaction->addSeparator();
    addItem(transaction, tr("Group"), cmd::GroupSelection, QKeySequence(tr("Ctrl+G")));
    addItem(transaction, tr("Ungroup"), cmd::UngroupSelection, QKeySequence(tr("Ctrl+Shift+G")));
    addItem(transaction, tr("New Group"), cmd::NewGroup);
    addItem(transaction, tr("Collapse"), cmd::CollapseSelection);
    addItem(transaction, tr("Expand"), cmd::ExpandSelection);
    addItem(transaction, tr("Show Group Levels"), cmd::ToggleGroupLevelsShown)->setCheckable(true);
    addItem(transaction, tr("Show Colours"), cmd::OrderFrontColorPanel);
    transaction->addSeparator();
    addItem(transaction, tr("Print Cheques..."), cmd::PrintCheques);

    // Kept in a member because the constructor passes it to ApplicationWindows afterwards.
    m_windowsMenu = new QMenu(tr("&Window"));
    addItem(m_windowsMenu, tr("Minimize"), cmd::PerformMiniaturize, QKeySequence(tr("Ctrl+M")));
    m_windowsMenu->addSeparator();
    // Last of the menu's own items: the documents' groups follow it.
    addItem(m_windowsMenu, tr("Bring All to Front"), cmd::ArrangeInFront);

    auto* help = new QMenu(tr("&Help"));
    addItem(help, tr("Wrenfold Help"), cmd::ShowHelp, QKeySequence::HelpContents, QKeySequence(Qt::Key_F1));
    addItem(help, tr("Release Notes"), cmd::ShowReleaseNotes);
    addItem(help, tr("License Agreement"), cmd::ShowEULA);
    addItem(help, tr("Wrenfold Support Web Site"), cmd::VisitSupportWebSite);
    help->addSeparator();
    addItem(help, tr("Calculator"), cmd::ShowCalculator);
    addItem(help, tr("Check for Updates..."), cmd::CheckForUpdates);
    help->addSeparator();
    addItem(help, tr("About Wrenfold"), cmd::ShowAboutBox);

    // The form editor's styles; items stay disabled where no view answers them.
    auto* format = new QMenu(tr("F&ormat"));
    addItem(format, tr("Show Fonts"), cmd::OrderFrontFontPanel, QKeySequence(tr("Ctrl+Shift+T")));
    addItem(format, tr("Italic"), cmd::Italicize, QKeySequence::Italic, QKeySequence(tr("Ctrl+I")));
    addItem(format, tr("Underline"), cmd::Underline, QKeySequence::Underline, QKeySequence(tr("Ctrl+U")));
    addItem(format, tr("Outline"), cmd::Outline);
    format->addSeparator();
    addItem(format, tr("Show Misspelled Words"), cmd::ShowMisspelledWords);

    // This is the order on the menu bar, so Format stands after Transaction although it is built
    // last.
    m_menus = {file, edit, view, account, transaction, format, m_windowsMenu, help};
    // Walks m_menus, so it can run only once the list is complete.
    giveWayToOwnKeys();
    // Watching comes after the Edit menu's own aboutToShow handler is connected. Qt calls handlers
    // in connection order, so the plain Undo and Redo names are set before a handler connected
    // here can rename them.
    for (QMenu* menu : m_menus)
        m_router.watchMenu(menu);
}

// Each window's bar shows the same QMenu objects, so a change to an item appears in every window.
// The bar does not take ownership, and the menus survive the window.
void AppDelegate::installMenuBar(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    for (QMenu* menu : m_menus)
        bar->addMenu(menu);
}

// Clearing deletes the old items, which the menu owns. The title is only the file name, so two
// books called Cash in different folders look alike; the full path is in the tool tip, and in the
// item's data for the command.
void AppDelegate::rebuildRecentMenu() {
    m_recentMenu->clear();
    for (const QString& path : RecentDocuments::paths()) {
        QAction* item = m_recentMenu->addAction(QFileInfo(path).fileName());
        item->setData(path);
        item->setToolTip(path);
        m_router.bindAction(item, cmd::OpenRecentDocument);
    }
    // Stays enabled with no recent files, so that the disabled placeholder can be seen.
    m_recentMenu->setEnabled(true);
    if (m_recentMenu->isEmpty())
        m_recentMenu->addAction(tr("No Recent Documents"))->setEnabled(false);
}

// --- Start-up ---

AppDelegate::ReleaseNotesDecision AppDelegate::releaseNotesDecision(qint64 v) {
    // A stored 0 means that no version is known, and only the first condition excludes it. With
    // ReleaseNotesVersion at 5, a stored 4 gives true and true, 5 gives false and false, and 0
    // gives false and true: a first run shows no notes but records the version.
    return {v != 0 && v < ReleaseNotesVersion, v < ReleaseNotesVersion};
}

// Returns 0 when the setting is absent, is not a number or does not convert, which
// releaseNotesDecision takes as a first run.
qint64 AppDelegate::versionForReleaseNotesLastShown() {
    bool ok = false;
    const QVariant value = UserDefaults::standard().objectForKey(VersionKey);
    // Only a number counts: "40" typed into the file by hand is no version.
    const bool isNumber = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                          value.typeId() == QMetaType::Double || value.typeId() == QMetaType::UInt ||
                          value.typeId() == QMetaType::ULongLong;
    // For a value that is no number the conversion is skipped, ok stays false and the result is 0.
    const qint64 v = isNumber ? value.toLongLong(&ok) : 0;
    return ok ? v : 0;
}

void AppDelegate::setVersionForReleaseNotesLastShown(qint64 version) {
    UserDefaults::standard().setInteger(version, VersionKey);
}

// The steps depend on their order: the splash covers the slow opening of documents, and the update
// check waits until the splash is gone.
void AppDelegate::applicationDidFinishLaunching() {
    showSplashWindow();
    // Both answers come from one reading of the old version, before the new one is stored.
    const ReleaseNotesDecision notes = releaseNotesDecision(versionForReleaseNotesLastShown());
    if (notes.show)
        showReleaseNotes();
    if (notes.store)
        setVersionForReleaseNotesLastShown(ReleaseNotesVersion);
    // The opener, where one is set, reports whether it dealt with the launch. Only when it is
    // unset or returns false does the last document or a new one open.
    if (!m_launchFilesOpener || !m_launchFilesOpener())
        applicationOpenUntitledFile();
    hideSplashWindow();
    if (UserDefaults::standard().boolForKey(CheckUpdatesAtStartupKey))
        m_updates.checkForUpdatesInBackground();
    m_finishedLaunching = true;
}

// Returns true only when the last document was reopened. In the other cases an untitled document
// is displayed and the result is false, which does not mean that nothing opened.
bool AppDelegate::applicationOpenUntitledFile() {
    const QString last = RecentDocuments::lastDocumentURL();
    Error error;
    if (!last.isEmpty() && m_documents.openDocument(last, &error))
        return true;
    // A book that is there but does not open is left untouched, and the user is told why before a new document
    // takes its place: one in its place without a word looks as if the books were lost.
    if (!last.isEmpty()) {
        // The splash stays on top of other windows and would cover the alert. Hiding it again at
        // the end of the launch does nothing.
        hideSplashWindow();
        SheetPresenter::current().runAlert(
            {tr("The document \"%1\" could not be opened.").arg(QFileInfo(last).fileName()),
             tr("%1\n\nA new document will be opened instead; the file is left as it is.")
                 .arg(error.localizedDescription()),
             {},
             Alert::Critical});
    }
    m_documents.openUntitledDocumentAndDisplay();
    return false;
}

// Handles a second start of the running program: it brings a window to the front if there is one,
// and otherwise considers opening a document.
void AppDelegate::applicationShouldHandleReopen() {
    QWidget* front = MainWindowTracker::shared().mainWindow();
    // The tracked window may be hidden. The search then takes the first visible top-level window
    // that has a WindowController, which passes over bare panels and popups.
    if (!front || !front->isVisible()) {
        front = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && WindowController::forWindow(window)) {
                front = window;
                break;
            }
    }
    if (front) {
        // Qt counts a minimized window as visible, so it gets this far and has to be restored
        // before it is raised.
        if (front->isMinimized())
            front->showNormal();
        front->raise();
        front->activateWindow();
        // Recorded directly, because a window system may delay or refuse the activation just asked
        // for.
        MainWindowTracker::shared().noteWindowActivated(front);
        return;
    }
    // A start during the start-up road finds its window coming.
    if (applicationShouldOpenUntitledFile())
        applicationOpenUntitledFile();
}

// Shows only the file name: /books/Cash.wf gives Loading "Cash.wf"... and an empty path gives the
// plain text.
QString AppDelegate::splashCaption(const QString& lastDocumentPath) {
    if (lastDocumentPath.isEmpty())
        return tr("Loading...");
    return tr("Loading \"%1\"...").arg(QFileInfo(lastDocumentPath).fileName());
}

void AppDelegate::showSplashWindow() {
    UserDefaults& defaults = UserDefaults::standard();
    // Both tests are needed: only a value that was actually stored can suppress the splash, not a
    // registered default.
    if (defaults.hasStoredValue(SuppressSplashWindowKey) && defaults.boolForKey(SuppressSplashWindowKey))
        return;
    if (!m_splash) {
        auto* splash = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                Qt::WindowDoesNotAcceptFocus);
        splash->setObjectName(QStringLiteral("SplashWindow"));
        // Showing the panel must not take the focus from the window the user is working in.
        splash->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(splash);
        auto* name = new QLabel(QStringLiteral("Wrenfold"), splash);
        QFont font = name->font();
        font.setPointSizeF(font.pointSizeF() * 2.5);
        font.setBold(true);
        name->setFont(font);
        name->setAlignment(Qt::AlignCenter);
        // The version and copyright as the about box shows them.
        auto* version = new QLabel(tr("Version %1").arg(BundleInfo::shortVersionString()), splash);
        version->setAlignment(Qt::AlignCenter);
        auto* copyright = new QLabel(BundleInfo::copyright(), splash);
        copyright->setAlignment(Qt::AlignCenter);
        copyright->setWordWrap(true);
        auto* caption = new QLabel(splashCaption(RecentDocuments::lastDocumentURL()), splash);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setAlignment(Qt::AlignCenter);
        // A file name may contain characters such as < and &, which automatic text detection could
        // take for markup.
        caption->setTextFormat(Qt::PlainText);
        layout->addWidget(name);
        layout->addWidget(version);
        layout->addWidget(copyright);
        layout->addWidget(caption);
        splash->resize(420, 220);
        m_splash = splash;
    }
    // Subtracting the panel's own centre gives its top left corner. On a 1920 by 1080 area at the
    // origin, the 420 by 220 panel has its centre at (209, 109) and the area at (959, 539), so it
    // moves to (750, 430).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_splash->move(screen->availableGeometry().center() - m_splash->rect().center());
    m_splash->show();
    m_splash->raise();
    waitUntilPainted(m_splash);
}

// Runs a nested event loop that ends at the window's first paint event or at the time limit,
// whichever comes first.
void AppDelegate::waitUntilPainted(QWidget* window) {
    // The launch goes on within this turn of the event loop: unless the panel is drawn now it is never seen.
    // User input waits; the bound keeps a desktop that never shows it from holding the launch.
    class PaintWatch : public QObject {
    public:
        explicit PaintWatch(QEventLoop& loop) : m_loop(loop) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The filter sees the event before the window has handled it. Queuing the quit lets
            // this paint go through before the loop ends.
            if (event->type() == QEvent::Paint)
                QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
            // Passes the event on; swallowing it here would leave the panel undrawn.
            return QObject::eventFilter(watched, event);
        }

    private:
        QEventLoop& m_loop;
    };
    QEventLoop loop;
    PaintWatch watch(loop);
    window->installEventFilter(&watch);
    // The loop is the timer's context, so if the paint comes first and the loop is destroyed, the
    // late timeout is dropped.
    QTimer::singleShot(SplashPaintBoundMilliseconds, &loop, &QEventLoop::quit);
    // Asks for a paint even if the window has already drawn itself, so there is an event to wait
    // for.
    window->update();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}

// May be called repeatedly. The member is cleared at once although deletion waits for the event
// loop, so a later showSplashWindow builds a new panel with a fresh caption.
void AppDelegate::hideSplashWindow() {
    if (!m_splash)
        return;
    m_splash->hide();
    m_splash->deleteLater();
    m_splash = nullptr;
}

// --- Actions ---

void AppDelegate::showReleaseNotes() {
    ++m_releaseNotesShown;
    m_windows->showReleaseNotes();
}

void AppDelegate::checkForUpdates() {
    SheetPresenter::current().runAlert(
        {tr("Check for Updates"), m_updates.checkForUpdatesMessage(), {}, Alert::Informational});
}

void AppDelegate::terminate() {
    // Every document is closed first, each asking to save; one cancelled keeps the program running.
    for (AccountingDocument* document : m_documents.documents()) {
        bool closed = false;
        // The answer is read as soon as the call returns, so the callback has to run before then.
        // If it has not run, closed is still false and quitting stops, just as for a cancel.
        // Documents closed earlier in the loop stay closed.
        m_documents.closeDocument(document, [&closed](bool c) { closed = c; });
        if (!closed)
            return;
    }
    // Reached when each document has closed, or at once when none is open.
    QCoreApplication::quit();
}

} // namespace wf

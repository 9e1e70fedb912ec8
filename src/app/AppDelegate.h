#pragma once

#include "platform/desktop/Responder.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QWidget;

namespace wf {

class ActionRouter;
class ApplicationWindows;
class DocumentController;
class GroupedMenu;
class UpdateChecker;

// The application's delegate and the last link of every responder chain: the start-up road, the main menu
// (built in code, shared by every document window's menu bar), the menus the front document fills, and the
// application-wide actions.
class AppDelegate : public QObject, public Responder {
    Q_OBJECT
public:
    static inline const QString CheckUpdatesAtStartupKey = QStringLiteral("CheckUpdatesAtStartup");
    static inline const QString UsesAnimationEffectsKey = QStringLiteral("UsesAnimationEffects");
    static inline const QString SuppressSplashWindowKey = QStringLiteral("SuppressSplashWindow");
    static inline const QString VersionKey = QStringLiteral("WrenfoldVersion");
    static constexpr int ReleaseNotesVersion = 40;
    // How long the launch waits for the splash panel to be drawn.
    static constexpr int SplashPaintBoundMilliseconds = 500;

    // Once, before the first delegate: value transformers and registered defaults.
    static void initialize();

    AppDelegate(DocumentController& documents, ActionRouter& router, UpdateChecker& updates, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The desktop's keys for a standard command, read as the main menu is built; a test gives another desktop's.
    using KeyBindings = std::function<QList<QKeySequence>(QKeySequence::StandardKey)>;
    static KeyBindings& desktopKeyBindings();

    // Gives a window the main menu.
    void installMenuBar(QMainWindow* window);
    QList<QMenu*> mainMenus() const { return m_menus; }

    // Outlets the front document fills.
    GroupedMenu* goToAccountMenu() const { return m_goToAccountMenu; }
    GroupedMenu* transferToAccountMenu() const { return m_transferToAccountMenu; }
    QMenu* trackAsIncomeMenu() const { return m_trackAsIncomeMenu; }
    QMenu* trackAsExpenseMenu() const { return m_trackAsExpenseMenu; }
    QMenu* focusOnDateRangeMenu() const { return m_focusOnDateRangeMenu; }
    QMenu* editChequeTemplatesMenu() const { return m_editChequeTemplatesMenu; }
    QAction* deleteMenuItem() const { return m_deleteMenuItem; }
    QMenu* windowsMenu() const { return m_windowsMenu; }
    // Most Linux desktops have no Dock menu: there is none.
    QMenu* applicationDockMenu() const { return nullptr; }
    ApplicationWindows& windows() const { return *m_windows; }

    // The start-up road.
    void applicationDidFinishLaunching();
    bool finishedLaunching() const { return m_finishedLaunching; }
    bool applicationShouldOpenUntitledFile() const { return m_finishedLaunching; }
    // Reopens the last document, else a new one; true when the last document was opened.
    bool applicationOpenUntitledFile();
    // The program started again with nothing to open: its main window (else any window of its own) comes to the
    // front; with none showing, the last document opens, else a new one.
    void applicationShouldHandleReopen();
    // Opens the files the program was started with, answering whether a document is open afterwards; with
    // one, the start-up opens no document of its own.
    void setLaunchFilesOpener(std::function<bool()> opener) { m_launchFilesOpener = std::move(opener); }

    // Release notes: shown when a version below 40 other than none is stored; 40 is stored unless 40 or more is.
    struct ReleaseNotesDecision {
        bool show;
        bool store;
    };
    static ReleaseNotesDecision releaseNotesDecision(qint64 storedVersion);
    // The integer stored under "WrenfoldVersion"; 0 when absent or not a number.
    static qint64 versionForReleaseNotesLastShown();
    static void setVersionForReleaseNotesLastShown(qint64 version);
    int releaseNotesShown() const { return m_releaseNotesShown; }

    // The splash panel: frameless, on top, never key.
    void showSplashWindow();
    void hideSplashWindow();
    QWidget* splashWindow() const { return m_splash; }
    // "Loading "Name.ledger"..." or "Loading..." without a document to reopen.
    static QString splashCaption(const QString& lastDocumentPath);

private:
    static void waitUntilPainted(QWidget* window);
    void buildMainMenu();
    QAction* addItem(QMenu* menu, const QString& title, const QString& action, const QKeySequence& shortcut = {});
    QAction* addItem(QMenu* menu, const QString& title, const QString& action, QKeySequence::StandardKey key,
                     const QKeySequence& fallback);
    // Drops from the items with the desktop's own keys every key another item holds too.
    void giveWayToOwnKeys();
    void rebuildRecentMenu();
    void showReleaseNotes();
    void checkForUpdates();
    void terminate();

    DocumentController& m_documents;
    ActionRouter& m_router;
    UpdateChecker& m_updates;
    QList<QMenu*> m_menus;
    QMenu* m_recentMenu = nullptr;
    QList<QAction*> m_desktopKeyed; // items whose keys are the desktop's
    GroupedMenu* m_goToAccountMenu = nullptr;
    GroupedMenu* m_transferToAccountMenu = nullptr;
    QMenu* m_trackAsIncomeMenu = nullptr;
    QMenu* m_trackAsExpenseMenu = nullptr;
    QMenu* m_focusOnDateRangeMenu = nullptr;
    QMenu* m_editChequeTemplatesMenu = nullptr;
    QMenu* m_windowsMenu = nullptr;
    QAction* m_deleteMenuItem = nullptr;
    QPointer<QWidget> m_splash;
    std::unique_ptr<ApplicationWindows> m_windows;
    bool m_finishedLaunching = false;
    std::function<bool()> m_launchFilesOpener;
    int m_releaseNotesShown = 0;
};

} // namespace wf

#pragma once

#include "document/ui/DocumentWindowController.h"
#include "library/LibrarySourceList.h"
#include "library/LibraryWindowSettings.h"
#include "library/PageHistory.h"
#include "library/ui/LibraryPanes.h"
#include "library/ui/LibrarySourceListController.h"
#include "library/ui/LibraryToolbarController.h"
#include "platform/core/NotificationCenter.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;

namespace wf {

class Budget;
class HairlineSplitView;
class LedgerAccount;
class LibraryOutlineView;
class LoadingView;
class Report;

// A document's main window: the source list (LibrarySourceListController) on the left, one pane at a time on the
// right (loaded within 0.33 s or behind the loading view), a page history with Back and Forward, the toolbar
// (LibraryToolbarController), and settings kept in the document or in the user defaults.
class AccountingLibraryWindowController : public DocumentWindowController {
    Q_OBJECT
public:
    static inline const QString AccountSelectedNotification =
        QStringLiteral("LedgerAccountsOutlineViewDidSelectAccount");
    static inline const QString UsesAnimationEffectsKey = QStringLiteral("UsesAnimationEffects");
    static inline const QString OpenSelectionShowsBrowserKey = QStringLiteral("OpenSelectionShowsBrowser");
    static constexpr int TransitionMilliseconds = 330;

    // The book's main window writes the book's window settings; another window of the book (Open in New Window)
    // reads them and keeps its own changes to itself.
    enum class Role { Main, Other };
    AccountingLibraryWindowController(AccountingDocument* document, WindowDecorator decorator,
                                      QObject* parent = nullptr, Role role = Role::Main);
    ~AccountingLibraryWindowController() override;

    void synchronizeWindowTitleWithDocumentName() override;
    // After a revert: rebuilds the source list and the history and opens the summary.
    void loadDocument() override;
    // The frame kept in the document.
    std::optional<QRect> storedFrame() override { return m_settings.windowFrame(); }

    // Panes.
    AccountingLibraryViewController* viewController() const { return m_viewController; }
    void setViewController(AccountingLibraryViewController* pane);
    void populateViewController(AccountingLibraryViewController* pane);
    // Loads a register whose accounts changed, shown or not.
    void reloadRegister(AccountingLibraryViewController* pane);
    const QList<AccountingLibraryViewController*>& pageHistory() const { return m_history.pages(); }
    void loadLedgers();
    void loadAccounts(const QSet<LedgerAccount*>& accounts);
    void loadReports(const QList<std::shared_ptr<Report>>& reports);
    void loadReportLibrary();
    void loadBudgets(const QList<Budget*>& budgets);
    void loadSecurities();
    void loadCurrencies();
    void pageForward();
    void pageBackward();
    bool isAnimatingTransition() const { return !m_transition.isNull(); }
    // A second window on a copy of the current pane, cascaded from this one wholly on its screen; owned by this
    // window's controller.
    AccountingLibraryWindowController* openBrowserSelection();
    const QList<QPointer<AccountingLibraryWindowController>>& otherWindows() const { return m_secondWindows; }

    // The source list dropped the account: the registers that showed it go, the summary replacing the one in front.
    void closeRegistersOf(LedgerAccount* account);
    // The account joined the books: a register of a heading's accounts shows it too.
    void extendRegistersTo(LedgerAccount* account);
    // A register of exactly a heading's accounts shows the accounts the heading holds after the change.
    void followHeadings(const QList<LibrarySourceList::HeadingChange>& headings);
    // Takes the registers out of the page history, the summary shown in place of the one in front.
    void dropRegisters(const QList<AccountingLibraryViewController*>& registers);

    // Source list.
    LibrarySourceListController& sourceListController() { return *m_sourceListController; }
    LibrarySourceList& sourceList() { return m_sourceListController->sourceList(); }
    LibraryOutlineView* browserOutlineView() const { return m_sourceListController->outlineView(); }
    bool browserSelectsInsertedItems() const { return m_sourceListController->browserSelectsInsertedItems(); }

    // Toolbar, settings, split view.
    LibraryWindowSettings& settings() { return m_settings; }
    LibraryToolbarController& toolbarController() { return *m_toolbarController; }
    QToolBar* toolbar() const { return m_toolbarController->toolbar(); }
    QAction* toolbarItem(const QString& identifier) const { return m_toolbarController->toolbarItem(identifier); }
    QLineEdit* searchField() const { return m_toolbarController->searchField(); }
    static inline const QString CustomizeToolbarSheetName = LibraryToolbarController::CustomizeToolbarSheetName;
    bool isBrowserVisible() const;
    void toggleBrowserShown();
    void setBrowserShown(bool shown);
    // Closes the View Options panel when shown; else shows the current pane's options over this window.
    void toggleViewOptionsShown();
    HairlineSplitView* mainSplitView() const { return m_mainSplitView; }
    QWidget* browserView() const { return m_sourceListController->view(); }
    QWidget* contentView() const { return m_contentArea; }
    QStackedWidget* mainTabView() const { return m_mainTabView; }
    LoadingView* loadingView() const { return m_loadingView; }
    double browserMinWidth() const { return m_browserMinWidth; }

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class LoadDelegate;

    void registerActions();
    // Shows the pane the source list's row names.
    void loadSourceListChoice(const SourceListChoice& choice);
    AccountingLibraryViewController* adopt(std::unique_ptr<AccountingLibraryViewController> pane);
    void showPane(AccountingLibraryViewController* pane, bool reused, bool load);
    using PaneMatch = std::function<bool(AccountingLibraryViewController*)>;
    AccountingLibraryViewController* newestPane(PaneKind kind, const PaneMatch& matches = {}) const;
    // Shows the newest pane of the kind that matches (loaded again when reloadReused), else a new one given its
    // content by fill and loaded.
    void loadPane(PaneKind kind, bool reloadReused, const PaneMatch& matches,
                  const std::function<void(AccountingLibraryViewController*)>& fill);
    void navigate(AccountingLibraryViewController* destination, bool reverse);
    // A pane whose content equals the value is reused as it is; else a new one gets the value.
    template <class Interface, class Value>
    void loadContentPane(PaneKind kind, const Value& value, Value (Interface::*get)() const,
                         void (Interface::*set)(const Value&)) {
        loadPane(
            kind, false,
            [&](AccountingLibraryViewController* pane) {
                auto* content = dynamic_cast<Interface*>(pane);
                return content && (content->*get)() == value;
            },
            [&](AccountingLibraryViewController* pane) {
                if (auto* content = dynamic_cast<Interface*>(pane))
                    (content->*set)(value);
            });
    }
    void releaseUnusedPanes();
    // A window other than the main one: its frame beside the main window's, wholly on that window's screen.
    void placeBeside(AccountingLibraryWindowController& main);
    void animateNavigation(QWidget* toView, bool reverse);
    void finishTransition();
    void paneDidEnd(AccountingLibraryViewController* pane);

    // Settings and split view.
    void restoreUserDefaultSettings();
    void noteBrowserWidth();
    void constrainDivider();

    LibraryWindowSettings m_settings;
    std::unique_ptr<LibrarySourceListController> m_sourceListController;
    std::unique_ptr<LibraryToolbarController> m_toolbarController;
    std::shared_ptr<LoadDelegate> m_loadDelegate;
    PageHistory<AccountingLibraryViewController> m_history;
    QList<QPointer<AccountingLibraryViewController>> m_panes; // owned
    QPointer<AccountingLibraryViewController> m_viewController;
    Responder* m_documentResponder = nullptr;
    std::unique_ptr<NotificationObservation> m_accountSelected;
    std::unique_ptr<NotificationObservation> m_titleFollowsNames;
    QList<QPointer<AccountingLibraryWindowController>> m_secondWindows;
    bool m_restoring = false;
    double m_browserMinWidth = 0;

    // Widgets.
    HairlineSplitView* m_mainSplitView = nullptr;
    QWidget* m_contentArea = nullptr;
    QStackedWidget* m_mainTabView = nullptr;
    QWidget* m_containerView = nullptr;
    QVBoxLayout* m_containerLayout = nullptr;
    LoadingView* m_loadingView = nullptr;
    QStackedWidget* m_statusBarView = nullptr;
    QLabel* m_defaultStatusBarView = nullptr;
    QPointer<QPropertyAnimation> m_transition;
    QPointer<QLabel> m_transitionImage;
    QPointer<QWidget> m_animatedView;
};

} // namespace wf

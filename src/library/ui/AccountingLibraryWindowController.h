#pragma once

#include "document/ui/DocumentWindowController.h"
#include "library/LibraryDrops.h"
#include "library/LibrarySourceList.h"
#include "library/LibraryWindowSettings.h"
#include "library/PageHistory.h"
#include "library/ui/LibraryOutlineView.h"
#include "library/ui/LibraryPanes.h"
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
class QToolButton;
class QVBoxLayout;

class QDialog;

namespace wf {

class Budget;
class GradientView;
class HairlineSplitView;
class LedgerAccount;
class LibraryOutlineView;
class LoadingView;
class OutlineItemModel;
class Report;

// A document's main window: the source list on the left, one pane at a time on the right (loaded within 0.33 s
// or behind the loading view), a page history with Back and Forward, a toolbar, and settings kept in the document
// or in the user defaults.
class AccountingLibraryWindowController : public DocumentWindowController, private LibrarySourceList::Listener {
    Q_OBJECT
public:
    static inline const QString AccountSelectedNotification =
        QStringLiteral("LedgerAccountsOutlineViewDidSelectAccount");
    static inline const QString UsesAnimationEffectsKey = QStringLiteral("UsesAnimationEffects");
    static inline const QString OpenSelectionShowsBrowserKey = QStringLiteral("OpenSelectionShowsBrowser");
    static constexpr int TransitionMilliseconds = 330;

    AccountingLibraryWindowController(AccountingDocument* document, WindowDecorator decorator,
                                      QObject* parent = nullptr);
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
    // A second window on a copy of the current pane; owned by this window's controller.
    AccountingLibraryWindowController* openBrowserSelection();

    // Source list.
    LibrarySourceList& sourceList() { return *m_sourceList; }
    LibraryOutlineView* browserOutlineView() const { return m_browserOutlineView; }
    void synchroniseBrowserSelection();
    void newBrowserObject();
    void editBrowserSelection();
    void deleteBrowserSelection();
    bool browserSelectsInsertedItems() const { return m_browserSelectsInsertedItems; }

    // Toolbar, settings, split view.
    LibraryWindowSettings& settings() { return m_settings; }
    QToolBar* toolbar() const { return m_toolbar; }
    QAction* toolbarItem(const QString& identifier) const { return m_toolbarItems.value(identifier); }
    QLineEdit* searchField() const { return m_searchField; }
    static inline const QString CustomizeToolbarSheetName = QStringLiteral("customizeToolbarSheet");
    // The toolbar's items: those the window's settings keep, else the description's defaults.
    QStringList toolbarIdentifiers() const;
    // Keeps the items with the window's settings and shows them.
    void setToolbarIdentifiers(const QStringList& identifiers);
    void toggleToolbarShown();
    // The Customize Toolbar sheet: the allowed items, ticked when shown, in the toolbar's order.
    void runToolbarCustomizationPalette();
    bool isBrowserVisible() const;
    void toggleBrowserShown();
    // Closes the View Options panel when shown; else shows the current pane's options over this window.
    void toggleViewOptionsShown();
    // What a drag over the source list carries.
    static LibraryDrops::Drag dragOf(const LibraryOutlineView::DropRequest& request);
    HairlineSplitView* mainSplitView() const { return m_mainSplitView; }
    QWidget* browserView() const { return m_browserView; }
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
    class SourceListData;

    void registerActions();
    void validateToolbar();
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
    void animateNavigation(QWidget* toView, bool reverse);
    void finishTransition();
    void paneDidEnd(AccountingLibraryViewController* pane);

    // Source list.
    void reloadBrowser();
    void handleBrowserViewSelectionChanged();
    OutlineItemList selectedBrowserItems() const;
    void selectBrowserItems(const OutlineItemList& items);
    void expandBrowserItemsFromUserDefaults();
    void handleBrowserExpansion(const class QModelIndex& index, bool expanded);
    void updateBrowserButtons(bool single, bool objectRow);
    void applyBrowserFontSize();
    void sourceListDidInsert(const OutlineItemList& itemsOfLastObject) override;
    void sourceListDidRemove(Object* object) override;
    void sourceListDidModify(LedgerAccount* account) override;
    void runAccountSheet(LedgerAccount* edited, bool tempAccount);
    void runBudgetSheet(Budget* edited);
    void deleteSelectedObjects();
    // Opens the sheet; on OK its changes are applied as one undo step under the name (none: unnamed).
    void runSheet(QDialog* sheet, const QString& stepName, const std::function<void()>& apply);

    // Toolbar and settings.
    void makeToolbar();
    void fillToolbar();
    void setUpToolbarMenus();
    void registerToolbarActions();
    QAction* newToolbarItem(const QString& identifier);
    void restoreUserDefaultSettings();
    void noteBrowserWidth();
    void constrainDivider();

    LibraryWindowSettings m_settings;
    std::unique_ptr<LibrarySourceList> m_sourceList;
    std::unique_ptr<SourceListData> m_sourceListData;
    std::shared_ptr<LoadDelegate> m_loadDelegate;
    PageHistory<AccountingLibraryViewController> m_history;
    QList<QPointer<AccountingLibraryViewController>> m_panes; // owned
    QPointer<AccountingLibraryViewController> m_viewController;
    Responder* m_documentResponder = nullptr;
    std::unique_ptr<NotificationObservation> m_accountSelected;
    std::unique_ptr<NotificationObservation> m_titleFollowsNames;
    QList<QPointer<AccountingLibraryWindowController>> m_secondWindows;
    bool m_synchronisingSelection = false;
    bool m_browserSelectsInsertedItems = false;
    bool m_restoring = false;
    double m_browserMinWidth = 0;

    // Widgets.
    HairlineSplitView* m_mainSplitView = nullptr;
    QWidget* m_browserView = nullptr;
    LibraryOutlineView* m_browserOutlineView = nullptr;
    OutlineItemModel* m_browserModel = nullptr;
    GradientView* m_browserGradientView = nullptr;
    QToolButton* m_browserAddButton = nullptr;
    QToolButton* m_browserEditButton = nullptr;
    QToolButton* m_browserRemoveButton = nullptr;
    QWidget* m_contentArea = nullptr;
    QStackedWidget* m_mainTabView = nullptr;
    QWidget* m_containerView = nullptr;
    QVBoxLayout* m_containerLayout = nullptr;
    LoadingView* m_loadingView = nullptr;
    QStackedWidget* m_statusBarView = nullptr;
    QLabel* m_defaultStatusBarView = nullptr;
    QToolBar* m_toolbar = nullptr;
    QHash<QString, QAction*> m_toolbarItems;
    QList<QAction*> m_toolbarFillers; // spaces and separators, made anew for each filling
    QLineEdit* m_searchField = nullptr;
    QPointer<QPropertyAnimation> m_transition;
    QPointer<QLabel> m_transitionImage;
    QPointer<QWidget> m_animatedView;
};

} // namespace wf

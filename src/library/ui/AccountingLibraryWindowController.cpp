/*
 * Runs a document window that shows one pane at a time beside the source list, over a history of
 * pages. loadPane takes a matching pane from the history or makes one; showPane loads it, enters
 * it in the history and brings it to the front through setViewController. The window owns its
 * panes, and releaseUnusedPanes gives up those neither in front nor in the history. It also owns
 * the windows made by openBrowserSelection, which close with it. While m_restoring is set, frame
 * and visibility changes are not written to the settings.
 */
#include "library/ui/AccountingLibraryWindowController.h"

#include "document/AccountingDocument.h"
#include "document/DocumentWindowPlacement.h"
#include "document/ui/DocumentMenuController.h"
#include "library/LibraryWindowLayout.h"
#include "library/ui/LibraryOutlineView.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "uikit/ui/HairlineSplitView.h"
#include "uikit/ui/LoadingView.h"
#include "uikit/ui/ViewOptionsWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace wf {

namespace Layout = LibraryWindowLayout;

// The window's side of the loading contract; panes hold it weakly.
class AccountingLibraryWindowController::LoadDelegate : public PaneLoadDelegate {
public:
    explicit LoadDelegate(AccountingLibraryWindowController* window) : m_window(window) {}
    void viewControllerDidEnd(AccountingLibraryViewController* pane) override {
        if (m_window)
            m_window->paneDidEnd(pane);
    }

private:
    // Reads null once the window is destroyed, so a pane that still holds the delegate at that
    // moment finds nothing to call.
    QPointer<AccountingLibraryWindowController> m_window;
};

// A locked document gives the settings and the source list a null library; loadDocument hands them
// the real one later. A window whose role is not Main passes KeptInWindow for its settings. The
// toolbar's function reads m_viewController when it is called, so it answers for the pane in front
// at that time.
AccountingLibraryWindowController::AccountingLibraryWindowController(AccountingDocument* document,
                                                                     WindowDecorator decorator, QObject* parent,
                                                                     Role role)
    : DocumentWindowController(document, std::move(decorator), parent),
      m_settings(document->isLocked() ? nullptr : document->accountingLibrary(), nullptr,
                 role == Role::Main ? LibraryWindowSettings::Writes::Stored
                                    : LibraryWindowSettings::Writes::KeptInWindow),
      m_sourceListController(std::make_unique<LibrarySourceListController>(
          document, m_settings, document->isLocked() ? nullptr : document->accountingLibrary())),
      m_toolbarController(std::make_unique<LibraryToolbarController>(
          *this, m_settings, [this] { return m_viewController && m_viewController->answersSearch(); })),
      m_loadDelegate(std::make_shared<LoadDelegate>(this)) {
    setFrameAutosaveName(QString()); // the frame is a setting of the document ("WindowFrame")
    QObject::connect(m_sourceListController.get(), &LibrarySourceListController::choiceSelected, this,
                     [this](const SourceListChoice& choice) { loadSourceListChoice(choice); });
    // This and the next two connections keep open registers in step with the accounts. They go
    // through the whole history, so a page reached later with Back is up to date too.
    QObject::connect(m_sourceListController.get(), &LibrarySourceListController::accountRemoved, this,
                     [this](LedgerAccount* account) { closeRegistersOf(account); });
    QObject::connect(m_sourceListController.get(), &LibrarySourceListController::accountAdded, this,
                     [this](LedgerAccount* account) { extendRegistersTo(account); });
    QObject::connect(m_sourceListController.get(), &LibrarySourceListController::accountMoved, this,
                     [this](const QList<LibrarySourceList::HeadingChange>& headings) { followHeadings(headings); });
    registerActions();
}

void AccountingLibraryWindowController::loadSourceListChoice(const SourceListChoice& choice) {
    switch (choice.kind) {
    case PaneKind::Accounts:
        loadAccounts(choice.accounts);
        break;
    case PaneKind::Securities:
        loadSecurities();
        break;
    case PaneKind::Reports:
        // A list holding a null report would not count as empty, and loadReports dereferences the
        // report to compare it, so a choice without one stops here.
        if (choice.report)
            loadReports({choice.report});
        break;
    case PaneKind::Currencies:
        loadCurrencies();
        break;
    case PaneKind::Budgets:
        loadBudgets({choice.budget});
        break;
    case PaneKind::ReportLibrary:
        loadReportLibrary();
        break;
    case PaneKind::Ledgers:
        loadLedgers();
        break;
    }
}

// The order matters. Without the delegate and the account observer no pane or click calls back
// into a half-destroyed window, and stopping the transition runs finishTransition while the
// members it uses still exist. The history and m_viewController let go of the panes before these
// are deleted.
AccountingLibraryWindowController::~AccountingLibraryWindowController() {
    m_loadDelegate.reset();
    m_accountSelected.reset();
    if (m_transition)
        m_transition->stop();
    for (const auto& window : m_secondWindows)
        delete window.data();
    m_history.clear();
    m_viewController = nullptr;
    for (const auto& pane : m_panes)
        delete pane.data();
}

// Where a command has a second function, it answers from the history or the pane in front at the
// moment it is asked, so it keeps no state of its own.
void AccountingLibraryWindowController::registerActions() {
    registerAction(
        cmd::PageForward, [this](const ActionSender&) { pageForward(); },
        [this](const ActionSender&) { return m_history.canGoForward(m_viewController); });
    registerAction(
        cmd::PageBackward, [this](const ActionSender&) { pageBackward(); },
        [this](const ActionSender&) { return m_history.canGoBackward(m_viewController); });
    // The window's print command goes to the pane in front as cmd::Print. With no pane, or one
    // that does not respond to it, nothing is printed.
    registerAction(
        cmd::PrintDocument,
        [this](const ActionSender& sender) {
            if (m_viewController && m_viewController->respondsToAction(cmd::Print))
                m_viewController->performAction(cmd::Print, sender);
        },
        [this](const ActionSender&) { return m_viewController && m_viewController->respondsToAction(cmd::Print); });
    registerAction(cmd::GoToAccount, [this](const ActionSender& sender) {
        // The sender may stand for another kind of object or for none; the cast then gives null
        // and the command does nothing.
        auto* account = dynamic_cast<LedgerAccount*>(
            DocumentMenuController::objectForSender(sender, accountingDocument()->managedObjectContext()));
        if (account)
            loadAccounts({account});
    });
    // The report library's thumbnails send the report they show.
    registerAction(cmd::LoadClickedReport, [this](const ActionSender& sender) {
        if (auto report = sender.representedObject.value<std::shared_ptr<Report>>())
            loadReports({report});
    });
    registerAction(cmd::ToggleViewOptionsShown, [this](const ActionSender&) { toggleViewOptionsShown(); });
    registerAction(cmd::OpenBrowserSelection, [this](const ActionSender&) { openBrowserSelection(); });
    registerAction(cmd::ToggleBrowserShown, [this](const ActionSender&) { toggleBrowserShown(); });
    m_sourceListController->registerActions(*this);
    m_toolbarController->registerActions(*this);
    // Panes without an undo of their own (reports, the accounts summary) and the source list reach the
    // document's through the window.
    registerDocumentUndoActions(
        *this, [this] { return accountingDocument(); },
        [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; });
}

// ---- window

QWidget* AccountingLibraryWindowController::makeWindow() {
    // Builds the widgets only. The pane area stays empty until windowDidLoad restores the settings
    // and loads the first page.
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("AccountingLibraryWindowController"));
    window->resize(900, 600);

    m_mainSplitView = new HairlineSplitView(Qt::Horizontal, window);
    m_mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
    // Dragging cannot fold the source list away; hiding it goes through toggleBrowserShown, which
    // also records the state.
    m_mainSplitView->setChildrenCollapsible(false);

    QWidget* browserView = m_sourceListController->makeView();

    m_contentArea = new QWidget;
    m_contentArea->setObjectName(QStringLiteral("contentView"));
    auto* contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // Two pages share this place: the container holding the pane in front, and the loading view.
    // setViewController turns to the first, populateViewController to the second.
    m_mainTabView = new QStackedWidget(m_contentArea);
    m_mainTabView->setObjectName(QStringLiteral("mainTabView"));
    m_containerView = new QWidget;
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerLayout = new QVBoxLayout(m_containerView);
    m_containerLayout->setContentsMargins(0, 0, 0, 0);
    m_loadingView = new LoadingView;
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    m_mainTabView->addWidget(m_containerView);
    m_mainTabView->addWidget(m_loadingView);
    contentLayout->addWidget(m_mainTabView, 1);
    m_statusBarView = new QStackedWidget(m_contentArea);
    m_statusBarView->setObjectName(QStringLiteral("statusBarView"));
    m_statusBarView->setFixedHeight(22);
    m_defaultStatusBarView = new QLabel;
    m_defaultStatusBarView->setObjectName(QStringLiteral("defaultStatusBarView"));
    m_defaultStatusBarView->setContentsMargins(8, 0, 8, 0);
    m_statusBarView->addWidget(m_defaultStatusBarView);
    contentLayout->addWidget(m_statusBarView);

    m_mainSplitView->addWidget(browserView);
    m_mainSplitView->addWidget(m_contentArea);
    // With factors 0 and 1 a wider window gives its extra width to the content and leaves the
    // source list as it is.
    m_mainSplitView->setStretchFactor(0, 0);
    m_mainSplitView->setStretchFactor(1, 1);
    // The layout's source list width is the least it can be dragged to.
    constexpr int LayoutBrowserWidth = 160;
    browserView->setMinimumWidth(LayoutBrowserWidth);
    m_contentArea->setMinimumWidth(int(Layout::ContentViewMinWidth));
    // A starting split of the 900 wide window, 160 and 740; restoreUserDefaultSettings replaces it
    // before the first page loads.
    m_mainSplitView->setSizes({LayoutBrowserWidth, 900 - LayoutBrowserWidth});
    window->setCentralWidget(m_mainSplitView);
    QObject::connect(m_mainSplitView, &QSplitter::splitterMoved, this, [this] {
        guarded([this] { constrainDivider(); }, "AccountingLibraryWindowController::splitterMoved");
    });
    // eventFilter needs the window's activation, move and resize events.
    window->installEventFilter(this);

    if (windowDecorator())
        windowDecorator()(window);
    return window;
}

void AccountingLibraryWindowController::windowDidLoad() {
    // Whatever followed the window in the responder chain before any pane came in.
    // setViewController puts it behind each pane, so it has to be read before the first one is
    // set, or a pane would end up in its place.
    m_documentResponder = nextResponder();
    m_sourceListController->windowDidLoad(window());
    m_browserMinWidth = browserView()->minimumWidth();
    m_toolbarController->makeToolbar(static_cast<QMainWindow*>(window()));
    // Comes before the first page is loaded, so that the page is laid out at the window's restored
    // size.
    restoreUserDefaultSettings();
    // The title names the shown account: a rename reads at once, undone or not. Any sender: a revert gives the
    // document a new context.
    m_titleFollowsNames = std::make_unique<NotificationObservation>(
        ObjectContext::ObjectsDidChangeNotification, nullptr, [this](const Notification& notification) {
            if (notification.sender == accountingDocument()->managedObjectContext())
                guarded([this] { synchronizeWindowTitleWithDocumentName(); }, "library window title");
        });
    m_accountSelected = std::make_unique<NotificationObservation>(
        AccountSelectedNotification, nullptr, [this](const Notification& notification) {
            // Only clicks inside this window open a register here.
            if (!isWindowLoaded() || !notification.sender)
                return;
            bool inside = false;
            // The observer hears every sender, so clicks in other windows arrive here too. The
            // sender's address is compared with this window's widgets and is not dereferenced.
            for (QWidget* child : window()->findChildren<QWidget*>())
                if (static_cast<const void*>(child) == notification.sender)
                    inside = true;
            auto* account = objectAs<LedgerAccount>(notification.userInfo.value(QStringLiteral("account")));
            if (inside && account)
                loadAccounts({account});
        });
    QObject::connect(this, &WindowController::windowWillClose, this, [this] {
        // The pages behind the one in front are told of the closing as well.
        for (AccountingLibraryViewController* pane : m_history.pages())
            pane->windowWillClose(window());
        if (m_transition)
            m_transition->stop();
        // The main window closes the book: its other windows close with it, now, so that none goes on working
        // (a print among them) on a book that is going.
        for (const auto& other : m_secondWindows)
            if (other && other->isWindowLoaded() && other->window()->isVisible())
                other->close();
    });
    // A locked document has no library to take ledgers from, so only the title is set;
    // loadDocument brings in the first page.
    if (accountingDocument()->isLocked())
        synchronizeWindowTitleWithDocumentName();
    else
        loadLedgers();
}

void AccountingLibraryWindowController::synchronizeWindowTitleWithDocumentName() {
    if (!isWindowLoaded())
        return;
    const QString name = accountingDocument()->displayName();
    // The pane in front may turn the document's name into a title of its own; without a pane the
    // name stands alone.
    const QString title = m_viewController ? m_viewController->willDisplayTitle(name, window()) : name;
    // Qt shows its mark for unsaved changes in place of [*] while the window is set as modified
    // and drops the text otherwise. Without it setWindowModified has no place to show the mark.
    window()->setWindowTitle(title + QStringLiteral("[*]"));
    window()->setWindowModified(accountingDocument()->isDocumentEdited());
    // The book's other windows name it too: a Save As renames it in every one.
    for (const auto& other : m_secondWindows)
        if (other)
            other->synchronizeWindowTitleWithDocumentName();
}

void AccountingLibraryWindowController::loadDocument() {
    if (!isWindowLoaded())
        return;
    // Nothing may keep objects the revert dropped: the source list, the history and the panes start over.
    setViewController(nullptr);
    // Runs while the history still lists the pages; after the clear they could no longer be
    // reached this way.
    for (AccountingLibraryViewController* pane : m_history.pages())
        pane->windowWillClose(window());
    m_history.clear();
    // No pane is in front and the history is empty, so every pane is given up here. loadLedgers
    // then finds none to reuse and fills a new one from the new library.
    releaseUnusedPanes();
    m_settings.setLibrary(accountingDocument()->accountingLibrary());
    m_sourceListController->reset(accountingDocument()->accountingLibrary());
    loadLedgers();
}

bool AccountingLibraryWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The options panel is shared between windows, so the one being activated fills it from its
    // own pane and takes it over. A panel not yet built is left unbuilt.
    if (isWindowLoaded() && watched == window() && event->type() == QEvent::WindowActivate && m_viewController &&
        ViewOptionsWindowController::isSharedPanelLoaded())
        guarded(
            [this] {
                m_viewController->refreshViewOptionsWindow();
                ViewOptionsWindowController::sharedWindowController().floatOver(window());
            },
            "AccountingLibraryWindowController::activate");
    // Frames set while the window is hidden or being restored or placed are not recorded.
    // geometry() leaves out the title bar and borders, which matches the setGeometry that restores
    // the frame.
    if (isWindowLoaded() && watched == window() && !m_restoring &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move) && window()->isVisible())
        m_settings.setValue(LibraryWindowSettings::frameText(window()->geometry()),
                            LibraryWindowSettings::Key::windowFrame);
    return DocumentWindowController::eventFilter(watched, event);
}

// ---- panes

AccountingLibraryViewController*
AccountingLibraryWindowController::adopt(std::unique_ptr<AccountingLibraryViewController> pane) {
    // The window owns the pane from here on: it is deleted by releaseUnusedPanes or by the
    // destructor.
    AccountingLibraryViewController* raw = pane.release();
    m_panes.append(raw);
    return raw;
}

void AccountingLibraryWindowController::releaseUnusedPanes() {
    // Goes from the end, so that removing an entry does not shift those still to be visited. An
    // entry reads null when its pane was deleted elsewhere.
    for (qsizetype i = m_panes.size() - 1; i >= 0; --i) {
        AccountingLibraryViewController* pane = m_panes[i];
        if (!pane) {
            m_panes.removeAt(i);
            continue;
        }
        // A pane that is new and neither in front nor in the history would be released here, so
        // showPane enters it before it calls this.
        if (pane == m_viewController || m_history.contains(pane))
            continue;
        m_panes.removeAt(i);
        // It may still be on the stack of the event that dropped it.
        pane->deleteLater();
    }
}

void AccountingLibraryWindowController::setViewController(AccountingLibraryViewController* pane) {
    // Has to come before m_viewController changes: stopping runs finishTransition at once, and
    // that shows the hidden view again only if it belongs to the pane in front.
    if (m_transition)
        m_transition->stop();
    AccountingLibraryViewController* old = m_viewController;
    if (old)
        old->viewControllerWillBecomeHidden();
    m_viewController = pane;
    // The chain runs from the window to the pane in front and from the pane to
    // m_documentResponder. Without a pane the window leads straight there, so commands still
    // arrive.
    if (pane)
        pane->setNextResponder(m_documentResponder);
    setNextResponder(m_documentResponder);
    // The old views are taken out, not deleted: without a parent they outlive the container's
    // layout and can be put back when the history returns to their pane. Setting the same pane
    // again skips this and leaves its view in place.
    if (old && old != pane && old->contentView()) {
        m_containerLayout->removeWidget(old->contentView());
        old->contentView()->hide();
        old->contentView()->setParent(nullptr);
        if (QWidget* status = old->statusBarView()) {
            m_statusBarView->removeWidget(status);
            status->setParent(nullptr);
        }
    }
    // With null the container stays empty and the tab is not switched; populateViewController then
    // turns to the loading view itself.
    if (pane) {
        QWidget* view = pane->contentView();
        // Past the window the chain goes to the pane in front, whatever widget holds the focus.
        setNextResponder(pane->frontResponder());
        // A pane set again is already in the container and is not added to the layout twice.
        if (view->parentWidget() != m_containerView) {
            m_containerLayout->addWidget(view);
        }
        // Needed for a pane that comes back, since its view was hidden when it was taken out.
        view->show();
        m_mainTabView->setCurrentWidget(m_containerView);
        if (QWidget* status = pane->statusBarView()) {
            if (m_statusBarView->indexOf(status) < 0)
                m_statusBarView->addWidget(status);
            m_statusBarView->setCurrentWidget(status);
        } else {
            m_statusBarView->setCurrentWidget(m_defaultStatusBarView);
        }
    }
    // Comes after m_viewController is set, because the answers for Back, Forward and search depend
    // on the pane in front.
    m_toolbarController->validateToolbar();
    synchronizeWindowTitleWithDocumentName();
    if (pane)
        pane->viewControllerWillBecomeVisible();
    // A panel never opened is not built by this.
    if (pane && ViewOptionsWindowController::isSharedPanelLoaded())
        pane->refreshViewOptionsWindow();
}

void AccountingLibraryWindowController::toggleViewOptionsShown() {
    ViewOptionsWindowController& panel = ViewOptionsWindowController::sharedWindowController();
    if (panel.isPanelVisible()) {
        panel.close();
        return;
    }
    // The panel gets its content before it is measured and placed below, so its size is that of
    // the page it will show.
    if (m_viewController)
        m_viewController->refreshViewOptionsWindow();
    else
        panel.loadCaption(localizedString(QStringLiteral("Not Applicable")));
    QWidget* panelWindow = panel.window();
    if (isWindowLoaded())
        panel.floatOver(window());
    if (isWindowLoaded() && !panelWindow->isVisible()) {
        // Never placed before: beside the document window's right edge rather than over its middle.
        std::optional<QRect> beside;
        if (!ViewOptionsWindowController::storedFrame().isValid()) {
            // A frame: the panel's size with its title bar and borders, or the placing cuts them off its content.
            const QSize frameSize = panelWindow->size().grownBy(WindowPlacement::frameMargins(panelWindow, window()));
            // For a document frame starting at x = 100 and 900 wide, topRight is at 999; a panel
            // frame 250 wide then starts at 999 - 250 - 24 = 725, and 80 below the top. With a
            // stored frame beside stays empty and place gets no wish from here.
            beside = QRect(window()->frameGeometry().topRight() + QPoint(-frameSize.width() - 24, 80), frameSize);
        }
        WindowPlacement::place(panelWindow, window(), beside);
    }
    panelWindow->show();
    panelWindow->raise();
    // The document window stays main while the panel floats over it.
    if (isWindowLoaded())
        window()->activateWindow();
}

void AccountingLibraryWindowController::populateViewController(AccountingLibraryViewController* pane) {
    // The first try is held to LoadBudget. A pane that is done within it returns true and is shown
    // without the loading view coming up in between; otherwise it is asked again below with no
    // limit.
    if (pane->reloadWithTimeout(AccountingLibraryViewController::LoadBudget, m_loadDelegate))
        return;
    const QString caption = pane->willDisplayLoadingCaption(localizedString(QStringLiteral("Loading...")));
    // A null caption means the pane wants no loading view, and the page in front stays during the
    // load. An empty caption that is not null still brings the view up.
    if (!caption.isNull()) {
        // Hides the page in front and leaves m_viewController null during the load, which is why
        // showPane notes the current page beforehand.
        setViewController(nullptr);
        m_mainTabView->setCurrentWidget(m_loadingView);
        m_loadingView->setCaption(caption);
        // On screen before the long work begins.
        if (window()->isVisible())
            m_mainTabView->repaint();
    }
    // Stopped below when the pane returns true, else by paneDidEnd when the pane reports its end
    // through the delegate.
    m_loadingView->startAnimation();
    // A pane that finished within the call need not send its end: the spinner stops here then.
    if (pane->reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, m_loadDelegate))
        m_loadingView->stopAnimation();
}

// Stops the spinner whichever pane has ended. Bringing the pane to the front is not done here but
// by the caller of populateViewController.
void AccountingLibraryWindowController::paneDidEnd(AccountingLibraryViewController* pane) {
    Q_UNUSED(pane);
    m_loadingView->stopAnimation();
}

void AccountingLibraryWindowController::showPane(AccountingLibraryViewController* pane, bool reused, bool load) {
    // The page current before the load decides where the history is cut, even if the load hid it.
    AccountingLibraryViewController* reference = m_viewController;
    // A reused pane gives up its old place before it is entered again, so that it does not stand
    // in the history twice.
    if (reused)
        m_history.remove(pane);
    if (load)
        populateViewController(pane);
    // The history is changed before setViewController, which checks the toolbar: Back and Forward
    // are then judged with the new page already in it.
    m_history.add(pane, reference);
    setViewController(pane);
    // The page may have been opened from a menu or a click in another pane, so the source list is
    // told what is in front.
    m_sourceListController->synchroniseBrowserSelection(m_viewController);
    // Left until the new pane is in front and in the history, so that it is kept and the pages cut
    // from the history can go.
    releaseUnusedPanes();
}

AccountingLibraryViewController* AccountingLibraryWindowController::newestPane(PaneKind kind,
                                                                               const PaneMatch& matches) const {
    // Looks only in the history. The kind is compared by class name, and without a match function
    // the newest pane of that kind is taken, whatever it shows.
    const QString className = paneClassName(kind);
    return m_history.newest([&](AccountingLibraryViewController* pane) {
        return pane->paneClassName() == className && (!matches || matches(pane));
    });
}

void AccountingLibraryWindowController::loadPane(PaneKind kind, bool reloadReused, const PaneMatch& matches,
                                                 const std::function<void(AccountingLibraryViewController*)>& fill) {
    // A reused pane keeps its content: fill runs only for a new one, and reloadReused tells
    // whether the old one is loaded again. A new pane is always loaded.
    if (AccountingLibraryViewController* pane = newestPane(kind, matches)) {
        showPane(pane, true, reloadReused);
        return;
    }
    AccountingLibraryViewController* pane = adopt(PaneRegistry::shared().makePane(kind, accountingDocument()));
    if (fill)
        fill(pane);
    showPane(pane, false, true);
}

// The page a window falls back on: the first one after loading or a revert, and the one shown when
// the register in front has to go.
void AccountingLibraryWindowController::loadLedgers() {
    // The summary is loaded again but keeps the ledgers it was given.
    loadPane(PaneKind::Ledgers, true, {}, [this](AccountingLibraryViewController* pane) {
        if (auto* ledgers = dynamic_cast<LedgersPane*>(pane))
            ledgers->setLedgers(accountingDocument()->accountingLibrary()->ledgers());
    });
}

void AccountingLibraryWindowController::loadAccounts(const QSet<LedgerAccount*>& accounts) {
    loadContentPane(PaneKind::Accounts, accounts, &AccountsPane::accounts, &AccountsPane::setAccounts);
}

void AccountingLibraryWindowController::loadReports(const QList<std::shared_ptr<Report>>& reports) {
    if (reports.isEmpty())
        return;
    // Of several reports only the last is shown.
    const std::shared_ptr<Report> report = reports.last();
    // Reports are made anew for each call: the same template is the same report.
    loadPane(
        PaneKind::Reports, true,
        [&](AccountingLibraryViewController* p) {
            auto* reportPane = dynamic_cast<ReportPane*>(p);
            return reportPane && reportPane->report() && *reportPane->report() == *report;
        },
        [&](AccountingLibraryViewController* pane) {
            if (auto* reportPane = dynamic_cast<ReportPane*>(pane))
                reportPane->setReport(report);
        });
}

// A report library already in the history is brought back without being loaded again.
void AccountingLibraryWindowController::loadReportLibrary() { loadPane(PaneKind::ReportLibrary, false, {}, {}); }

void AccountingLibraryWindowController::loadBudgets(const QList<Budget*>& budgets) {
    loadContentPane(PaneKind::Budgets, budgets, &BudgetsPane::budgets, &BudgetsPane::setBudgets);
}

void AccountingLibraryWindowController::loadSecurities() {
    // The securities pane shows all securities and matches no other: a new one every time.
    loadPane(PaneKind::Securities, false, [](AccountingLibraryViewController*) { return false; }, {});
}

void AccountingLibraryWindowController::loadCurrencies() {
    loadPane(PaneKind::Currencies, false,
             [this](AccountingLibraryViewController* p) { return p->document() == accountingDocument(); }, {});
}

void AccountingLibraryWindowController::pageForward() {
    navigate(m_history.forwardDestination(m_viewController), false);
}

void AccountingLibraryWindowController::pageBackward() {
    navigate(m_history.backwardDestination(m_viewController), true);
}

void AccountingLibraryWindowController::navigate(AccountingLibraryViewController* destination, bool reverse) {
    // There is no page further in this direction. Moving leaves the history as it is; only
    // m_viewController changes, and the next destination is worked out from it.
    if (!destination)
        return;
    // Reports are loaded again on return. Other pages come back as they were left, which is why
    // reloadRegister also loads registers behind the one in front.
    if (dynamic_cast<ReportPane*>(destination))
        populateViewController(destination);
    setViewController(destination);
    m_sourceListController->synchroniseBrowserSelection(m_viewController);
    // Comes after setViewController, so that the view is already in the container when its picture
    // is taken.
    animateNavigation(destination->contentView(), reverse);
}

void AccountingLibraryWindowController::animateNavigation(QWidget* toView, bool reverse) {
    // Without the animation the new page simply stands there, as setViewController has already
    // shown it.
    if (!UserDefaults::standard().boolForKey(UsesAnimationEffectsKey) || !toView || !window()->isVisible())
        return;
    // Hiding the view below takes the focus from a widget inside it, so the widget is noted now
    // and gets the focus back after the start.
    QWidget* focus = QApplication::focusWidget();
    const QPixmap picture = toView->grab();
    // A picture slides in place of the view itself. The label is a child of the container but not
    // in its layout, so nothing but the animation moves it.
    auto* image = new QLabel(m_containerView);
    image->setObjectName(QStringLiteral("navigationTransition"));
    image->setPixmap(picture);
    image->resize(toView->size());
    m_animatedView = toView;
    m_transitionImage = image;
    toView->hide();
    image->show();
    image->raise();
    // The animation belongs to the image and is deleted along with it.
    auto* animation = new QPropertyAnimation(image, "pos", image);
    animation->setDuration(TransitionMilliseconds);
    const int width = m_containerView->width();
    // In a container 700 wide, going back slides in from x = 700 and going forward from x = -700,
    // both ending at 0.
    animation->setStartValue(QPoint(reverse ? width : -width, 0));
    animation->setEndValue(QPoint(0, 0));
    m_transition = animation;
    // However it stops, the real view comes back at once.
    QObject::connect(animation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Stopped)
            finishTransition();
    });
    animation->start();
    if (focus)
        focus->setFocus();
}

void AccountingLibraryWindowController::finishTransition() {
    // A view whose pane is no longer in front stays hidden; once taken out it has no parent, and
    // showing it would open it as a window of its own.
    if (m_animatedView && m_viewController && m_animatedView == m_viewController->contentView())
        m_animatedView->show();
    m_animatedView = nullptr;
    // This runs inside the animation's own stateChanged signal, and the animation is a child of
    // the image: deleting the image at once would destroy the animation in the middle of its call.
    if (m_transitionImage)
        m_transitionImage->deleteLater();
    m_transitionImage = nullptr;
    m_transition = nullptr;
}

AccountingLibraryWindowController* AccountingLibraryWindowController::openBrowserSelection() {
    // Has no parent: it belongs to m_secondWindows, and this window's destructor deletes it.
    auto* second = new AccountingLibraryWindowController(accountingDocument(), windowDecorator(), nullptr, Role::Other);
    // Set before the window is loaded, because windowDidLoad reads it as m_documentResponder.
    second->setNextResponder(m_documentResponder);
    m_secondWindows.removeAll(nullptr);
    m_secondWindows.append(second);
    second->window(); // loads the summary first
    second->placeBeside(*this);
    second->setBrowserShown(UserDefaults::standard().boolForKey(OpenSelectionShowsBrowserKey));
    if (m_viewController) {
        // The second window gets a pane of its own, as one view cannot stand in two windows.
        AccountingLibraryViewController* copy = second->adopt(m_viewController->clone());
        // Loaded and entered after the summary, so Back and Forward work in the new window.
        second->showPane(copy, false, true);
    }
    // Shown last, when its place, source list and page are settled.
    second->showWindow();
    return second;
}

void AccountingLibraryWindowController::placeBeside(AccountingLibraryWindowController& main) {
    // Cascaded from the book's windows at the main window's size, on the screen showing the main window.
    QList<QRect> screens;
    if (QScreen* screen = main.window()->screen())
        screens << screen->availableGeometry();
    // The main window's screen is already first in the list; the others follow without repeating
    // it.
    for (QScreen* screen : QGuiApplication::screens())
        if (!screens.contains(screen->availableGeometry()))
            screens << screen->availableGeometry();
    QList<QRect> open;
    // Windows that are closed or not yet loaded take up no place, and this window must not be
    // counted as one to keep clear of.
    for (const auto& other : main.m_secondWindows)
        if (other && other != this && other->isWindowLoaded() && other->window()->isVisible())
            open << other->window()->frameGeometry();
    const QRect outer = main.window()->frameGeometry();
    open << outer;
    // Keeps eventFilter from recording this placing as a frame the user chose.
    m_restoring = true;
    WindowPlacement::place(window(), main.window(), DocumentWindowPlacement::frameForNewWindow(screens, open, outer));
    m_restoring = false;
}

void AccountingLibraryWindowController::closeRegistersOf(LedgerAccount* account) {
    // Registers to drop are collected first and removed after the loop, as dropping them changes
    // the history being gone through.
    QList<AccountingLibraryViewController*> registers;
    for (AccountingLibraryViewController* pane : m_history.pages()) {
        auto* register_ = dynamic_cast<AccountsPane*>(pane);
        if (!register_ || !register_->accounts().contains(account))
            continue;
        // A register of a heading's accounts goes on with those left.
        QSet<LedgerAccount*> left = register_->accounts();
        left.remove(account);
        // From {A, B, C} without A the register goes on with {B, C}. From {A, B} only {B} would be
        // left, which would read as B's own register, so it is dropped.
        if (left.size() > 1) {
            register_->setAccounts(left);
            reloadRegister(pane);
        } else {
            registers << pane;
        }
    }
    dropRegisters(registers);
}

void AccountingLibraryWindowController::dropRegisters(const QList<AccountingLibraryViewController*>& registers) {
    // A register in front is first replaced by the summary. Only then can it leave the history and
    // be released, since the pane in front is always kept.
    for (AccountingLibraryViewController* pane : registers) {
        if (pane == m_viewController)
            loadLedgers();
        m_history.remove(pane);
    }
    releaseUnusedPanes();
}

void AccountingLibraryWindowController::followHeadings(const QList<LibrarySourceList::HeadingChange>& headings) {
    // A register of one account is that account's own, not its heading's: it neither grows nor is left as one.
    QList<AccountingLibraryViewController*> emptied;
    for (AccountingLibraryViewController* pane : m_history.pages()) {
        auto* register_ = dynamic_cast<AccountsPane*>(pane);
        if (!register_)
            continue;
        for (const LibrarySourceList::HeadingChange& heading : headings) {
            // Only a register of exactly the heading's former accounts follows it: if {A, B}
            // becomes {A, B, C}, a register of {A, B} grows, while one of {A, D} stays as it is.
            if (heading.before.size() < 2 || register_->accounts() != heading.before)
                continue;
            if (heading.after.size() > 1) {
                register_->setAccounts(heading.after);
                reloadRegister(pane);
            } else {
                emptied << pane;
            }
            // Stops at the first match. The accounts just set could equal another heading's former
            // ones, and the register would be changed a second time.
            break;
        }
    }
    dropRegisters(emptied);
}

void AccountingLibraryWindowController::extendRegistersTo(LedgerAccount* account) {
    // The account's row must already be in the source list; without it there are no headings to go
    // by.
    const OutlineItem* item = sourceList().itemForObject(account);
    if (!item)
        return;
    // Each heading above the account's row: a register of exactly its accounts before shows the account too.
    // A register of one account is that account's own, not its heading's.
    for (const OutlineItem* heading = item->container(); heading && heading->container();
         heading = heading->container()) {
        // The subtree already holds the new account, so taking it out gives the heading's former
        // accounts: {A, B, C} with C new gives {A, B}. The loop ends before the topmost item,
        // which has no container.
        QSet<LedgerAccount*> before = LibrarySourceList::accountsInSubtree(heading);
        before.remove(account);
        if (before.size() < 2)
            continue;
        for (AccountingLibraryViewController* pane : m_history.pages())
            if (auto* register_ = dynamic_cast<AccountsPane*>(pane); register_ && register_->accounts() == before) {
                // The register now holds the account, so no heading further out can match it
                // again: their former sets leave the account out.
                register_->setAccounts(before + QSet<LedgerAccount*>{account});
                reloadRegister(pane);
            }
    }
}

void AccountingLibraryWindowController::reloadRegister(AccountingLibraryViewController* pane) {
    // The pane in front loads as a chosen one does; one behind loads at once, to be shown as it is.
    if (pane == m_viewController)
        populateViewController(pane);
    else
        pane->reloadWithTimeout(AccountingLibraryViewController::UnlimitedBudget, {});
}

// ---- settings, split view

void AccountingLibraryWindowController::restoreUserDefaultSettings() {
    // Keeps eventFilter and toggleBrowserShown from writing back the values being read here.
    m_restoring = true;
    QMainWindow* mainWindow = static_cast<QMainWindow*>(window());
    if (std::optional<QRect> frame = m_settings.windowFrame()) {
        QList<QRect> screens;
        for (QScreen* screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screens.prepend(primary->availableGeometry());
        mainWindow->setGeometry(Layout::frameOnScreens(*frame, screens));
    }
    // The split view takes its size from the window before its subviews are measured.
    mainWindow->layout()->activate();
    const int divider = m_mainSplitView->handleWidth();
    // Without a stored width the names decide, up to a third of the window: 300 in one 900 wide.
    // The inner max keeps the upper limit from falling below the default width in a narrow window,
    // as std::clamp needs its limits in order.
    std::optional<double> browserWidth = m_settings.browserWidth();
    // At first the source list shows its names whole, within a third of the window.
    if (!browserWidth)
        browserWidth = std::clamp(double(browserOutlineView()->fittingWidth()), Layout::DefaultBrowserWidth,
                                  std::max(Layout::DefaultBrowserWidth, mainWindow->width() / 3.0));
    const Layout::Widths widths = Layout::restoredWidths(mainWindow->width(), browserWidth, divider);
    // In a very narrow window the content's share can come out negative, so it is held at 0.
    m_mainSplitView->setSizes({int(widths.browser), int(std::max(widths.content, 0.0))});
    if (!m_settings.browserShown())
        toggleBrowserShown();
    m_sourceListController->restoreFromSettings();
    m_restoring = false;
}

// Asks isHidden because isVisible is false for every widget until its window is shown, and the
// settings are restored before that.
bool AccountingLibraryWindowController::isBrowserVisible() const { return browserView() && !browserView()->isHidden(); }

void AccountingLibraryWindowController::setBrowserShown(bool shown) {
    if (isBrowserVisible() != shown)
        toggleBrowserShown();
}

void AccountingLibraryWindowController::toggleBrowserShown() {
    // The content keeps its place and width: the source list slides out on the left.
    const bool visible = isBrowserVisible();
    browserView()->setVisible(!visible);
    // visible is the state before the switch, so a list that was showing is recorded as NO.
    if (!m_restoring)
        m_settings.setValue(visible ? QStringLiteral("NO") : QStringLiteral("YES"),
                            LibraryWindowSettings::Key::browserShown);
}

void AccountingLibraryWindowController::constrainDivider() {
    const QList<int> sizes = m_mainSplitView->sizes();
    if (sizes.size() != 2)
        return;
    const double total = sizes[0] + sizes[1];
    const double position = Layout::constrainSplitPosition(sizes[0], m_browserMinWidth, total);
    // Sizes are set only when the limits moved the divider. setSizes does not emit splitterMoved,
    // so this does not call itself again.
    if (int(position) != sizes[0])
        m_mainSplitView->setSizes({int(position), int(total - position)});
    noteBrowserWidth();
}

void AccountingLibraryWindowController::noteBrowserWidth() {
    // A hidden source list or window is not measured, so the last width the user saw stays
    // recorded for when the list comes back.
    if (window()->isVisible() && isBrowserVisible() && browserView()->width() > 0)
        m_settings.setValue(double(m_mainSplitView->sizes().value(0)), LibraryWindowSettings::Key::browserWidth);
}

} // namespace wf

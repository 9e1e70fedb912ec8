/*
 * Gives a pane its lazy views, settings hooks, model observations and undo commands, mostly as
 * defaults for subclasses to override. The first request for the content view or the status bar
 * runs the one-time set-up, and later requests return what it stored. The pane deletes its views
 * itself but holds them through guarded pointers, so a view that Qt has already destroyed reads as
 * null. Undo and Redo are registered by a free function, so other responders of a document's
 * window can share them.
 */
#include "document/ui/AccountingLibraryViewController.h"

#include "document/AccountingDocument.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Exception.h"
#include "platform/core/Object.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/ViewOptionsWindowController.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSet>

namespace wf {

// Both values are in seconds: a start of 10.0 with a budget of 0.33 gives 10.33.
double AccountingLibraryViewController::loadDeadline(double start, double budget) {
    return budget == UnlimitedBudget ? UnlimitedBudget : start + budget;
}

AccountingLibraryViewController::AccountingLibraryViewController(AccountingDocument* aDocument, QObject* parent)
    : QObject(parent), m_document(aDocument) {
    WF_ASSERT(aDocument);
}

AccountingLibraryViewController::~AccountingLibraryViewController() {
    // Observations go first, so that none is still held while the views are being deleted.
    removeAllObservedObjects();
    delete m_contentView.data();
    delete m_statusBarView.data();
    delete m_viewOptionsContentView.data();
}

// Passes on the document alone: settings, observations and views start afresh, and the copy has no
// QObject parent. A subclass must override this, or its copy is a plain base pane.
std::unique_ptr<AccountingLibraryViewController> AccountingLibraryViewController::clone() const {
    return std::make_unique<AccountingLibraryViewController>(m_document);
}

void AccountingLibraryViewController::ensureViews() {
    if (m_initialized)
        return;
    // Set before loadView runs, so that a set-up which calls contentView() gets the current
    // pointer instead of starting the set-up again.
    m_initialized = true;
    loadView();
    // Only the content view has this fallback; a status bar that the set-up leaves out stays null.
    if (!m_contentView)
        setContentView(new QWidget);
}

QWidget* AccountingLibraryViewController::contentView() {
    ensureViews();
    return m_contentView;
}

QWidget* AccountingLibraryViewController::statusBarView() {
    ensureViews();
    return m_statusBarView;
}

void AccountingLibraryViewController::loadView() {}

void AccountingLibraryViewController::setContentView(QWidget* view) {
    // Without this check, setting the same view again would delete the very widget being kept.
    if (m_contentView == view)
        return;
    delete m_contentView.data();
    m_contentView = view;
}

void AccountingLibraryViewController::setStatusBarView(QWidget* view) {
    if (m_statusBarView == view)
        return;
    delete m_statusBarView.data();
    m_statusBarView = view;
}

void AccountingLibraryViewController::viewControllerWillBecomeVisible() {
    // Settings changed meanwhile in another window show when the pane comes back.
    if (!savesUserDefaultsLocally())
        reloadUserDefaults();
}

void AccountingLibraryViewController::windowWillClose(QWidget* window) {
    Q_UNUSED(window);
    removeAllObservedObjects();
}

// The base has nothing to load, so it finishes at once and leaves the delegate untold. An override
// that returns false owes the delegate a sendDidEnd later.
bool AccountingLibraryViewController::reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) {
    Q_UNUSED(budget);
    Q_UNUSED(delegate);
    return true;
}

// Doesn't build the views: before the set-up the answer is the pane itself. The view's responder
// is returned only if its chain leads back here, so view, A, pane gives the view, while view, A,
// end of chain gives the pane.
Responder* AccountingLibraryViewController::frontResponder() {
    Responder* view = m_contentView ? ActionRouter::responderForWidget(m_contentView) : nullptr;
    // Remembers the responders already passed, so a chain that loops ends the walk.
    QSet<Responder*> walked;
    for (Responder* r = view; r && !walked.contains(r); r = r->nextResponder()) {
        if (r == this)
            return view;
        walked.insert(r);
    }
    return this;
}

bool AccountingLibraryViewController::refreshViewOptionsWindow() {
    bool loaded = false;
    // Also true after the options view was destroyed elsewhere, in which case it is built anew and
    // the call answers true again.
    if (!m_viewOptionsContentView) {
        m_viewOptionsContentView = loadViewOptionsView();
        loaded = !m_viewOptionsContentView.isNull();
    }
    if (m_viewOptionsContentView) {
        showSettingsScope(savesUserDefaultsLocally());
        ViewOptionsWindowController::sharedWindowController().loadView(m_viewOptionsContentView);
    } else {
        // A pane without options says so rather than leave another pane's options in the panel.
        ViewOptionsWindowController::sharedWindowController().loadCaption(
            localizedString(QStringLiteral("Not Applicable")));
    }
    return loaded;
}

void AccountingLibraryViewController::observeObject(Object* object, const QString& keyPath, KeyValueCallback callback) {
    const auto key = std::make_pair(static_cast<const Object*>(object), keyPath);
    // The first callback for a pair stays; a second one for the same object and key path is
    // discarded.
    if (!object || m_observations.count(key))
        return;
    m_observations.emplace(key, object->addObserver(keyPath, std::move(callback)));
}

void AccountingLibraryViewController::removeObservedObject(Object* object, const QString& keyPath) {
    m_observations.erase(std::make_pair(static_cast<const Object*>(object), keyPath));
}

void AccountingLibraryViewController::removeAllObservedObjects() { m_observations.clear(); }

QStringList AccountingLibraryViewController::saveUserDefaultsLocally() {
    const QStringList warnings = m_settings.saveLocally();
    if (m_contentView && m_contentView->window())
        m_contentView->window()->activateWindow();
    return warnings;
}

// The order matters: the save comes before the reload, so the pane re-reads the settings as saved,
// and the options panel is refreshed last to show the new scope.
void AccountingLibraryViewController::saveUserDefaultsGlobally() {
    m_settings.saveGlobally();
    reloadUserDefaults();
    refreshViewOptionsWindow();
    if (m_contentView && m_contentView->window())
        m_contentView->window()->activateWindow();
}

void AccountingLibraryViewController::sendDidUpdate(const std::weak_ptr<PaneLoadDelegate>& delegate,
                                                    AccountingLibraryViewController* pane) {
    // The lock keeps the delegate alive for the length of the call; an expired one is skipped.
    if (auto strong = delegate.lock())
        strong->viewControllerDidUpdate(pane);
}

void AccountingLibraryViewController::sendDidEnd(const std::weak_ptr<PaneLoadDelegate>& delegate,
                                                 AccountingLibraryViewController* pane) {
    if (auto strong = delegate.lock())
        strong->viewControllerDidEnd(pane);
}

void AccountingLibraryViewController::registerUndoActions(std::function<bool()> editingCell) {
    registerDocumentUndoActions(
        *this, [this] { return document(); }, std::move(editingCell));
}

void registerDocumentUndoActions(Responder& responder, std::function<AccountingDocument*()> document,
                                 std::function<bool()> editingCell) {
    // The document is asked for at each use rather than once at registration, and a null document
    // means no undo manager.
    const auto undoManager = [document] {
        AccountingDocument* d = document();
        return d ? d->managedObjectContext()->undoManager() : nullptr;
    };
    for (const bool redo : {false, true}) {
        responder.registerAction(
            redo ? cmd::Redo : cmd::Undo,
            [document, undoManager, redo, editingCell](const ActionSender&) {
                // While a cell is edited the command ends here, even if the focus isn't on a line
                // editor, so the document's steps stay untouched.
                if (editingCell()) {
                    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                        redo ? editor->redo() : editor->undo();
                    return;
                }
                UndoManager* um = undoManager();
                if (!um)
                    return;
                if (redo && um->canRedo())
                    um->redo();
                else if (!redo && um->canUndo())
                    um->undo();
                // Runs even when there was nothing to undo or redo. The document can't be null
                // here, since an undo manager was found through it.
                document()->managedObjectContext()->processPendingChanges();
            },
            [undoManager, redo, editingCell](const ActionSender& sender) {
                // The command stays enabled during editing whatever the editor's own history
                // holds, and the item's title is left as it was.
                if (editingCell())
                    return true;
                UndoManager* um = undoManager();
                // The title is updated even when the answer below is false, so a disabled item
                // also shows the undo manager's current wording.
                if (um && sender.action)
                    sender.action->setText(redo ? um->redoMenuItemTitle() : um->undoMenuItemTitle());
                return um && (redo ? um->canRedo() : um->canUndo());
            });
    }
}

} // namespace wf

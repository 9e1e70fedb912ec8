#pragma once

#include "document/PaneSettings.h"
#include "platform/core/CommandNames.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/desktop/Responder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace wf {

class AccountingDocument;
class AccountingLibraryViewController;
class ManagedObject;
class Object;

// What a pane tells the window while it loads. Panes hold it weakly: a window that closed is not told.
class PaneLoadDelegate {
public:
    virtual ~PaneLoadDelegate() = default;
    virtual void viewControllerDidUpdate(AccountingLibraryViewController* pane) { Q_UNUSED(pane); }
    virtual void viewControllerDidEnd(AccountingLibraryViewController* pane) = 0;
};

// The base of every pane of the main window: made for a document, copied for a second window, loaded within a
// time budget, told when it is shown and hidden, and keeping its settings in the user defaults or on a target
// object of the document. Its views are built once in code, on first use.
// Undo and Redo on a responder of a document's window: whole steps of the document's undo manager, titled by them;
// while editingCell answers true they act on the focused line editor's text instead.
void registerDocumentUndoActions(Responder& responder, std::function<AccountingDocument*()> document,
                                 std::function<bool()> editingCell);

class AccountingLibraryViewController : public QObject, public Responder {
    Q_OBJECT
public:
    // The window's budget for the first call, and the one for "no limit".
    static constexpr double LoadBudget = 0.33;
    static constexpr double UnlimitedBudget = std::numeric_limits<double>::infinity();
    // The moment a load must yield; infinite for an unlimited budget.
    static double loadDeadline(double start, double budget);

    // The document must not be null.
    explicit AccountingLibraryViewController(AccountingDocument* document, QObject* parent = nullptr);
    ~AccountingLibraryViewController() override;

    // The pane's class as the window knows it ("LedgerTransactionsViewController").
    virtual QString paneClassName() const { return QStringLiteral("AccountingLibraryViewController"); }
    // A new pane of the same class for the same document; panes with content carry it over.
    virtual std::unique_ptr<AccountingLibraryViewController> clone() const;

    AccountingDocument* document() const { return m_document; }
    // True once the views were built; the one-time set-up never runs again.
    bool initialized() const { return m_initialized; }

    // Built on first use.
    QWidget* contentView();
    // The first of the pane's responders: the responder of its content view when that view answers commands of its
    // own and hands the rest to the pane (the register), else the pane.
    Responder* frontResponder();
    // The pane's own status bar, or null for the window's default one.
    QWidget* statusBarView();
    QWidget* viewOptionsContentView() const { return m_viewOptionsContentView; }
    // Whether the pane runs the toolbar's search.
    virtual bool answersSearch() const { return respondsToAction(cmd::PerformSearch); }

    // Hooks of the window.
    virtual void viewControllerWillBecomeVisible();
    virtual void viewControllerWillBecomeHidden() {}
    virtual void windowWillClose(QWidget* window);
    // Loads the pane: true when it finished within the budget (seconds; UnlimitedBudget for none). Otherwise it
    // goes on in slices on the run loop and tells the delegate's viewControllerDidEnd when done.
    virtual bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate);
    // The caption of the loading view; a null string keeps the loading view hidden.
    virtual QString willDisplayLoadingCaption(const QString& caption) { return caption; }
    virtual QString willDisplayStatusBarCaption(const QString& caption) { return caption; }
    virtual QString willDisplayTitle(const QString& displayName, QWidget* window) {
        Q_UNUSED(window);
        return displayName;
    }
    // Answers whether the options view was built by this call.
    virtual bool refreshViewOptionsWindow();

    // Observations of model objects, each (object, key path) kept once; all dropped when the window closes.
    void observeObject(Object* object, const QString& keyPath, KeyValueCallback callback);
    void removeObservedObject(Object* object, const QString& keyPath);
    void removeAllObservedObjects();
    int observedObjectCount() const { return int(m_observations.size()); }

    // Settings.
    ManagedObject* userDefaultsTarget() const { return m_settings.target(); }
    void setUserDefaultsTarget(ManagedObject* target) { m_settings.setTarget(target); }
    const QString& userDefaultsDomain() const { return m_settings.domain(); }
    void setUserDefaultsDomain(const QString& domain) { m_settings.setDomain(domain); }
    bool savesUserDefaultsLocally() const { return m_settings.savesLocally(); }
    void setSavesUserDefaultsLocally(bool locally) { m_settings.setSavesLocally(locally); }
    QVariant userDefaultsValueForKey(const QString& key) const { return m_settings.value(key); }
    void setUserDefaultsValue(const QVariant& value, const QString& key) { m_settings.setValue(value, key); }
    static void registerUserDefaultsValue(const QVariant& value, const QString& key, const QString& domain) {
        PaneSettings::registerDefault(value, key, domain);
    }
    // The scope control's two choices; the first answers the warnings of settings left behind.
    QStringList saveUserDefaultsLocally();
    void saveUserDefaultsGlobally();
    // A pane re-reads its settings and applies them to its views.
    virtual void reloadUserDefaults() {}

protected:
    // The one-time set-up: builds the content view (and the status bar and options views when the pane has
    // them) with setContentView. The base builds an empty view.
    virtual void loadView();
    // Builds the options view when the pane has one; null when it has none.
    virtual QWidget* loadViewOptionsView() { return nullptr; }
    // The options view's scope: the pane selects its "document" choice when local is true.
    virtual void showSettingsScope(bool local) { Q_UNUSED(local); }
    void setContentView(QWidget* view);
    void setStatusBarView(QWidget* view);
    // Undo and Redo of the document's whole steps, titled by them; while editingCell answers true they act on
    // the focused line editor's text instead.
    void registerUndoActions(std::function<bool()> editingCell);
    static void sendDidUpdate(const std::weak_ptr<PaneLoadDelegate>& delegate, AccountingLibraryViewController* pane);
    static void sendDidEnd(const std::weak_ptr<PaneLoadDelegate>& delegate, AccountingLibraryViewController* pane);

private:
    void ensureViews();

    AccountingDocument* m_document;
    PaneSettings m_settings;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_statusBarView;
    QPointer<QWidget> m_viewOptionsContentView;
    std::map<std::pair<const Object*, QString>, ObservationToken> m_observations;
    bool m_initialized = false;
};

} // namespace wf

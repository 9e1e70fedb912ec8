#pragma once

#include "library/LibraryDrops.h"
#include "library/LibrarySourceList.h"
#include "library/ui/LibraryOutlineView.h"
#include "model/LedgerAccount.h"
#include "uikit/KeptSelection.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QModelIndex;
class QToolButton;
class QWidget;

namespace wf {

class AccountingDocument;
class AccountingLibrary;
class AccountingLibraryViewController;
class Budget;
class GradientView;
class LedgerAccount;
class LibraryWindowSettings;
class OutlineItemModel;
class Responder;

// The main window's source list: the outline of ledgers, accounts, reports and budgets with its add, edit and
// remove buttons, its selection (which tells the window the pane it names, and follows the pane in front),
// the type groups kept open in the window's settings, drops onto accounts, and its commands: objects made,
// edited and deleted, each a named undo step. It tells the window what happened through its signals and knows
// nothing else of it.
class LibrarySourceListController : public QObject, private LibrarySourceList::Listener {
    Q_OBJECT
public:
    // A locked document gets an empty list.
    LibrarySourceListController(AccountingDocument* document, LibraryWindowSettings& settings,
                                AccountingLibrary* library);
    ~LibrarySourceListController() override;

    LibrarySourceList& sourceList() { return *m_sourceList; }
    // The outline above its buttons; made once, for the window's split view.
    QWidget* makeView();
    QWidget* view() const { return m_browserView; }
    LibraryOutlineView* outlineView() const { return m_browserOutlineView; }
    // The window is loaded: the tree is shown and the outline's clicks, expansions and drops are answered; the
    // sheets open over the window.
    void windowDidLoad(QWidget* window);
    // After a revert: a new list on the library's new context.
    void reset(AccountingLibrary* library);
    // Opens the type groups the settings keep open and applies the font size the settings keep.
    void restoreFromSettings();
    void registerActions(Responder& window);

    // Selects the rows of the pane in front.
    void synchroniseBrowserSelection(AccountingLibraryViewController* pane);
    void newBrowserObject();
    void editBrowserSelection();
    void deleteBrowserSelection();
    bool browserSelectsInsertedItems() const { return m_browserSelectsInsertedItems; }
    // What a drag over the source list carries.
    static LibraryDrops::Drag dragOf(const LibraryOutlineView::DropRequest& request);

signals:
    // The user chose a row that names a pane.
    void choiceSelected(const SourceListChoice& choice);
    // The account left the books; its registers go.
    void accountRemoved(LedgerAccount* account);
    // The account joined the books and the headings above its row.
    void accountAdded(LedgerAccount* account);
    // The account moved under other headings: the registers of a heading's accounts follow.
    void accountMoved(const QList<LibrarySourceList::HeadingChange>& headings);

private:
    class SourceListData;

    void reloadBrowser();
    void handleBrowserViewSelectionChanged();
    OutlineItemList selectedBrowserItems() const;
    void selectBrowserItems(const OutlineItemList& items);
    // The rows that stand for the pane, none when no row does.
    OutlineItemList rowsForPane(AccountingLibraryViewController& pane, const OutlineItemList& selected) const;
    // Opens the groups above the items.
    void showBrowserItems(const OutlineItemList& items);
    void expandBrowserItemsFromUserDefaults();
    void handleBrowserExpansion(const QModelIndex& index, bool expanded);
    void updateBrowserButtons(bool single, bool objectRow);
    void applyBrowserFontSize();
    void sourceListWillChange() override;
    // The model follows the changed tree, and the rows selected before it changed are selected again where
    // they now stand, those still in the tree; the pane in front stays.
    void reloadKeepingSelection();
    void sourceListDidInsert(const OutlineItemList& itemsOfLastObject) override;
    void sourceListDidRemove(Object* object) override;
    void sourceListDidAddAccount(LedgerAccount* account) override { emit accountAdded(account); }
    void sourceListDidModify(LedgerAccount* account) override;
    void sourceListDidMoveAccount(const QList<LibrarySourceList::HeadingChange>& headings) override {
        emit accountMoved(headings);
    }
    void runAccountSheet(LedgerAccount* edited, bool tempAccount);
    void runBudgetSheet(Budget* edited);
    void deleteSelectedObjects();
    // Opens the sheet; on OK its changes are applied as one undo step under the name (none: unnamed).
    void runSheet(QDialog* sheet, const QString& stepName, const std::function<void()>& apply);

    AccountingDocument* m_document;
    QPointer<QWidget> m_window;
    LibraryWindowSettings& m_settings;
    std::unique_ptr<LibrarySourceList> m_sourceList;
    std::unique_ptr<SourceListData> m_sourceListData;
    bool m_synchronisingSelection = false;
    // The selection as it stood before the tree changed, until the model follows the tree.
    std::optional<KeptSelection> m_selectionBeforeChange;
    bool m_browserSelectsInsertedItems = false;
    bool m_restoring = false;

    QWidget* m_browserView = nullptr;
    LibraryOutlineView* m_browserOutlineView = nullptr;
    OutlineItemModel* m_browserModel = nullptr;
    GradientView* m_browserGradientView = nullptr;
    QToolButton* m_browserAddButton = nullptr;
    QToolButton* m_browserEditButton = nullptr;
    QToolButton* m_browserRemoveButton = nullptr;
};

} // namespace wf

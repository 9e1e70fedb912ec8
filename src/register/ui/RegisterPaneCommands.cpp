/*
 * Binds menu and keyboard commands to the register's controller, and turns rows into clipboard and
 * drag data and back. Registration stores a handler, often with a validator that decides whether
 * the menu item is enabled and sets its check mark or title. Edit commands go to the open cell's
 * text editor when there is one, else to the selected rows. Drops are judged by validateDrop,
 * which acceptDrop runs again before handing the rows to the register's clipboard. The stored
 * lambdas capture this object, so it has to live as long as the responder may call them.
 */
#include "register/ui/RegisterPaneCommands.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentMenuController.h"
#include "model/CalendarDateRange.h"
#include "model/GenericGroup.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ColourPanel.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PointerMimeData.h"
#include "platform/desktop/Responder.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/RegisterSplitWindow.h"
#include "uikit/ui/OutlineItemDataSource.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <algorithm>

namespace wf {

namespace {

const QString TabularTextType = QStringLiteral("text/tab-separated-values");
// Looks strings up under one fixed translation context, so a label used here needs its translation
// filed under that context.
QString text(const char* source) { return QCoreApplication::translate("LedgerTransactionsView", source); }

// A menu item carries its object by id; a direct sender carries the object itself.
template <class T> T* senderObject(const ActionSender& sender, const ObjectContext* context) {
    // The cast yields null both when the menu controller finds no object and when it finds one of
    // another type; either way the sender's own object is tried next.
    if (auto* object = dynamic_cast<T*>(DocumentMenuController::objectForSender(sender, context)))
        return object;
    return objectAs<T>(sender.representedObject);
}

// A named range, a period typed in the custom range sheet, or nothing for all dates.
std::optional<std::pair<QDateTime, QDateTime>> dateRangeOfSender(const ActionSender& sender,
                                                                 const ObjectContext* context) {
    // The type must match exactly: an interval travels by value inside the variant, while a named
    // range is an object and is resolved below through the context.
    if (sender.representedObject.metaType() == QMetaType::fromType<CalendarDateInterval>()) {
        const auto interval = sender.representedObject.value<CalendarDateInterval>();
        return std::make_pair(interval.startDate(), interval.endDate());
    }
    if (auto* range = senderObject<CalendarDateRange>(sender, context))
        return std::make_pair(range->startDate(), range->endDate());
    return std::nullopt;
}

} // namespace

// Keeps references, not copies, so the controller, rows, outline and split window must outlive
// this object. The editor is a function because the open cell changes over time and has to be
// asked for anew.
RegisterPaneCommands::RegisterPaneCommands(LedgerTransactionsViewController& controller, LedgerView& rows,
                                           LedgerOutlineView& view, RegisterSplitWindow& splitWindow,
                                           std::function<QLineEdit*()> editor)
    : m_controller(controller), m_rows(rows), m_view(view), m_splitWindow(splitWindow), m_editor(std::move(editor)) {}

void RegisterPaneCommands::registerActions(Responder& responder) {
    registerRowActions(responder);
    registerClipboardActions(responder);
    registerGroupActions(responder);
}

bool RegisterPaneCommands::isSheetOpen() const { return m_controller.editing().isSheetOpen(); }

void RegisterPaneCommands::registerRowActions(Responder& responder) {
    auto editing = [this] { return !isSheetOpen(); };
    responder.registerAction(
        cmd::AddTransaction,
        [this](const ActionSender&) {
            // The split's typed text belongs to the transaction it was typed for, not to the new one's step.
            m_splitWindow.commitEditing();
            // Has to follow the commit above: the other way round, the typed text would be written
            // after the new transaction's step had begun.
            m_controller.commands().addTransaction();
        },
        [this, editing](const ActionSender&) {
            return editing() && m_controller.commands().validateAction(cmd::AddTransaction);
        });
    responder.registerAction(
        cmd::ToggleClearedStatus, [this](const ActionSender&) { m_controller.commands().toggleClearedStatus(); },
        [this](const ActionSender&) { return m_controller.commands().validateAction(cmd::ToggleClearedStatus); });
    // The account is resolved from the sender both when validating and when transferring, so the
    // menu item is judged for the same account it would move the rows to.
    responder.registerAction(
        cmd::TransferToAccount,
        [this](const ActionSender& s) {
            m_controller.commands().transferToAccount(senderObject<LedgerAccount>(s, m_controller.context()));
        },
        [this](const ActionSender& s) {
            return m_controller.commands().validateAction(cmd::TransferToAccount, nullptr,
                                                          senderObject<LedgerAccount>(s, m_controller.context()));
        });
    responder.registerAction(cmd::FocusOnDateRange, [this](const ActionSender& s) {
        // Commits the open cell before the date filter changes which rows are shown.
        m_rows.endEditing(true);
        m_controller.focusOnDateRange(dateRangeOfSender(s, m_controller.context()));
    });
    responder.registerAction(
        cmd::PrintCheques, [this](const ActionSender&) { m_controller.commands().printCheques(); },
        [this](const ActionSender&) { return m_controller.commands().validateAction(cmd::PrintCheques); });
    // Builds a handler that flips a stored setting: false becomes true and true becomes false. The
    // key is captured by value since the handler runs long after this function has returned.
    auto toggle = [](const QString& key) {
        return [key](const ActionSender&) {
            UserDefaults::standard().setBool(!UserDefaults::standard().boolForKey(key), key);
        };
    };
    // The menu item shows the setting's check mark.
    auto checkMark = [this](const QString& action) {
        return [this, action](const ActionSender& s) {
            // Starts as false so that the item shows no mark when the validation leaves the flag
            // untouched.
            bool checked = false;
            const bool enabled = m_controller.commands().validateAction(action, &checked);
            s.showChecked(checked);
            return enabled;
        };
    };
    responder.registerAction(cmd::ToggleBatchEntryMode, toggle(QStringLiteral("BatchEntryModeEnabled")),
                             checkMark(cmd::ToggleBatchEntryMode));
    responder.registerAction(cmd::ToggleTransactionAutoFillEnabled,
                             toggle(QStringLiteral("TransactionAutoFillEnabled")),
                             checkMark(cmd::ToggleTransactionAutoFillEnabled));
    responder.registerAction(cmd::ScheduleTransaction, [](const ActionSender&) {});
    responder.registerAction(
        cmd::ToggleSplitTransactionWindowShown, [this](const ActionSender&) { m_splitWindow.toggle(); },
        [this](const ActionSender&) {
            // A shown window can be closed whatever is selected; a hidden one can be opened only
            // when there is an item to show in it.
            return m_splitWindow.isShown() || m_splitWindow.selectedItemForSplitTransactionWindow() != nullptr;
        });
    // Undo and redo take back whole steps: an open cell is committed first.
    responder.registerAction(
        cmd::Undo,
        [this](const ActionSender&) {
            // The order matters: committing the cell may add an undo step of its own, so canUndo()
            // is asked afterwards and undo() then works on the up-to-date stack.
            m_rows.endEditing(true);
            if (UndoManager* um = m_controller.undoManager(); um && um->canUndo())
                um->undo();
        },
        [this](const ActionSender& s) {
            UndoManager* um = m_controller.undoManager();
            // The title is renewed even when undo is disabled, so the item does not keep naming an
            // older step. A sender need not come from a menu, hence the test of its action.
            if (um && s.action)
                s.action->setText(um->undoMenuItemTitle());
            return um && um->canUndo() && !isSheetOpen();
        });
    responder.registerAction(
        cmd::Redo,
        [this](const ActionSender&) {
            m_rows.endEditing(true);
            // Asked again after the commit, because a newly recorded edit may discard the steps
            // that could be redone when the menu item was validated.
            if (UndoManager* um = m_controller.undoManager(); um && um->canRedo())
                um->redo();
        },
        [this](const ActionSender& s) {
            UndoManager* um = m_controller.undoManager();
            if (um && s.action)
                s.action->setText(um->redoMenuItemTitle());
            return um && um->canRedo() && !isSheetOpen();
        });
}

// --- The clipboard ---

QMimeData* RegisterPaneCommands::mimeDataForRows(const RegisterClipboard::PasteboardRows& rows, bool withPointers) {
    // Offers the rows in three forms: the archive tagged with the document's identifier,
    // tab-separated text, and the same text as plain text for other programs. The caller owns the
    // result until it passes it on, as to the clipboard, which takes ownership.
    auto* mime = new PointerMimeData;
    const QString document = m_controller.document()->documentIdentifier();
    Pasteboard::addContents(*mime, RegisterClipboard::TransactionsType, {document, rows.archive});
    mime->setData(TabularTextType, rows.text.toUtf8());
    mime->setText(rows.text);
    // Ids only for a drag, held in this program: never on the clipboard.
    if (withPointers)
        mime->setPointers(RegisterClipboard::PointersType, {document, rows.pointers});
    return mime;
}

void RegisterPaneCommands::registerClipboardActions(Responder& responder) {
    auto idle = [this] { return !isSheetOpen(); };
    auto rowsSelected = [this, idle](const ActionSender&) { return idle() && !m_rows.selectedItems().isEmpty(); };
    // Reports whether anything was copied. With no objects to copy, the clipboard keeps its former
    // contents and the result is false.
    auto copyRows = [this] {
        const RegisterClipboard::PasteboardRows rows = m_controller.clipboard().copySelection();
        if (rows.objects.isEmpty())
            return false;
        QGuiApplication::clipboard()->setMimeData(mimeDataForRows(rows, false));
        return true;
    };
    // Gives an empty array when the clipboard holds no rows in the register's own format;
    // tab-separated or plain text alone is not turned into rows.
    auto clipboardArchive = [] {
        const auto contents = Pasteboard::readFromClipboard(RegisterClipboard::TransactionsType);
        return contents ? contents->archive : QByteArray();
    };
    // While a cell is edited the commands act on its text.
    responder.registerAction(
        cmd::Copy,
        [this, copyRows](const ActionSender&) {
            if (m_editor())
                m_editor()->copy();
            else
                copyRows();
        },
        [this, rowsSelected](const ActionSender& s) { return m_editor() || rowsSelected(s); });
    responder.registerAction(
        cmd::Cut,
        [this, copyRows](const ActionSender&) {
            if (m_editor())
                m_editor()->cut();
            else if (copyRows())
                m_controller.clipboard().deleteSelection(text("Cut"));
        },
        [this, rowsSelected](const ActionSender& s) { return m_editor() || rowsSelected(s); });
    responder.registerAction(
        cmd::Paste,
        [this, clipboardArchive](const ActionSender&) {
            if (m_editor())
                m_editor()->paste();
            else
                m_controller.clipboard().pasteArchive(clipboardArchive(), text("Paste"));
        },
        [this, idle](const ActionSender&) {
            // An open editor enables Paste without a look at the clipboard. Otherwise the
            // clipboard must hold the register's own row type and no sheet may be open.
            return m_editor() || (idle() && Pasteboard::hasType(QGuiApplication::clipboard()->mimeData(),
                                                                RegisterClipboard::TransactionsType));
        });
    responder.registerAction(
        cmd::Duplicate,
        [this](const ActionSender&) {
            const RegisterClipboard::PasteboardRows rows = m_controller.clipboard().copySelection();
            if (rows.objects.isEmpty())
                return;
            // Duplicating also replaces the clipboard's contents, so a later Paste inserts these
            // rows. The same archive then feeds the duplication.
            QGuiApplication::clipboard()->setMimeData(mimeDataForRows(rows, false));
            m_controller.clipboard().duplicateSelection(rows.archive);
            // Tested after duplicating: if a cell editor is open by then, it keeps the keyboard
            // focus.
            if (!m_editor())
                m_view.setFocus(Qt::OtherFocusReason);
        },
        rowsSelected);
    responder.registerAction(
        cmd::Delete,
        [this](const ActionSender&) {
            // In an open cell this removes the selected text, or the character after the cursor
            // when none is selected; the row itself stays.
            if (m_editor())
                m_editor()->del();
            else
                m_controller.commands().deleteSelectedTransactions();
        },
        [this, rowsSelected](const ActionSender& s) { return m_editor() || rowsSelected(s); });
    responder.registerAction(cmd::SelectAll, [this](const ActionSender&) {
        if (m_editor())
            m_editor()->selectAll();
        else
            m_view.selectAll();
    });
}

// --- Drags ---

QStringList RegisterPaneCommands::dropTypes() const {
    return {Pasteboard::mimeTypeForType(RegisterClipboard::TransactionsType)};
}

QMimeData* RegisterPaneCommands::writeItems(const QList<OutlineItem*>& items) {
    OutlineItemList rows;
    for (OutlineItem* item : items)
        rows.append(item->pointer());
    const RegisterClipboard::PasteboardRows data = m_controller.clipboard().pasteboardRowsForItems(rows);
    // Null when the items yield no objects. Otherwise the data carries pointers as well, which
    // lets a drop in this outline move the rows instead of copying them.
    return data.objects.isEmpty() ? nullptr : mimeDataForRows(data, true);
}

std::optional<QList<ManagedObject*>> RegisterPaneCommands::draggedObjects(const OutlineDrop& drop,
                                                                          bool* fromHere) const {
    *fromHere = drop.source && (drop.source == &m_view || drop.source == m_view.viewport());
    // Ids count only in a drag of this program, naming this document's objects.
    if (!drop.source)
        return std::nullopt;
    // The identifier must match because the pointers mean something only within the document that
    // wrote them. Rows from another document give no objects here and travel by their archive.
    const auto pointers = PointerMimeData::pointers(drop.data, RegisterClipboard::PointersType);
    if (!pointers || pointers->documentIdentifier != m_controller.document()->documentIdentifier())
        return std::nullopt;
    return m_controller.clipboard().objectsForPointers(pointers->archive);
}

Qt::DropAction RegisterPaneCommands::validateDrop(OutlineDrop& drop) {
    // Rows cannot be dropped while a sheet is open, nor can data lacking the register's row type,
    // such as plain text from another program.
    if (isSheetOpen() || !Pasteboard::hasType(drop.data, RegisterClipboard::TransactionsType))
        return Qt::IgnoreAction;
    bool fromHere = false;
    const auto dragged = draggedObjects(drop, &fromHere);
    const auto target =
        m_controller.clipboard().validateDrop(drop.item, drop.childIndex, dragged ? dragged->first() : nullptr);
    // The outline names its top level by a null item while the register uses a virtual root, so
    // the one is translated to the other. The caller's drop is changed in place to the position
    // the register allows.
    drop.item = target.container == m_controller.outlineController()->virtualRoot() ? nullptr : target.container;
    drop.childIndex = target.index;
    // A move needs three things: the drag began in this outline, its objects were found, and Ctrl
    // is up. Dragging a row within the outline therefore moves it, the same drag with Ctrl copies
    // it, and a drag from a second pane on the same document copies it too.
    return fromHere && dragged && !(drop.modifiers & Qt::ControlModifier) ? Qt::MoveAction : Qt::CopyAction;
}

bool RegisterPaneCommands::acceptDrop(const OutlineDrop& proposed) {
    // Works on a copy because validateDrop rewrites the item and index, and the proposed drop is
    // const. Validating again also catches a sheet opened since the last hover.
    OutlineDrop drop = proposed;
    const Qt::DropAction action = validateDrop(drop);
    if (action == Qt::IgnoreAction)
        return false;
    bool fromHere = false;
    // Objects are passed on for a move only. For a copy this stays empty, even if the pointers
    // could be resolved, and the rows come from the archive.
    const auto dragged = action == Qt::MoveAction ? draggedObjects(drop, &fromHere) : std::nullopt;
    const auto archive = Pasteboard::contents(drop.data, RegisterClipboard::TransactionsType);
    const RegisterClipboard::DropTarget target{drop.item, drop.childIndex};
    m_controller.clipboard().acceptDrop(target, dragged, archive ? archive->archive : QByteArray());
    return true;
}

void RegisterPaneCommands::registerGroupActions(Responder& responder) {
    auto idle = [this](const ActionSender&) { return !isSheetOpen(); };
    // Grouping needs both an edited account and a selection, whereas New Group below asks for the
    // account alone.
    auto canGroup = [this](const ActionSender&) {
        return !isSheetOpen() && m_controller.editedAccount() && !m_rows.selectedItems().isEmpty();
    };
    auto rowsSelected = [this](const ActionSender&) { return !isSheetOpen() && !m_rows.selectedItems().isEmpty(); };
    responder.registerAction(
        cmd::GroupSelection, [this](const ActionSender&) { m_controller.groups().groupSelection(); }, canGroup);
    responder.registerAction(
        cmd::UngroupSelection,
        [this](const ActionSender&) {
            // The ungrouping may close the pane, and this with it.
            const QPointer<LedgerOutlineView> view(&m_view);
            m_controller.groups().ungroupSelection();
            // The members stay selected, in the view that has the keys.
            if (view)
                view->setFocus(Qt::OtherFocusReason);
        },
        [this](const ActionSender&) {
            if (isSheetOpen())
                return false;
            const OutlineItemList selected = m_rows.selectedItems();
            // One group in the selection is enough: two transactions and a group selected together
            // enable the command, two transactions alone do not.
            return std::any_of(selected.begin(), selected.end(),
                               [](const OutlineItemPtr& i) { return objectAs<GenericGroup>(i->object()) != nullptr; });
        });
    responder.registerAction(
        cmd::NewGroup, [this](const ActionSender&) { m_controller.groups().newGroup(); },
        [this](const ActionSender&) { return !isSheetOpen() && m_controller.editedAccount(); });
    responder.registerAction(
        cmd::CollapseSelection, [this](const ActionSender&) { m_controller.groups().collapseSelection(); },
        rowsSelected);
    responder.registerAction(
        cmd::ExpandSelection, [this](const ActionSender&) { m_controller.groups().expandSelection(); }, rowsSelected);
    responder.registerAction(
        cmd::ToggleGroupLevelsShown, [this](const ActionSender&) { m_controller.groups().toggleGroupLevelsShown(); },
        [this](const ActionSender& s) {
            // The mark is read from the outline itself, so it shows what is drawn. The command
            // stays enabled even while a sheet is open.
            s.showChecked(m_view.drawsGroupLevels());
            return true;
        });
    // The panel can be opened with nothing selected; the colour change below is the part that
    // requires rows.
    responder.registerAction(
        cmd::OrderFrontColorPanel, [](const ActionSender&) { ColourPanel::shared().orderFront(); }, idle);
    responder.registerAction(
        ColourPanel::ChangeColourAction,
        [this](const ActionSender& s) {
            // Commits the open cell first, so its text is stored before the colour change is
            // applied to the rows.
            m_rows.endEditing(true);
            m_controller.groups().changeColour(s.representedObject.value<QColor>());
        },
        rowsSelected);
}

} // namespace wf

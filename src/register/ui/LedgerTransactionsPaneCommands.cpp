/*
 * Gives the pane its clipboard, drag and group commands and leaves the work on the rows to the
 * controller's clipboard(), groups() and commands(). Copy, Cut, Duplicate and drags all pack rows
 * through mimeDataForRows, so each carries the same kinds of archive and text. A command is
 * registered with its action and, except for Select All, a test that enables it; the tests for
 * selected rows also fail while a sheet is open. In a drop, validateDrop settles the target and
 * chooses move or copy, and acceptDrop runs it again before it changes rows.
 */
#include "register/ui/LedgerTransactionsPane.h"

#include "document/AccountingDocument.h"
#include "model/GenericGroup.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ColourPanel.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PointerMimeData.h"
#include "register/ui/LedgerOutlineView.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>

namespace wf {

namespace {

const QString TabularTextType = QStringLiteral("text/tab-separated-values");
using Register = LedgerTransactionsViewController;
// The context is a fixed string, not the class name: translations are looked up under it, so
// changing it here loses them.
QString text(const char* source) { return QCoreApplication::translate("LedgerTransactionsView", source); }

} // namespace

// --- The clipboard ---

QMimeData* LedgerTransactionsPane::mimeDataForRows(const RegisterClipboard::PasteboardRows& rows, bool withPointers) {
    // The object is returned without an owner: QClipboard::setMimeData takes it over, and for a
    // drag it passes to the caller of writeItems.
    auto* mime = new PointerMimeData;
    // The identifier travels with both the archive and the ids; draggedObjects compares it to tell
    // this document's rows from another's.
    const QString document = m_document->documentIdentifier();
    Pasteboard::addContents(*mime, RegisterClipboard::TransactionsType, {document, rows.archive});
    // The same text goes out under two types, so a program that looks for a table and one that
    // takes only plain text both find it.
    mime->setData(TabularTextType, rows.text.toUtf8());
    mime->setText(rows.text);
    // Ids only for a drag, held in this program: never on the clipboard.
    if (withPointers)
        mime->setPointers(RegisterClipboard::PointersType, {document, rows.pointers});
    return mime;
}

// The tests and actions look at m_editor when they run, not when they are registered, because a
// cell can open or close at any time in between.
void LedgerTransactionsPane::registerClipboardActions() {
    auto idle = [this] { return !m_controller->editing().isSheetOpen(); };
    auto rowsSelected = [this, idle](const ActionSender&) { return idle() && !selectedItems().isEmpty(); };
    // Tells whether rows reached the clipboard. With nothing to copy it returns false and leaves
    // the clipboard's earlier contents in place.
    auto copyRows = [this] {
        const RegisterClipboard::PasteboardRows rows = m_controller->clipboard().copySelection();
        if (rows.objects.isEmpty())
            return false;
        QGuiApplication::clipboard()->setMimeData(mimeDataForRows(rows, false));
        return true;
    };
    // A clipboard without the transactions type gives an empty array, which is handed on to
    // pasteArchive as it is.
    auto clipboardArchive = [] {
        const auto contents = Pasteboard::readFromClipboard(RegisterClipboard::TransactionsType);
        return contents ? contents->archive : QByteArray();
    };
    // While a cell is edited the commands act on its text.
    registerAction(
        cmd::Copy,
        [this, copyRows](const ActionSender&) {
            if (m_editor)
                m_editor->copy();
            else
                copyRows();
        },
        [this, rowsSelected](const ActionSender& s) { return m_editor || rowsSelected(s); });
    registerAction(
        cmd::Cut,
        [this, copyRows](const ActionSender&) {
            // Rows are deleted only after copyRows has returned true, so a cut that copied nothing
            // removes nothing.
            if (m_editor)
                m_editor->cut();
            else if (copyRows())
                m_controller->clipboard().deleteSelection(text("Cut"));
        },
        [this, rowsSelected](const ActionSender& s) { return m_editor || rowsSelected(s); });
    registerAction(
        cmd::Paste,
        [this, clipboardArchive](const ActionSender&) {
            if (m_editor)
                m_editor->paste();
            else
                m_controller->clipboard().pasteArchive(clipboardArchive(), text("Paste"));
        },
        [this, idle](const ActionSender&) {
            // An open editor enables Paste whatever the clipboard holds. Rows need the
            // transactions type, so tab-separated text from a spreadsheet alone does not enable
            // it.
            return m_editor || (idle() && Pasteboard::hasType(QGuiApplication::clipboard()->mimeData(),
                                                              RegisterClipboard::TransactionsType));
        });
    // Duplicate has no branch for the editor: it acts on the selected rows even while a cell is
    // open.
    registerAction(
        cmd::Duplicate,
        [this](const ActionSender&) {
            const RegisterClipboard::PasteboardRows rows = m_controller->clipboard().copySelection();
            if (rows.objects.isEmpty())
                return;
            // The copy also replaces what was on the clipboard, so a later Paste brings in these
            // same rows.
            QGuiApplication::clipboard()->setMimeData(mimeDataForRows(rows, false));
            m_controller->clipboard().duplicateSelection(rows.archive);
            // With a cell open, taking the focus here would pull it away from that cell's editor.
            if (!m_editor)
                m_view->setFocus(Qt::OtherFocusReason);
        },
        rowsSelected);
    registerAction(
        cmd::Delete,
        [this](const ActionSender&) {
            if (m_editor)
                m_editor->del();
            else
                m_controller->commands().deleteSelectedTransactions();
        },
        [this, rowsSelected](const ActionSender& s) { return m_editor || rowsSelected(s); });
    registerAction(cmd::SelectAll, [this](const ActionSender&) {
        if (m_editor)
            m_editor->selectAll();
        else
            m_view->selectAll();
    });
}

// --- Drags ---

QStringList LedgerTransactionsPane::dropTypes() const {
    // The same type that validateDrop asks for; a drag that carries only text is not taken.
    return {Pasteboard::mimeTypeForType(RegisterClipboard::TransactionsType)};
}

// Null means that there is nothing to drag. Unlike a copy, the data includes the ids, which let a
// drop in this document move the rows themselves.
QMimeData* LedgerTransactionsPane::writeItems(const QList<OutlineItem*>& items) {
    OutlineItemList rows;
    for (OutlineItem* item : items)
        rows.append(item->pointer());
    const RegisterClipboard::PasteboardRows data = m_controller->clipboard().pasteboardRowsForItems(rows);
    return data.objects.isEmpty() ? nullptr : mimeDataForRows(data, true);
}

// Sets fromHere before any return, so it holds even when the result is empty. No value means that
// the ids can't be used: the drag came from another program, carries none, or belongs to another
// document.
std::optional<QList<ManagedObject*>> LedgerTransactionsPane::draggedObjects(const OutlineDrop& drop,
                                                                            bool* fromHere) const {
    *fromHere = drop.source && (drop.source == m_view || drop.source == m_view->viewport());
    // Ids count only in a drag of this program, naming this document's objects.
    if (!drop.source)
        return std::nullopt;
    const auto pointers = PointerMimeData::pointers(drop.data, RegisterClipboard::PointersType);
    if (!pointers || pointers->documentIdentifier != m_document->documentIdentifier())
        return std::nullopt;
    return m_controller->clipboard().objectsForPointers(pointers->archive);
}

// Rewrites the drop's item and index to the place the controller settled on, so the caller must
// read them again afterwards.
Qt::DropAction LedgerTransactionsPane::validateDrop(OutlineDrop& drop) {
    if (m_controller->editing().isSheetOpen() || !Pasteboard::hasType(drop.data, RegisterClipboard::TransactionsType))
        return Qt::IgnoreAction;
    bool fromHere = false;
    const auto dragged = draggedObjects(drop, &fromHere);
    const auto target =
        m_controller->clipboard().validateDrop(drop.item, drop.childIndex, dragged ? dragged->first() : nullptr);
    // The controller names the top level by its virtual root, the view by a null item; the root is
    // turned into null here.
    drop.item = target.container == m_controller->outlineController()->virtualRoot() ? nullptr : target.container;
    drop.childIndex = target.index;
    // A plain drag within this view moves, and with Control held it copies. A drag from another
    // pane of the same document copies too, since fromHere is false although its ids are valid.
    return fromHere && dragged && !(drop.modifiers & Qt::ControlModifier) ? Qt::MoveAction : Qt::CopyAction;
}

// Works on a copy of the drop because validateDrop changes it. Running the test again also refuses
// a drop if a sheet has opened since the last one.
bool LedgerTransactionsPane::acceptDrop(const OutlineDrop& proposed) {
    OutlineDrop drop = proposed;
    const Qt::DropAction action = validateDrop(drop);
    if (action == Qt::IgnoreAction)
        return false;
    bool fromHere = false;
    // The objects are passed on only for a move; a copy gives the controller the archive alone.
    const auto dragged = action == Qt::MoveAction ? draggedObjects(drop, &fromHere) : std::nullopt;
    const auto archive = Pasteboard::contents(drop.data, RegisterClipboard::TransactionsType);
    const RegisterClipboard::DropTarget target{drop.item, drop.childIndex};
    m_controller->clipboard().acceptDrop(target, dragged, archive ? archive->archive : QByteArray());
    return true;
}

// --- Groups ---

void LedgerTransactionsPane::collapseItem(OutlineItem* item) { m_view->collapse(m_model->indexForItem(item)); }

bool LedgerTransactionsPane::drawsGroupLevels() const { return m_view->drawsGroupLevels(); }

void LedgerTransactionsPane::setDrawsGroupLevels(bool draws) { m_view->setDrawsGroupLevels(draws); }

// With several rows selected, the first in the selection's order is brought into view; with none,
// nothing scrolls.
void LedgerTransactionsPane::scrollToSelection() {
    const OutlineItemList selected = selectedItems();
    if (!selected.isEmpty())
        m_view->scrollTo(m_model->indexForItem(selected.first().get()));
}

void LedgerTransactionsPane::registerGroupActions() {
    auto idle = [this](const ActionSender&) { return !m_controller->editing().isSheetOpen(); };
    auto canGroup = [this](const ActionSender&) {
        return !m_controller->editing().isSheetOpen() && m_controller->editedAccount() && !selectedItems().isEmpty();
    };
    auto rowsSelected = [this](const ActionSender&) {
        return !m_controller->editing().isSheetOpen() && !selectedItems().isEmpty();
    };
    registerAction(
        cmd::GroupSelection, [this](const ActionSender&) { m_controller->groups().groupSelection(); }, canGroup);
    registerAction(
        cmd::UngroupSelection,
        [this](const ActionSender&) {
            // The QPointer turns null if the pane is destroyed during the ungrouping, and then
            // m_view must not be touched.
            const QPointer<LedgerTransactionsPane> self(this);
            m_controller->groups().ungroupSelection();
            // The members stay selected, in the view that has the keys.
            if (self)
                m_view->setFocus(Qt::OtherFocusReason);
        },
        [this](const ActionSender&) {
            if (m_controller->editing().isSheetOpen())
                return false;
            const OutlineItemList selected = selectedItems();
            // One group among the selected rows is enough: two transactions and a group enable the
            // command, so ungroupSelection can meet a mixed selection.
            return std::any_of(selected.begin(), selected.end(),
                               [](const OutlineItemPtr& i) { return objectAs<GenericGroup>(i->object()) != nullptr; });
        });
    registerAction(
        cmd::NewGroup, [this](const ActionSender&) { m_controller->groups().newGroup(); },
        [this](const ActionSender&) {
            // A new group needs an edited account but, unlike Group Selection, no selected rows.
            return !m_controller->editing().isSheetOpen() && m_controller->editedAccount();
        });
    registerAction(
        cmd::CollapseSelection, [this](const ActionSender&) { m_controller->groups().collapseSelection(); },
        rowsSelected);
    registerAction(
        cmd::ExpandSelection, [this](const ActionSender&) { m_controller->groups().expandSelection(); }, rowsSelected);
    registerAction(
        cmd::ToggleGroupLevelsShown, [this](const ActionSender&) { m_controller->groups().toggleGroupLevelsShown(); },
        [this](const ActionSender& s) {
            // The test also sets the menu's check mark, so the mark follows the view each time the
            // command is validated. It is enabled even while a sheet is open.
            s.showChecked(m_view->drawsGroupLevels());
            return true;
        });
    registerAction(
        cmd::OrderFrontColorPanel, [](const ActionSender&) { ColourPanel::shared().orderFront(); }, idle);
    registerAction(
        ColourPanel::ChangeColourAction,
        [this](const ActionSender& s) {
            // The open cell is committed before the groups' colour changes. A represented object
            // that holds no colour gives an invalid QColor.
            endEditing(true);
            m_controller->groups().changeColour(s.representedObject.value<QColor>());
        },
        rowsSelected);
}

} // namespace wf

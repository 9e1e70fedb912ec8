/*
 * Builds the window's toolbar from a list of identifiers kept in the window settings, and lets the
 * user hide or rearrange it. The stored list is filtered by toolbarIdentifiers and turned into
 * actions by fillToolbar; the customisation sheet starts from the same filtered list and hands its
 * ticked rows to setToolbarIdentifiers, which stores them and refills the bar. Visibility is a
 * separate setting, written by toggleToolbarShown and read back by setUpToolbarMenus. The context
 * menu and the registered actions lead to the same two methods. The toolbar must exist before
 * fillToolbar or setUpToolbarMenus runs.
 */
#include "library/ui/AccountingLibraryWindowController.h"

#include "library/LibraryToolbar.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/SheetPresenter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace wf {

namespace {
// Holds a row's identifier, as the row's text is a title for display and cannot be mapped back.
const int IdentifierRole = Qt::UserRole;

// The names the customisation sheet gives the standard items that the toolbar's description leaves undescribed.
QString standardItemName(const QString& identifier) {
    if (identifier == LibraryToolbar::FlexibleSpace)
        return AccountingLibraryWindowController::tr("Flexible Space");
    if (identifier == LibraryToolbar::Space)
        return AccountingLibraryWindowController::tr("Space");
    if (identifier == LibraryToolbar::Separator)
        return AccountingLibraryWindowController::tr("Separator");
    // An unknown identifier serves as its own title, so its row is not left blank.
    return identifier;
}
} // namespace

QStringList AccountingLibraryWindowController::toolbarIdentifiers() const {
    const LibraryToolbar description;
    // An empty stored list counts as none and yields the default set.
    const QStringList stored = m_settings.value(LibraryWindowSettings::Key::toolbarIdentifiers).toStringList();
    if (stored.isEmpty())
        return description.defaultIdentifiers();
    // A list kept by another version shows only what may still be there.
    const QStringList allowed = description.allowedIdentifiers();
    // Keeps the stored order and the first of any duplicates: A, B, A, X with X no longer allowed
    // becomes A, B. If nothing stored is allowed, the result is empty, not the default set.
    QStringList kept;
    for (const QString& identifier : stored)
        if (allowed.contains(identifier) && !kept.contains(identifier))
            kept << identifier;
    return kept;
}

void AccountingLibraryWindowController::setToolbarIdentifiers(const QStringList& identifiers) {
    // Must come before the refill, which reads the list back from the settings.
    m_settings.setValue(identifiers, LibraryWindowSettings::Key::toolbarIdentifiers);
    fillToolbar();
}

void AccountingLibraryWindowController::fillToolbar() {
    // actions() returns a list of its own, so removing items does not disturb the loop.
    // removeAction detaches an action without deleting it.
    for (QAction* item : m_toolbar->actions())
        m_toolbar->removeAction(item);
    // Separators and spacers are made anew on each fill, so the old ones are deleted here; a
    // spacer widget goes with the action that holds it. Actions from newToolbarItem are not in
    // this list and are left alone.
    qDeleteAll(m_toolbarFillers);
    // Without this the next fill would delete the same pointers again.
    m_toolbarFillers.clear();
    for (const QString& identifier : toolbarIdentifiers()) {
        if (identifier == LibraryToolbar::Separator) {
            m_toolbarFillers << m_toolbar->addSeparator();
        } else if (identifier == LibraryToolbar::Space || identifier == LibraryToolbar::FlexibleSpace) {
            auto* spacer = new QWidget(m_toolbar);
            // The expanding spacer takes up spare width and pushes later items along; the plain
            // one stays 16 pixels wide.
            if (identifier == LibraryToolbar::FlexibleSpace)
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else
                spacer->setFixedWidth(16);
            m_toolbarFillers << m_toolbar->addWidget(spacer);
        } else if (QAction* item = newToolbarItem(identifier)) {
            // Reached for a non-null item; an identifier that newToolbarItem answers with null
            // leaves no gap.
            m_toolbar->addAction(item);
        }
    }
    validateToolbar();
}

void AccountingLibraryWindowController::setUpToolbarMenus() {
    // The title names the toolbar wherever the desktop lists it.
    m_toolbar->setWindowTitle(tr("Toolbar"));
    // Makes the toolbar emit customContextMenuRequested, which the connection below relies on.
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(
        m_toolbar, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) {
            QMenu menu(m_toolbar);
            // The menu opens from a toolbar that is showing, so the toggle hides it.
            menu.addAction(tr("Hide Toolbar"), this,
                           [this] { guarded([this] { toggleToolbarShown(); }, "Hide Toolbar"); });
            menu.addAction(tr("Customize Toolbar..."), this,
                           [this] { guarded([this] { runToolbarCustomizationPalette(); }, "Customize Toolbar"); });
            // The position arrives in the toolbar's coordinates and has to be mapped to the
            // screen. exec returns after the menu closes, so the menu can live on the stack.
            menu.exec(m_toolbar->mapToGlobal(at));
        },
        "AccountingLibraryWindowController::toolbarMenu");
    if (!m_settings.toolbarShown())
        m_toolbar->hide();
}

void AccountingLibraryWindowController::registerToolbarActions() {
    registerAction(
        cmd::ToggleToolbarShown, [this](const ActionSender&) { toggleToolbarShown(); },
        [this](const ActionSender& sender) {
            // isHidden tells whether the bar itself was hidden; isVisible would also be false
            // while the window is not on screen.
            sender.showChecked(m_toolbar && !m_toolbar->isHidden());
            return m_toolbar != nullptr;
        });
    registerAction(
        cmd::RunToolbarCustomizationPalette, [this](const ActionSender&) { runToolbarCustomizationPalette(); },
        [this](const ActionSender&) { return m_toolbar != nullptr; });
}

void AccountingLibraryWindowController::toggleToolbarShown() {
    if (!m_toolbar)
        return;
    // The new state, not the present one: a hidden bar gives true, is shown and is stored as YES.
    const bool shown = m_toolbar->isHidden();
    m_toolbar->setVisible(shown);
    m_settings.setValue(shown ? QStringLiteral("YES") : QStringLiteral("NO"), LibraryWindowSettings::Key::toolbarShown);
}

void AccountingLibraryWindowController::runToolbarCustomizationPalette() {
    if (!m_toolbar)
        return;
    const LibraryToolbar description;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(CustomizeToolbarSheetName);
    sheet->setWindowTitle(tr("Customize Toolbar"));
    auto* layout = new QVBoxLayout(sheet);
    auto* caption = new QLabel(tr("Tick the items the toolbar shows; drag them into the order you want."), sheet);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("toolbarItems"));
    list->setDragDropMode(QAbstractItemView::InternalMove);
    layout->addWidget(list);
    // Captures the description by value because the copy of this lambda held by the defaults
    // button runs after this method has returned.
    auto fill = [list, description](const QStringList& shown) {
        list->clear();
        // Shown items come first in their order, then the remaining allowed ones: with B, D shown
        // and A, B, C, D allowed, the rows are B, D, A, C and the first two are ticked.
        QStringList order = shown;
        for (const QString& identifier : description.allowedIdentifiers())
            if (!order.contains(identifier))
                order << identifier;
        for (const QString& identifier : order) {
            const std::optional<LibraryToolbar::Item> item = description.item(identifier);
            // The palette label is preferred, then the toolbar label, then the standard name.
            QString title = item ? (item->paletteLabel.isEmpty() ? item->label : item->paletteLabel) : QString();
            if (title.isEmpty())
                title = standardItemName(identifier);
            auto* row = new QListWidgetItem(title, list);
            row->setData(IdentifierRole, identifier);
            // Rows lack the drop flag, so a dragged row lands between others instead of on top of
            // one.
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            row->setCheckState(shown.contains(identifier) ? Qt::Checked : Qt::Unchecked);
        }
    };
    fill(toolbarIdentifiers());
    auto* buttons = new QDialogButtonBox(sheet);
    // The reset role neither accepts nor rejects, so the sheet stays open with its rows rewritten,
    // and nothing is stored until Done.
    QPushButton* defaults = buttons->addButton(tr("Use Default Set"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("useDefaultSet"));
    QPushButton* done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connectGuarded(
        defaults, &QPushButton::clicked, sheet, [fill, description] { fill(description.defaultIdentifiers()); },
        "Customize Toolbar defaults");
    // The codes 1 and 0 equal QDialog's Accepted and Rejected.
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet] { sheet->done(1); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, [sheet] { sheet->done(0); });
    layout->addWidget(buttons);
    sheet->resize(360, 420);
    SheetPresenter::current().beginSheet(sheet, window(), this, [this, sheet, list](SheetPresenter::Answer code) {
        if (code == SheetPresenter::Accepted) {
            QStringList chosen;
            // Reads the rows from top to bottom, so dragging sets the order: from B, D, A, C,
            // moving C to the top and ticking it gives C, B, D.
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->checkState() == Qt::Checked)
                    chosen << list->item(row)->data(IdentifierRole).toString();
            setToolbarIdentifiers(chosen);
        }
        // The list belongs to the sheet, so its rows are read before the sheet is given up.
        sheet->deleteLater();
    });
}

} // namespace wf

/*
 * Fills the window's toolbar from the identifiers kept in the settings and turns a click on an
 * item into an action for the responder chain. fillToolbar takes its list from toolbarIdentifiers
 * and its actions from newToolbarItem, which makes each described item once and keeps it in a hash
 * that validateToolbar also goes through. The customisation sheet ends in setToolbarIdentifiers,
 * which stores the list and fills the bar again. Separators and spacers stay outside the hash and
 * are made anew at each filling.
 */
#include "library/ui/LibraryToolbarController.h"

#include "library/LibraryToolbar.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/LibraryIcons.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/Responder.h"
#include "platform/desktop/SheetPresenter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace wf {

namespace {
// The row's title is translated text, so the identifier travels in the row's data and is read back
// from there on Done.
const int IdentifierRole = Qt::UserRole;

// The toolbar's search field: 160 points wide when made, resizable between 80 and 200.
class SearchField : public QLineEdit {
public:
    QSize sizeHint() const override { return {160, 22}; }
};

// The names the customisation sheet gives the standard items that the toolbar's description leaves undescribed.
QString standardItemName(const QString& identifier) {
    if (identifier == LibraryToolbar::FlexibleSpace)
        return LibraryToolbarController::tr("Flexible Space");
    if (identifier == LibraryToolbar::Space)
        return LibraryToolbarController::tr("Space");
    if (identifier == LibraryToolbar::Separator)
        return LibraryToolbarController::tr("Separator");
    return identifier;
}
} // namespace

LibraryToolbarController::LibraryToolbarController(Responder& chain, LibraryWindowSettings& settings,
                                                   std::function<bool()> searchAnswered)
    : m_chain(chain), m_settings(settings), m_searchAnswered(std::move(searchAnswered)) {}

// m_toolbar is set before fillToolbar and setUpToolbarMenus run, since both use it without a null
// check. The window owns the bar as its parent.
void LibraryToolbarController::makeToolbar(QMainWindow* window) {
    m_window = window;
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(QStringLiteral("AccountingLibraryWindowController"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    fillToolbar();
    m_window->addToolBar(m_toolbar);
    setUpToolbarMenus();
}

// Returns the item kept for the identifier, or makes and keeps it; null when the toolbar's
// description has none, which fillToolbar passes over. Because an item outlives a refilling, the
// search field keeps its text and pointers got from toolbarItem stay valid when the bar changes.
QAction* LibraryToolbarController::newToolbarItem(const QString& identifier) {
    if (QAction* made = m_toolbarItems.value(identifier))
        return made;
    const std::optional<LibraryToolbar::Item> description = LibraryToolbar().item(identifier);
    if (!description)
        return nullptr;
    if (identifier == QLatin1String("search")) {
        m_searchField = new SearchField;
        m_searchField->setObjectName(QStringLiteral("search"));
        m_searchField->setPlaceholderText(description->label);
        m_searchField->setToolTip(description->toolTip);
        m_searchField->setClearButtonEnabled(true);
        m_searchField->resize(160, 22);
        m_searchField->setMinimumSize(80, 22);
        m_searchField->setMaximumSize(200, 22);
        const QString action = description->action;
        QObject::connect(m_searchField, &QLineEdit::returnPressed, this, [this, action] {
            guarded(
                [&] {
                    ActionSender sender;
                    sender.representedObject = m_searchField->text();
                    // No target: the search goes along the chain to the pane.
                    if (!action.isEmpty())
                        m_chain.tryToPerform(action, sender);
                },
                "LibraryToolbarController::search");
        });
        // Emptied, by the clear button or by hand: the pane shows everything again.
        QObject::connect(m_searchField, &QLineEdit::textChanged, this, [this, action](const QString& text) {
            // Only the change to empty text is answered here; other text waits for Return. Typing
            // "rent" sends nothing, Return sends "rent", and clearing the field sends an empty
            // search if the pane in front answers one.
            if (!text.isEmpty() || action.isEmpty())
                return;
            guarded(
                [&] {
                    ActionSender sender;
                    sender.representedObject = QString();
                    if (m_searchAnswered())
                        m_chain.tryToPerform(action, sender);
                },
                "LibraryToolbarController::search");
        });
        // addWidget wraps the field in an action that owns it. That action comes off the bar again
        // at once and is kept, so that fillToolbar can place it in its turn with addAction, like
        // the other items.
        QAction* item = m_toolbar->addWidget(m_searchField);
        item->setObjectName(identifier);
        m_toolbar->removeAction(item);
        m_toolbarItems.insert(identifier, item);
        return item;
    }
    auto* item = new QAction(description->label, m_toolbar);
    item->setObjectName(identifier);
    item->setToolTip(description->toolTip.isEmpty() ? description->label : description->toolTip);
    item->setIcon(libraryIcon(description->image));
    item->setData(description->tag);
    const QString action = description->action;
    const bool toWindow = description->targetsWindow;
    // description is local, so the lambda holds copies of the action's name and the flag. An item
    // that targets the window uses performAction; the others use tryToPerform, as the search does.
    QObject::connect(item, &QAction::triggered, this, [this, action, toWindow, item] {
        guarded(
            [&] {
                const ActionSender sender = ActionSender::fromAction(item);
                if (toWindow)
                    m_chain.performAction(action, sender);
                else
                    m_chain.tryToPerform(action, sender);
            },
            "LibraryToolbarController::toolbarItem");
    });
    m_toolbarItems.insert(identifier, item);
    return item;
}

void LibraryToolbarController::validateToolbar() {
    for (auto it = m_toolbarItems.cbegin(); it != m_toolbarItems.cend(); ++it) {
        // The search item is judged by m_searchAnswered alone, not by the chain. Its action and
        // its field are both set, so that they agree.
        if (it.key() == QLatin1String("search")) {
            it.value()->setEnabled(m_searchAnswered());
            if (m_searchField)
                m_searchField->setEnabled(m_searchAnswered());
            continue;
        }
        const std::optional<LibraryToolbar::Item> description = LibraryToolbar().item(it.key());
        if (!description || description->action.isEmpty())
            continue;
        // An item that targets the window is asked of m_chain itself; for the others the chain
        // names the responder, which may be null. The tests run left to right, so a null target,
        // or one that does not respond to the action, is not asked to validate it.
        Responder* target = description->targetsWindow ? &m_chain : m_chain.targetForAction(description->action);
        it.value()->setEnabled(target && target->respondsToAction(description->action) &&
                               target->validateAction(description->action, ActionSender::fromAction(it.value())));
    }
}

QStringList LibraryToolbarController::toolbarIdentifiers() const {
    const LibraryToolbar description;
    const QStringList stored = m_settings.value(LibraryWindowSettings::Key::toolbarIdentifiers).toStringList();
    // No stored list and an empty one are treated alike: both give the defaults.
    if (stored.isEmpty())
        return description.defaultIdentifiers();
    // A list kept by another version shows only what may still be there.
    const QStringList allowed = description.allowedIdentifiers();
    // Keeps the stored order and drops unknown and repeated identifiers: with A, B and C allowed,
    // a stored C, X, A, C gives C, A. If nothing stored is allowed, the result is empty, not the
    // defaults.
    QStringList kept;
    for (const QString& identifier : stored)
        if (allowed.contains(identifier) && !kept.contains(identifier))
            kept << identifier;
    return kept;
}

// Stores first, since fillToolbar reads the list back through toolbarIdentifiers. The bar can
// therefore differ from the argument: repeated and disallowed identifiers are dropped, and an
// empty list brings the defaults back.
void LibraryToolbarController::setToolbarIdentifiers(const QStringList& identifiers) {
    m_settings.setValue(identifiers, LibraryWindowSettings::Key::toolbarIdentifiers);
    fillToolbar();
}

void LibraryToolbarController::fillToolbar() {
    // actions() returns a list of its own, so taking items off does not disturb the loop.
    // removeAction does not delete an action, so the pointers in m_toolbarItems stay valid.
    for (QAction* item : m_toolbar->actions())
        m_toolbar->removeAction(item);
    // A spacer's action owns its widget, so the widget goes with it. Clearing the list afterwards
    // keeps the next filling from deleting the same actions twice.
    qDeleteAll(m_toolbarFillers);
    m_toolbarFillers.clear();
    for (const QString& identifier : toolbarIdentifiers()) {
        if (identifier == LibraryToolbar::Separator) {
            m_toolbarFillers << m_toolbar->addSeparator();
        } else if (identifier == LibraryToolbar::Space || identifier == LibraryToolbar::FlexibleSpace) {
            auto* spacer = new QWidget(m_toolbar);
            if (identifier == LibraryToolbar::FlexibleSpace)
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else
                spacer->setFixedWidth(16);
            m_toolbarFillers << m_toolbar->addWidget(spacer);
        } else if (QAction* item = newToolbarItem(identifier)) {
            m_toolbar->addAction(item);
        }
    }
    validateToolbar();
}

void LibraryToolbarController::setUpToolbarMenus() {
    // The title names the toolbar wherever the desktop lists it.
    m_toolbar->setWindowTitle(tr("Toolbar"));
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(
        m_toolbar, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) {
            QMenu menu(m_toolbar);
            menu.addAction(tr("Hide Toolbar"), this,
                           [this] { guarded([this] { toggleToolbarShown(); }, "Hide Toolbar"); });
            menu.addAction(tr("Customize Toolbar..."), this,
                           [this] { guarded([this] { runToolbarCustomizationPalette(); }, "Customize Toolbar"); });
            menu.exec(m_toolbar->mapToGlobal(at));
        },
        "LibraryToolbarController::toolbarMenu");
    if (!m_settings.toolbarShown())
        m_toolbar->hide();
}

void LibraryToolbarController::registerActions(Responder& window) {
    window.registerAction(
        cmd::ToggleToolbarShown, [this](const ActionSender&) { toggleToolbarShown(); },
        [this](const ActionSender& sender) {
            // The validator also sets the command's check mark. isHidden tells whether the bar
            // itself was hidden, so the mark is right even while the window is not on screen.
            sender.showChecked(m_toolbar && !m_toolbar->isHidden());
            return m_toolbar != nullptr;
        });
    window.registerAction(
        cmd::RunToolbarCustomizationPalette, [this](const ActionSender&) { runToolbarCustomizationPalette(); },
        [this](const ActionSender&) { return m_toolbar != nullptr; });
}

void LibraryToolbarController::toggleToolbarShown() {
    if (!m_toolbar)
        return;
    // The old hidden state is the new shown state: a hidden bar gives true here, is made visible
    // and stores YES.
    const bool shown = m_toolbar->isHidden();
    m_toolbar->setVisible(shown);
    m_settings.setValue(shown ? QStringLiteral("YES") : QStringLiteral("NO"), LibraryWindowSettings::Key::toolbarShown);
}

void LibraryToolbarController::runToolbarCustomizationPalette() {
    if (!m_toolbar)
        return;
    const LibraryToolbar description;
    auto* sheet = new QDialog(m_window);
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
    // Rebuilds the rows: the shown items first, in their order, then the other allowed ones,
    // unticked. With A, B and C allowed and C, A shown, the rows are C, A, B, with only B
    // unticked.
    auto fill = [list, description](const QStringList& shown) {
        list->clear();
        QStringList order = shown;
        for (const QString& identifier : description.allowedIdentifiers())
            if (!order.contains(identifier))
                order << identifier;
        for (const QString& identifier : order) {
            const std::optional<LibraryToolbar::Item> item = description.item(identifier);
            QString title = item ? (item->paletteLabel.isEmpty() ? item->label : item->paletteLabel) : QString();
            if (title.isEmpty())
                title = standardItemName(identifier);
            auto* row = new QListWidgetItem(title, list);
            row->setData(IdentifierRole, identifier);
            // Without ItemIsDropEnabled a dragged row can land only between rows, not on one,
            // where the drop would overwrite that row's data.
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            row->setCheckState(shown.contains(identifier) ? Qt::Checked : Qt::Unchecked);
        }
    };
    fill(toolbarIdentifiers());
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* defaults = buttons->addButton(tr("Use Default Set"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("useDefaultSet"));
    QPushButton* done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Only refills the rows; nothing is stored until Done, so Cancel still leaves the toolbar as
    // it was.
    connectGuarded(
        defaults, &QPushButton::clicked, sheet, [fill, description] { fill(description.defaultIdentifiers()); },
        "Customize Toolbar defaults");
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet] { sheet->done(1); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, [sheet] { sheet->done(0); });
    layout->addWidget(buttons);
    sheet->resize(360, 420);
    SheetPresenter::current().beginSheet(sheet, m_window, this, [this, sheet, list](SheetPresenter::Answer code) {
        if (code == SheetPresenter::Accepted) {
            QStringList chosen;
            // Rows are read from top to bottom, so their order after dragging becomes the
            // toolbar's order.
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->checkState() == Qt::Checked)
                    chosen << list->item(row)->data(IdentifierRole).toString();
            setToolbarIdentifiers(chosen);
        }
        sheet->deleteLater();
    });
}

} // namespace wf

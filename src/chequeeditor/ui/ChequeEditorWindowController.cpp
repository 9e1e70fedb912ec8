/*
 * Runs the window that edits a document's cheque templates: a canvas with rulers, a side panel,
 * and a sheet that lists, names, adds and deletes templates. The source object holds the template
 * being edited; setChequeTemplate replaces it, moves the key observers over and reloads the
 * canvas, then refreshes the title and the sheet's table. Page menu commands go to the canvas's
 * responder first, then to this controller and the responders linked after it. Undo, redo and
 * library changes arrive in templatesChanged, which swaps out a template that is no longer live.
 * The widgets exist only once makeWindow has run, so methods that can be reached earlier test for
 * them.
 */
#include "chequeeditor/ui/ChequeEditorWindowController.h"

#include "chequeeditor/ChequeFields.h"
#include "chequeeditor/ui/ChequeEditorView.h"
#include "chequeeditor/ui/RulerView.h"
#include "document/AccountingDocument.h"
#include "formeditor/FormEditor.h"
#include "formeditor/ui/ResourcePaletteView.h"
#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/MenuButton.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace wf {

namespace {

// The templates sheet's table, which says when a cell is being edited and when an edit has ended.
class TemplatesTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // QAbstractItemView keeps state() protected, so the controller can only learn it through this
    // subclass.
    bool isEditing() const { return state() == EditingState; }
    // Empty until openChequeTemplatesSheet sets it, so closeEditor tests it before calling.
    std::function<void()> editingEnded;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        // The base class goes first because it resets the state. If the hint makes it open the
        // next cell's editor, the state is editing again and the callback waits for that editor to
        // close.
        QTableWidget::closeEditor(editor, hint);
        if (editingEnded && state() != EditingState)
            guarded([&] { editingEnded(); }, "Cheque templates end of editing");
    }
};

// The keys observed on the edited template. observeTemplate picks its reaction from their
// spelling, so a key added here causes a full reload unless it begins with "background" or
// "cheque".
const QStringList& templateKeys() {
    static const QStringList keys = {"name",           "pageWidth",           "pageHeight",      "chequeHeight",
                                     "chequesPerPage", "backgroundImageData", "backgroundImage", "outlets"};
    return keys;
}

// The page menu's image: a gear-like wheel with a small arrow, drawn in code.
QIcon actionButtonIcon() {
    // The wheel takes the left 18 by 18 square, centred on (9, 9), and the arrow sits to its right
    // between x 19 and 26.
    QImage image(28, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 70, 70));
    const QPointF centre(9, 9);
    for (int i = 0; i < 8; ++i) {
        // Saving and restoring keeps each turn from adding to the last. A tooth spans 4 to 8 from
        // the centre and the disc drawn later has radius 5.5, so 2.5 of each tooth shows outside
        // it.
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 45);
        painter.drawRect(QRectF(-1.5, -8, 3, 4));
        painter.restore();
    }
    painter.drawEllipse(centre, 5.5, 5.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 2, 2);
    painter.setBrush(QColor(70, 70, 70));
    painter.drawPolygon(QPolygonF({QPointF(19, 7), QPointF(26, 7), QPointF(22.5, 11)}));
    // Painting ends before the conversion, so the pixmap is made from a finished image with no
    // painter active on it.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Its 44 by 28 size is the cell size makeWindow gives the palette; the two change together.
QImage textFieldPaletteImage() {
    QImage image(44, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::gray);
    painter.drawRect(2, 6, 39, 15);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QRect(2, 6, 39, 15), Qt::AlignCenter, QStringLiteral("Text"));
    return image;
}

// A template being deleted has left its library before it is marked deleted.
ChequeTemplate* liveTemplate(ChequeTemplate* t) {
    // Null gives null, and the tests stop at the first that fails. The pointer must still address
    // an object, since the tests read from it.
    return t && !t->isDeleted() && t->managedObjectContext() && t->library() ? t : nullptr;
}

} // namespace

// The document must not be null: it is used at once for signals, the undo manager and the context.
// No window exists yet, so the title handlers registered here test for one.
ChequeEditorWindowController::ChequeEditorWindowController(AccountingDocument* document) : m_document(document) {
    setDocument(document);
    // An editor of the document, as its main window is: Close closes it, Escape does not.
    setClosesOnEscape(false);
    setFrameAutosaveName(QStringLiteral("ChequeEditorWindowController"));
    QObject::connect(document, &Document::displayNameChanged, this, [this] {
        if (isWindowLoaded())
            window()->setWindowTitle(windowTitle());
    });
    m_source.setDocumentIdentifier(document->documentIdentifier());
    UndoManager* undo = document->undoManager();
    // The handler tests canUndo itself because perform hands commands to tryToPerform without
    // validating them. The validator also retitles the menu item, when the sender has one.
    registerAction(
        cmd::Undo,
        [undo](const ActionSender&) {
            if (undo->canUndo())
                undo->undo();
        },
        [undo](const ActionSender& s) {
            if (s.action)
                s.action->setText(undo->undoMenuItemTitle());
            return undo->canUndo();
        });
    registerAction(
        cmd::Redo,
        [undo](const ActionSender&) {
            if (undo->canRedo())
                undo->redo();
        },
        [undo](const ActionSender& s) {
            if (s.action)
                s.action->setText(undo->redoMenuItemTitle());
            return undo->canRedo();
        });
    registerAction(cmd::NewChequeTemplate, [this](const ActionSender&) { newChequeTemplate(); });
    registerAction(cmd::OpenChequeTemplatesSheet, [this](const ActionSender&) { openChequeTemplatesSheet(); });
    registerAction(
        cmd::RunPageLayout, [this](const ActionSender&) { runPageLayout(); },
        [this](const ActionSender&) { return chequeTemplate() != nullptr; });
    // An undo can take away the template on the canvas and a redo can do the same, so both run the
    // check for a live template.
    for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification})
        m_notifications.emplace_back(name, undo, [this](const Notification&) { templatesChanged(); });
    // The templates belong to this context, so the pointers to them are given up when it announces
    // its end.
    m_notifications.emplace_back(ObjectContext::WillGoAwayNotification, document->managedObjectContext(),
                                 [this](const Notification&) { dropDocument(); });
    // A save under another name renames the document: the title follows.
    connectGuarded(
        document, &Document::documentEditedChanged, this, [this] { updateTitle(); },
        "ChequeEditorWindowController title");
    if (AccountingLibrary* library = document->accountingLibrary())
        m_libraryObservations.push_back(library->addObserver(QStringLiteral("chequeTemplates"),
                                                             [this](const KeyValueChange&) { templatesChanged(); }));
}

ChequeEditorWindowController::~ChequeEditorWindowController() {
    // Observers go first, so that nothing changed during the teardown calls back into this
    // controller.
    m_templateObservations.clear();
    m_libraryObservations.clear();
    // The sheet's handlers capture this controller, so the sheet is deleted while the members they
    // use still exist.
    if (m_sheet)
        delete m_sheet.data();
    // The view points at m_source, a member of this controller, and must be detached before that
    // member is destroyed.
    if (m_view) {
        m_view->setSource(nullptr);
        m_view->reloadData();
    }
}

// Observers are removed before the source is emptied, and the canvas reloads with no template.
// With m_document null, arrangedTemplates returns an empty list and the templates sheet no longer
// opens.
void ChequeEditorWindowController::dropDocument() {
    m_templateObservations.clear();
    m_libraryObservations.clear();
    m_source.setChequeTemplate(nullptr);
    m_nameToType = nullptr;
    if (m_view)
        m_view->reloadData();
    m_document = nullptr;
}

// ---- The window ----

QWidget* ChequeEditorWindowController::makeWindow() {
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("ChequeEditorWindow"));
    window->resize(1000, 700);
    m_split = new QSplitter(Qt::Horizontal, window);
    m_split->setChildrenCollapsible(false);

    auto* canvas = new QWidget(m_split);
    auto* grid = new QGridLayout(canvas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* horizontal = new RulerView(Qt::Horizontal, canvas);
    auto* vertical = new RulerView(Qt::Vertical, canvas);
    auto* corner = new QWidget(canvas);
    // Fills the square where the two rulers meet, so that each ruler starts level with the scroll
    // area.
    corner->setFixedSize(RulerView::Thickness, RulerView::Thickness);
    auto* scroll = new QScrollArea(canvas);
    scroll->setAlignment(Qt::AlignCenter);
    // Made without a parent because QScrollArea::setWidget takes ownership of it.
    m_view = new ChequeEditorView;
    scroll->setWidget(m_view);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(horizontal, 0, 1);
    grid->addWidget(vertical, 1, 0);
    grid->addWidget(scroll, 1, 1);
    m_view->setRulers(horizontal, vertical);

    auto* panel = new QWidget(m_split);
    panel->setObjectName(QStringLiteral("ChequeEditorSidePanel"));
    auto* side = new QVBoxLayout(panel);
    auto* zoomRow = new QHBoxLayout;
    m_zoomSlider = new QSlider(Qt::Horizontal, panel);
    // The slider counts in percent, so 25 to 400 stands for zoom factors 0.25 to 4. Its handler is
    // connected later, in windowDidLoad, so setting 100 here calls nothing.
    m_zoomSlider->setRange(25, 400);
    m_zoomSlider->setValue(100);
    m_zoomCaption = new QLabel(panel);
    m_zoomCaption->setMinimumWidth(40);
    zoomRow->addWidget(new QLabel(tr("Zoom:"), panel));
    zoomRow->addWidget(m_zoomSlider, 1);
    zoomRow->addWidget(m_zoomCaption);
    side->addLayout(zoomRow);
    m_pageMenuButton = new MenuButton(panel);
    m_pageMenuButton->setObjectName(QStringLiteral("pageSetupMenuButton"));
    m_pageMenuButton->setButtonImage(actionButtonIcon());
    m_pageMenuButton->setToolTip(tr("Page and template commands"));
    m_pageMenu = new QMenu(m_pageMenuButton);
    buildPageMenu(m_pageMenu);
    m_pageMenuButton->setMenu(m_pageMenu);
    side->addWidget(m_pageMenuButton, 0, Qt::AlignLeft);
    side->addWidget(new QLabel(tr("Drag a field onto the cheque:"), panel));
    m_palette = new ResourcePaletteView(1, 1, {44, 28}, panel);
    m_palette->setCell(0, 0, {textFieldPaletteImage(), {}, 0, tr("Text field")});
    // The context holds what a new element needs: its type and its first properties.
    m_palette->setContext(QVariantMap{{FormEditingCommands::ElementTypeKey, qlonglong(FormElementType::TextField)},
                                      {FormEditingCommands::ElementPropertiesKey, QVariantMap{{"borderType", 0}}}},
                          0);
    side->addWidget(m_palette, 0, Qt::AlignLeft);
    side->addStretch(1);

    m_split->addWidget(canvas);
    m_split->addWidget(panel);
    // Index 0 is the canvas and takes the extra width when the window grows; the panel at index 1
    // keeps its own. At the initial 1000 points the sizes asked for are 740 and 260.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    m_split->setSizes({window->width() - 260, 260});
    window->setCentralWidget(m_split);
    // Runs last, so the decorator finds the central widget already in place.
    if (m_decorator)
        m_decorator(window);
    return window;
}

// May be called before or after the window loads; windowDidLoad links again once the canvas
// exists.
void ChequeEditorWindowController::setDocumentResponder(Responder* responder) {
    m_documentResponder = responder;
    linkResponders();
}

void ChequeEditorWindowController::linkResponders() {
    // With a canvas the chain runs from this controller to the canvas to the document's responder.
    // Without one the controller links straight to the document's responder.
    if (m_view) {
        m_view->responder().setNextResponder(m_documentResponder);
        setNextResponder(&m_view->responder());
    } else {
        setNextResponder(m_documentResponder);
    }
}

void ChequeEditorWindowController::windowDidLoad() {
    linkResponders();
    // The undo manager is set before the source and the reload, so the canvas has it by the time
    // it shows a template. It is null once the document has been dropped.
    m_view->setUndoManager(m_document ? m_document->undoManager() : nullptr);
    m_view->setSource(&m_source);
    m_view->reloadData();
    connectGuarded(
        m_zoomSlider, &QSlider::valueChanged, m_view,
        [this](int percent) {
            // Percent to factor: 150 on the slider gives 1.5.
            m_view->editor().setZoomFactor(percent / 100.0);
            // The rulers' scale is the canvas's: they redraw with it, not only when it scrolls.
            m_view->updateRulers();
            showZoom();
        },
        "ChequeEditorWindowController zoom");
    // splitterMoved comes from dragging the handle and not from setSizes, so the correction made
    // in applySplitLimits does not call itself again.
    connectGuarded(
        m_split, &QSplitter::splitterMoved, m_view, [this] { applySplitLimits(); },
        "ChequeEditorWindowController split");
    // The items are checked at each opening, since what they allow depends on the template and
    // canvas of that moment.
    connectGuarded(
        m_pageMenu, &QMenu::aboutToShow, m_view, [this] { validatePageMenu(); }, "ChequeEditorWindowController menu");
    // The canvas keeps the keyboard, so the menus reach its commands whenever the window is in front.
    window()->setFocusProxy(m_view);
    m_view->setFocus(Qt::OtherFocusReason);
    showZoom();
    updateTitle();
}

void ChequeEditorWindowController::showZoom() {
    // Read back from the editor and not from the slider, so the caption shows the zoom in force: a
    // factor of 1.25 reads 125%.
    m_zoomCaption->setText(QStringLiteral("%1%").arg(qRound(m_view->editor().zoomFactor() * 100)));
}

void ChequeEditorWindowController::applySplitLimits() {
    const QList<int> sizes = m_split->sizes();
    if (sizes.size() != 2)
        return;
    const double width = m_split->width();
    const double position = ChequeFields::constrainedSplitPosition(sizes[0], width, m_split->handleWidth());
    // Sizes are set only when the limit moves the handle by a whole pixel or more. In a width of
    // 1000 with a handle of 5, a position of 700 leaves 295 for the panel; the floor of 0 covers a
    // very narrow window.
    if (int(position) != sizes[0])
        m_split->setSizes({int(position), std::max(0, int(width - position - m_split->handleWidth()))});
}

void ChequeEditorWindowController::buildPageMenu(QMenu* menu) {
    auto add = [this, menu](const QString& title, const QString& action, int tag = 0) {
        QAction* item = menu->addAction(title);
        // The command name is kept on the item, where pageMenuItem and validatePageMenu look for
        // it.
        item->setProperty("chequeEditorAction", action);
        item->setData(tag);
        connectGuarded(
            item, &QAction::triggered, menu,
            [this, item, action] {
                // The tag is read from the item's data when it is triggered, the same value
                // validatePageMenu passes when it checks the item.
                ActionSender sender = ActionSender::fromAction(item);
                sender.tag = item->data().toInt();
                perform(action, sender);
            },
            "ChequeEditorWindowController page menu");
        return item;
    };
    add(tr("Cheque Templates..."), cmd::OpenChequeTemplatesSheet);
    add(tr("New Template"), cmd::NewChequeTemplate);
    add(tr("Page Setup..."), cmd::RunPageLayout);
    menu->addSeparator();
    // A heading: added without a command name, so validatePageMenu passes over it and it stays
    // disabled.
    menu->addAction(tr("Cheques per Page"))->setEnabled(false);
    // These items share one command and differ only in the tag, 1 to 4, which carries the number
    // of cheques.
    for (int n = 1; n <= ChequeEditorView::MaximumChequesPerPage; ++n)
        add(QStringLiteral("   %1").arg(n), cmd::SelectChequesPerPage, n)->setCheckable(true);
    menu->addSeparator();
    add(tr("New Text Field"), cmd::AddTextFieldOutlet);
    add(tr("Choose Background Image..."), cmd::ChooseBackgroundImage);
    add(tr("Clear Background Image"), cmd::ClearBackgroundImage);
    menu->addSeparator();
    menu->addAction(tr("Grid"))->setEnabled(false);
    add(QStringLiteral("   %1").arg(tr("Hide Grid")), cmd::ToggleGridShown);
    add(tr("   Snap to Grid"), cmd::ToggleSnapsToGrid)->setCheckable(true);
    add(QStringLiteral("   %1").arg(tr("Hide Rulers")), cmd::ToggleRulersShown);
    add(tr("   Grid Settings..."), cmd::ShowGridSettingsPanel);
}

// Returns the first item with that command, which for the cheques per page command is the item for
// 1. Gives null before the menu is built or when no item matches.
QAction* ChequeEditorWindowController::pageMenuItem(const QString& action) const {
    if (!m_pageMenu)
        return nullptr;
    for (QAction* item : m_pageMenu->actions())
        if (item->property("chequeEditorAction").toString() == action)
            return item;
    return nullptr;
}

bool ChequeEditorWindowController::perform(const QString& action, const ActionSender& sender) {
    // The canvas first, then this window's own commands and the document's.
    if (m_view && m_view->responder().respondsToAction(action)) {
        // A command the canvas knows but refuses still counts as handled, so it is not passed on
        // to another responder.
        if (m_view->responder().validateAction(action, sender))
            m_view->responder().performAction(action, sender);
        return true;
    }
    return tryToPerform(action, sender);
}

void ChequeEditorWindowController::validatePageMenu() {
    for (QAction* item : m_pageMenu->actions()) {
        const QString action = item->property("chequeEditorAction").toString();
        if (action.isEmpty())
            continue;
        ActionSender sender = ActionSender::fromAction(item);
        sender.tag = item->data().toInt();
        // The target is sought in the same order as in perform, so an item is enabled by the
        // responder that would run it. An item with no target is disabled.
        Responder* target =
            m_view->responder().respondsToAction(action) ? &m_view->responder() : targetForAction(action);
        item->setEnabled(target && target->validateAction(action, sender));
    }
}

// ---- The template ----

void ChequeEditorWindowController::setChequeTemplate(ChequeTemplate* chequeTemplate) {
    // A template that is not live is stored as null. The source is set before observeTemplate,
    // which takes no argument and asks chequeTemplate() for the one to watch.
    m_source.setChequeTemplate(liveTemplate(chequeTemplate));
    observeTemplate();
    if (m_view)
        m_view->reloadData();
    updateTitle();
}

void ChequeEditorWindowController::observeTemplate() {
    // The former template's observers go even when there is no new one, so it can no longer redraw
    // the canvas.
    m_templateObservations.clear();
    ChequeTemplate* t = chequeTemplate();
    if (!t)
        return;
    for (const QString& key : templateKeys()) {
        // Each key does the least work that shows its change: the name only the title, the
        // background keys only the backgrounds, chequeHeight and chequesPerPage a repaint. The
        // page size and the outlets need a full reload. The key is captured by value because the
        // observer outlives the loop.
        m_templateObservations.push_back(t->addObserver(key, [this, key](const KeyValueChange&) {
            if (!m_view)
                return;
            if (key == QLatin1String("name"))
                updateTitle();
            else if (key.startsWith(QLatin1String("background")))
                m_view->editor().reloadPageBackgrounds();
            else if (key.startsWith(QLatin1String("cheque")))
                m_view->update();
            else
                m_view->reloadData();
        }));
    }
}

QString ChequeEditorWindowController::windowTitle() const {
    return ChequeFields::windowTitle(m_document ? m_document->displayName() : QString(), chequeTemplate());
}

void ChequeEditorWindowController::updateTitle() {
    if (isWindowLoaded())
        window()->setWindowTitle(windowTitle());
    // A change of name can also change the order of the rows, so the table is refreshed with the
    // title. The flag stops a refresh from starting while the table is being filled.
    if (m_table && !m_fillingTable)
        reloadTemplatesTable();
}

// Only a template that is set but no longer live is replaced. A canvas with no template keeps
// none, and just the title and table are refreshed.
void ChequeEditorWindowController::templatesChanged() {
    // A template undone away or deleted elsewhere leaves the canvas for the first one listed.
    if (!liveTemplate(m_source.chequeTemplate()) && m_source.chequeTemplate()) {
        const QList<ChequeTemplate*> templates = arrangedTemplates();
        setChequeTemplate(templates.isEmpty() ? nullptr : templates.first());
    } else {
        updateTitle();
    }
}

QList<ChequeTemplate*> ChequeEditorWindowController::arrangedTemplates() const {
    if (!m_document)
        return {};
    QList<ChequeTemplate*> templates;
    for (ChequeTemplate* t :
         m_document->accountingLibrary()->membersForKey<ChequeTemplate>(QStringLiteral("chequeTemplates")))
        if (liveTemplate(t))
            templates.append(t);
    // The sort is stable, so templates with equal names keep the order the library gave them and
    // rows do not swap between reloads.
    std::stable_sort(templates.begin(), templates.end(), [](const ChequeTemplate* a, const ChequeTemplate* b) {
        return a->name().localeAwareCompare(b->name()) < 0;
    });
    return templates;
}

// ---- Commands ----

void ChequeEditorWindowController::newChequeTemplate() {
    WF_ASSERT(m_document && "Unable to create cheques without a document.");
    ChequeTemplate* made = nullptr;
    {
        // The step lasts as long as this block, so the insertion is an undo step of its own,
        // closed before the canvas changes template.
        UndoManager::Step step(m_document->undoManager(), tr("New Cheque Template"), UndoManager::Step::Separate);
        made = ChequeTemplate::insertNew(m_document->accountingLibrary());
    }
    setChequeTemplate(made);
    // Remembered because the name may not be ready to edit yet. With no sheet open, it opens for
    // typing when the new sheet is activated; with one open, it is tried at once below.
    m_nameToType = made;
    if (!m_sheet) {
        openChequeTemplatesSheet();
        return;
    }
    reloadTemplatesTable();
    openNameToType();
}

void ChequeEditorWindowController::openNameToType() {
    // Only in the active sheet: an editor opened before the window manager has settled which window is active
    // closes again as focus moves between the windows (the first time the editor window itself appears).
    ChequeTemplate* t = liveTemplate(m_nameToType);
    // May be called again and again, and does nothing unless a live new template is waiting.
    // m_nameToType is left set, so a name closed by a change of focus opens again at the next
    // activation.
    if (!t || !m_sheet || !m_table || !m_sheet->isActiveWindow())
        return;
    // A closed editor is hidden until it is deleted.
    for (const QLineEdit* open : m_table->viewport()->findChildren<QLineEdit*>())
        if (!open->isHidden())
            return;
    // The table may not have been refilled since the list changed, so the row's item is checked
    // before it is used.
    const int row = arrangedTemplates().indexOf(t);
    if (row < 0 || !m_table->item(row, 0))
        return;
    m_table->selectRow(row);
    m_table->editItem(m_table->item(row, 0));
}

bool ChequeEditorWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The event is only noticed, not consumed: it goes on to the base class in either case.
    if (watched == m_sheet.data() && event->type() == QEvent::WindowActivate)
        guarded([&] { openNameToType(); }, "ChequeEditorWindowController name to type");
    return WindowController::eventFilter(watched, event);
}

void ChequeEditorWindowController::reloadTemplatesTable() {
    if (!m_table)
        return;
    // Rows moving under an open editor would leave it on another template.
    if (static_cast<TemplatesTable*>(m_table)->isEditing()) {
        // The reload is put off, not lost: editingEnded sees this flag when the editor closes and
        // calls this method again.
        m_reloadAfterEditing = true;
        return;
    }
    m_reloadAfterEditing = false;
    // Each row keeps its template's address: the selection follows its templates to the rows they sort to.
    const KeptSelection kept = OutlineViewAdditions::keptSelection(m_table);
    // Filling the rows sends the same signals as a user's edit or choice of row. The sheet's
    // handlers return while this flag is set, so filling neither renames a template nor drops the
    // name waiting to be typed.
    m_fillingTable = true;
    const QList<ChequeTemplate*> templates = arrangedTemplates();
    m_table->setRowCount(int(templates.size()));
    for (int row = 0; row < templates.size(); ++row) {
        auto* item = new QTableWidgetItem(templates[row]->displayName());
        // The row refers to its template by address and not by row number, so handlers still find
        // the right one while a re-sort is waiting.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(templates[row])));
        m_table->setItem(row, 0, item);
    }
    OutlineViewAdditions::restoreSelection(m_table, kept);
    m_fillingTable = false;
}

void ChequeEditorWindowController::openChequeTemplatesSheet() {
    // One sheet at a time, and none without a document.
    if (m_sheet || !m_document)
        return;
    QWidget* parent = window();
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(TemplatesSheetName);
    sheet->setWindowTitle(tr("Cheque Templates"));
    auto* layout = new QVBoxLayout(sheet);
    auto* table = new TemplatesTable(0, 1, sheet);
    table->editingEnded = [self = QPointer<ChequeEditorWindowController>(this)] {
        if (self && self->m_reloadAfterEditing)
            self->reloadTemplatesTable();
    };
    m_table = table;
    m_table->setObjectName(QStringLiteral("templatesTableView"));
    m_table->setHorizontalHeaderLabels({tr("Name")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& title, const QString& name, std::function<void()> run) {
        auto* b = new QPushButton(title, sheet);
        b->setObjectName(name);
        // QDialog makes push buttons auto-default, so Return pressed to finish a name could
        // otherwise press one of them.
        b->setAutoDefault(false);
        connectGuarded(
            b, &QPushButton::clicked, sheet, [run = std::move(run)] { run(); }, "Cheque templates sheet");
        buttons->addWidget(b);
    };
    button(tr("New"), QStringLiteral("newButton"), [this] { newChequeTemplate(); });
    // The code given to done reaches sheetEnded, where it tells Edit from Close, which passes 0.
    button(tr("Edit"), QStringLiteral("editButton"), [sheet] { sheet->done(EditTemplateCode); });
    button(tr("Duplicate"), QStringLiteral("duplicateButton"), [this] { duplicateTemplate(); });
    button(tr("Delete"), QStringLiteral("deleteButton"), [this] { deleteTemplate(); });
    buttons->addStretch(1);
    button(tr("Close"), QStringLiteral("closeButton"), [sheet] { sheet->done(0); });
    layout->addLayout(buttons);
    sheet->resize(360, 300);
    m_sheet = sheet;
    // m_sheet is set before the filter is installed, because eventFilter compares the watched
    // object with it.
    sheet->installEventFilter(this);
    reloadTemplatesTable();
    // A new template's name stays open for typing until the user leaves it: a key that ends the edit, another
    // row, or a name committed.
    connectGuarded(
        m_table->itemDelegate(), &QAbstractItemDelegate::closeEditor, sheet,
        [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // Losing the focus closes an editor with NoHint, so the name stays waiting and can
            // reopen. Return, Escape and Tab give other hints and end the wait.
            if (hint != QAbstractItemDelegate::NoHint)
                m_nameToType = nullptr;
        },
        "Cheque templates end of name");
    connectGuarded(
        m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, sheet,
        [this](const QModelIndex& current) {
            if (m_fillingTable)
                return;
            const QList<ChequeTemplate*> templates = arrangedTemplates();
            // Moving to the new template's own row, as openNameToType does, keeps the name
            // waiting; another row or none gives it up.
            if (m_nameToType && (current.row() < 0 || templates.value(current.row()) != m_nameToType))
                m_nameToType = nullptr;
        },
        "Cheque templates row");
    connectGuarded(
        m_table, &QTableWidget::itemChanged, sheet,
        [this](QTableWidgetItem* item) {
            if (m_fillingTable)
                return;
            auto* t = liveTemplate(static_cast<ChequeTemplate*>(item->data(Qt::UserRole).value<void*>()));
            // Text equal to the present name is ignored, so closing an editor without a change
            // adds no undo step.
            if (!t || arrangedTemplates().indexOf(t) < 0 || t->name() == item->text())
                return;
            if (t == m_nameToType)
                m_nameToType = nullptr;
            UndoManager::Step step(t->undoManager(), tr("Template Name"), UndoManager::Step::Separate);
            t->setName(item->text());
            // The editor is still open when a typed name is committed, so this only marks the
            // table for reload. A template renamed from "Alpha" to "Zeta" in the first row stays
            // there until the editor closes, then moves to its sorted place.
            updateTitle();
        },
        "Cheque templates name");
    QPointer<ChequeEditorWindowController> self(this);
    // The sheet's end may be reported after this controller is gone, so the callback holds a
    // guarded pointer.
    SheetPresenter::current().beginSheet(sheet, parent, [self](int code) {
        if (self)
            self->sheetEnded(code);
    });
}

void ChequeEditorWindowController::sheetEnded(int code) {
    if (!m_sheet)
        return;
    // The selection is collected before the current item is cleared below, which can change the
    // selection and, by committing a name, the order of the rows.
    QList<ChequeTemplate*> selected;
    if (m_table) {
        for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
            if (QTableWidgetItem* item = m_table->item(index.row(), 0))
                if (auto* t = liveTemplate(static_cast<ChequeTemplate*>(item->data(Qt::UserRole).value<void*>())))
                    selected.append(t);
        // A name being typed is committed.
        m_table->setCurrentItem(nullptr);
    }
    QDialog* sheet = m_sheet;
    // The members are cleared before the sheet is hidden, so events sent while it closes find no
    // sheet or table, and a second call returns at the top.
    m_sheet = nullptr;
    m_table = nullptr;
    m_nameToType = nullptr;
    sheet->removeEventFilter(this);
    sheet->hide();
    // Deletion is deferred because the click handler of one of the sheet's own buttons may still
    // be running.
    sheet->deleteLater();
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    if (code == EditTemplateCode) {
        // With several rows selected the last one collected is edited; with none, the canvas is
        // left without a template.
        setChequeTemplate(selected.isEmpty() ? nullptr : selected.last());
        return;
    }
    updateTitle();
    // Leaving the sheet with no templates closes the editor window too. Ending it with Edit
    // returns above and does not come here.
    if (arrangedTemplates().isEmpty())
        close();
}

void ChequeEditorWindowController::editTemplate() {
    if (m_sheet)
        m_sheet->done(EditTemplateCode);
}

void ChequeEditorWindowController::duplicateTemplate() { QApplication::beep(); }

void ChequeEditorWindowController::deleteTemplate() {
    if (!m_table || !m_document)
        return;
    // The template the row shows, which is not the one at its number while the list waits to re-sort.
    ChequeTemplate* doomed = nullptr;
    // When several rows are selected, only the last live template found is deleted.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        if (QTableWidgetItem* item = m_table->item(index.row(), 0))
            if (auto* t = liveTemplate(static_cast<ChequeTemplate*>(item->data(Qt::UserRole).value<void*>())))
                doomed = t;
    if (!doomed)
        return;
    // Noted before the canvas lets the template go, because the comparison would fail afterwards.
    // The canvas and its observers leave the template before it is deleted, so neither is left
    // holding it.
    const bool edited = doomed == chequeTemplate();
    if (edited)
        setChequeTemplate(nullptr);
    {
        UndoManager::Step step(m_document->undoManager(), tr("Delete Cheque Template"), UndoManager::Step::Separate);
        m_document->managedObjectContext()->deleteObject(doomed);
    }
    // Listed again after the deletion, so the first one left is a template that still exists.
    const QList<ChequeTemplate*> left = arrangedTemplates();
    if (edited && !left.isEmpty())
        setChequeTemplate(left.first());
    // Needed when the deleted template was not the one on the canvas, as setChequeTemplate has not
    // run then.
    reloadTemplatesTable();
}

void ChequeEditorWindowController::runPageLayout() {
    ChequeTemplate* t = chequeTemplate();
    if (!t)
        return;
    // The panel shows the paper upright, turned as the template lies.
    const bool landscape = t->orientation() == ChequeTemplate::Landscape && t->pageWidth() != t->pageHeight();
    // A landscape page of 792 by 612 points is passed as 612 by 792 with the landscape flag, since
    // QPageLayout applies the turn itself. A square page has no direction to turn and is passed as
    // portrait.
    const QSizeF upright = landscape ? t->size().transposed() : t->size();
    const QPageLayout layout(QPageSize(upright, QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch),
                             landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    QPointer<ChequeEditorWindowController> self(this);
    SheetPresenter::current().beginPageLayout(layout, window(), [self, t](bool accepted, const QPageLayout& chosen) {
        // Another template may have come onto the canvas while the panel was open. The captured
        // pointer is compared before it is used, so the size goes only to the template the panel
        // was opened for.
        if (!accepted || !self || self->chequeTemplate() != t)
            return;
        // fullRect already includes the orientation: the 612 by 792 paper chosen as landscape
        // comes back as 792 by 612, ready to be the template's size.
        ChequeTemplateEditing::setPaperSize(t, chosen.fullRect(QPageLayout::Point).size());
        if (self->m_view)
            self->m_view->reloadData();
    });
}

} // namespace wf

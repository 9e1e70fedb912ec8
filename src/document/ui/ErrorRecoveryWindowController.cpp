/*
 * Shows one document's validation errors in a table and lets the user search again, repair what
 * can be repaired or save a report. The methods that start work build the window if needed, note
 * in m_run which kind of run it is, hand the work to the ErrorFinder and then call reload. The
 * finder's change handler calls reload too, so the widgets are refreshed from the finder's state
 * by one routine. When a run ends, the full progress bar stays until a deadline on the shared
 * clock, and a polling timer then swaps in the caption.
 */
#include "document/ui/ErrorRecoveryWindowController.h"

#include "document/AccountingDocument.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace wf {

// Everything wired here can fire before the window is built, so the handlers must cope without it:
// reload returns early and the title is set only on a loaded window.
ErrorRecoveryWindowController::ErrorRecoveryWindowController(AccountingDocument& document, QObject* parent)
    : WindowController(parent), m_document(document), m_finder(document) {
    setDocument(&document);
    setFrameAutosaveName(QStringLiteral("ErrorRecoveryWindow"));
    m_finder.setChangeHandler([this] { reload(); });
    QObject::connect(&document, &Document::displayNameChanged, this, [this] {
        if (isWindowLoaded())
            window()->setWindowTitle(windowTitle());
    });
    registerAction(cmd::FindValidationErrors, [this](const ActionSender&) { findValidationErrors(); });
    // The validator asks the same canRepair that reload uses for the Repair button, so command and
    // button agree.
    registerAction(
        cmd::RepairValidationErrors, [this](const ActionSender&) { repairValidationErrors(); },
        [this](const ActionSender&) { return m_finder.canRepair(); });
    registerAction(cmd::SubmitBugReport, [this](const ActionSender&) { submitBugReport(); });
    registerAction(cmd::ShowHelp, [](const ActionSender&) {
        HelpService::shared().openHelpTopic(tr("Fixing validation errors when saving"));
    });
    // Undo and Redo here are the document's: a repair is taken back from the window that made it.
    auto undoManager = [this] { return m_document.managedObjectContext()->undoManager(); };
    // The undo manager is looked up on each use and may be null. The validator also renames the
    // menu item, and the action tests canUndo again for itself, so running it with nothing to undo
    // does no harm.
    registerAction(
        cmd::Undo,
        [undoManager](const ActionSender&) {
            if (UndoManager* undo = undoManager(); undo && undo->canUndo())
                undo->undo();
        },
        [undoManager](const ActionSender& s) {
            UndoManager* undo = undoManager();
            if (undo && s.action)
                s.action->setText(undo->undoMenuItemTitle());
            return undo && undo->canUndo();
        });
    registerAction(
        cmd::Redo,
        [undoManager](const ActionSender&) {
            if (UndoManager* undo = undoManager(); undo && undo->canRedo())
                undo->redo();
        },
        [undoManager](const ActionSender& s) {
            UndoManager* undo = undoManager();
            if (undo && s.action)
                s.action->setText(undo->redoMenuItemTitle());
            return undo && undo->canRedo();
        });
}

// The handler captures this. m_finder is declared before the timer, the repair hold and the widget
// pointers, so it is destroyed after them; without the reset a late notification would run reload
// on members already gone.
ErrorRecoveryWindowController::~ErrorRecoveryWindowController() { m_finder.setChangeHandler({}); }

// Both values go in with one arg call, so a "%2" inside a display name is not replaced. A document
// shown as "Books" gives "Books — Errors".
QString ErrorRecoveryWindowController::windowTitle() const {
    return tr("%1 %2 Errors").arg(m_document.displayName(), QChar(0x2014));
}

// The widgets are children of the window, which owns them; the member pointers only borrow them
// and hold good while the window lives.
QWidget* ErrorRecoveryWindowController::makeWindow() {
    auto* window = new QWidget;
    window->setWindowTitle(windowTitle());
    window->resize(620, 380);
    auto* layout = new QVBoxLayout(window);
    m_list = new QTreeWidget(window);
    m_list->setObjectName(QStringLiteral("errorsTableView"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Problem"), tr("Repair")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_list->setColumnWidth(1, 200);
    m_list->headerItem()->setData(0, Qt::UserRole, QStringLiteral("warning"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setWordWrap(true);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    m_caption = new QLabel(window);
    m_caption->setObjectName(QStringLiteral("statusCaption"));
    m_progress = new QProgressBar(window);
    m_progress->setObjectName(QStringLiteral("progressIndicator"));
    // Matches reload, which writes the finder's progress as a whole number and 100 at the end of a
    // run.
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->hide();
    auto* search = new QPushButton(tr("Search Again"), window);
    auto* report = new QPushButton(tr("Save Report..."), window);
    m_repair = new QPushButton(tr("Repair"), window);
    m_repair->setObjectName(QStringLiteral("repairButton"));
    m_repair->setDefault(true);
    // The buttons call the methods directly and so skip the command validators; Repair is kept in
    // step by setEnabled in reload instead.
    connect(search, &QPushButton::clicked, this, [this] { guarded([this] { findValidationErrors(); }, "find"); });
    connect(report, &QPushButton::clicked, this, [this] { guarded([this] { submitBugReport(); }, "report"); });
    connect(m_repair, &QPushButton::clicked, this, [this] { guarded([this] { repairValidationErrors(); }, "repair"); });
    QPushButton* help =
        HelpService::makeHelpButton(QStringLiteral("showHelp"), tr("Fixing validation errors when saving"), window);
    connectGuarded(
        help, &QPushButton::clicked, this, [this] { performAction(cmd::ShowHelp, {}); }, "help button");
    row->addWidget(help);
    // Caption and bar have the same stretch and are shown in turn, so whichever is visible fills
    // the space between Help and the other buttons.
    row->addWidget(m_caption, 1);
    row->addWidget(m_progress, 1);
    row->addWidget(search);
    row->addWidget(report);
    row->addWidget(m_repair);
    layout->addLayout(row);
    return window;
}

// m_run is set before find so that a change reported from inside the call already knows its kind.
// If that report ends the run, its reload clears m_run, and the reload below does not start the
// caption delay a second time.
void ErrorRecoveryWindowController::findValidationErrors() {
    window();
    m_run = Run::Search;
    m_finder.find();
    reload();
}

void ErrorRecoveryWindowController::repairValidationErrors() {
    window();
    // With nothing to repair m_run keeps its value; otherwise reload would show a full bar for a
    // repair that never ran.
    if (m_finder.canRepair())
        m_run = Run::Repair;
    m_finder.repair();
    reload();
}

void ErrorRecoveryWindowController::reloadWithError(const Error& error) {
    window();
    // An error handed in from outside is no run, so it must not bring up the full bar and its
    // delay.
    m_run = Run::None;
    m_finder.reloadWithError(error);
    reload();
}

void ErrorRecoveryWindowController::showCaptionWhenDue() {
    // If a search ends when the clock reads 100.0, the deadline is 101.33 and earlier ticks return
    // here. A run started meanwhile clears the deadline in reload, and the ticks then do nothing
    // until that run ends and sets a new one.
    if (!m_captionAt || Clock::current().now() < *m_captionAt)
        return;
    m_captionAt.reset();
    m_captionTimer->stop();
    m_progress->hide();
    m_caption->show();
}

// May be called any number of times in any state: the repair hold is taken once per repair, and
// the end of a run is handled once.
void ErrorRecoveryWindowController::reload() {
    if (!isWindowLoaded())
        return;
    const bool working = m_finder.isSearching() || m_finder.isRepairing();
    // A repair holds the books: nobody edits them in another window until it ends.
    if (m_finder.isRepairing() && !m_repairHold)
        m_repairHold.emplace(window());
    else if (!m_finder.isRepairing())
        m_repairHold.reset();
    if (working) {
        m_captionAt.reset();
        m_progress->setValue(int(m_finder.progress()));
    } else if (m_run != Run::None) {
        // The full bar stays a moment after a run ends, then the caption takes its place.
        m_captionAt = Clock::current().now() + (m_run == Run::Search ? SearchCaptionDelay : RepairCaptionDelay);
        // Cleared at once, so later reloads do not push the deadline further away.
        m_run = Run::None;
        m_progress->setValue(100);
        // One timer is made at the end of the first run and reused. It only polls;
        // showCaptionWhenDue judges the deadline by Clock::current().
        if (!m_captionTimer) {
            m_captionTimer = new QTimer(this);
            m_captionTimer->setInterval(20);
            connect(m_captionTimer, &QTimer::timeout, this,
                    [this] { guarded([this] { showCaptionWhenDue(); }, "ErrorRecoveryWindowController caption"); });
        }
        m_captionTimer->start();
    }
    // Exactly one of bar and caption is visible. The caption's text is set even while hidden, so
    // it is right when the timer shows it.
    const bool barShown = working || m_captionAt.has_value();
    m_progress->setVisible(barShown);
    m_caption->setVisible(!barShown);
    m_caption->setText(m_finder.statusCaption());
    m_repair->setEnabled(m_finder.canRepair());
    const QIcon alert = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon repaired = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QList<ErrorFinder::Row>& rows = m_finder.rows();
    // Rows already shown are updated in place, so a long list keeps its scroll position.
    while (m_list->topLevelItemCount() > rows.size())
        delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
    // Rows and items are matched by index. With five items and three rows, the loop above has
    // deleted items 4 and 3, and rows 0 to 2 are compared here. takeTopLevelItem passes ownership
    // to the caller, hence the delete there.
    for (int i = 0; i < rows.size(); ++i) {
        const QString problem = m_finder.rowDescription(rows[i]);
        const QString repair = ErrorFinder::statusDescription(rows[i]);
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        // A new item is appended to the list, and since the rows are visited in order it lands at
        // index i. An existing item is skipped when status and both texts are unchanged.
        if (!item)
            item = new QTreeWidgetItem(m_list);
        else if (item->data(0, Qt::UserRole + 1).toInt() == rows[i].status && item->text(0) == problem &&
                 item->text(1) == repair)
            continue;
        item->setText(0, problem);
        item->setToolTip(0, problem);
        item->setText(1, repair);
        item->setToolTip(1, repair);
        // Kept for the comparison in the next reload. The icon depends on the status alone, so it
        // needs no check of its own.
        item->setData(0, Qt::UserRole + 1, rows[i].status);
        item->setIcon(0, rows[i].status == ErrorFinder::Repaired ? repaired : alert);
    }
}

void ErrorRecoveryWindowController::submitBugReport() {
    FilePanelRequest request;
    request.title = tr("Save Report");
    request.directory = QDir::homePath();
    request.fileName = ErrorFinder::proposedReportName(Clock::current().currentDateTime());
    // An empty path means the panel gave no file, and nothing is written or reported.
    const FilePanelAnswer answer = SheetPresenter::current().runSavePanel(request, window());
    if (answer.path.isEmpty())
        return;
    Error error;
    if (!m_finder.saveReport(answer.path, &error))
        SheetPresenter::current().beginAlert(
            {tr("The report could not be saved."), error.localizedDescription(), {}, Alert::Warning}, window(), {});
}

} // namespace wf

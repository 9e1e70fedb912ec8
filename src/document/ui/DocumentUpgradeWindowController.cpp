/*
 * Leads the user through copying an old book into a document's object context. Entering the
 * Upgrade page opens the migrator and starts a timer; each tick copies one slice, until the
 * migrator reports the end and the last page appears. The migrator must be opened, begun, sliced
 * and finished in that order, and it exists only from the start of the copy to its end or failure.
 * runModal shows the dialog and waits: finish() ends it accepted, while fail() records the error
 * first and then ends it rejected.
 */
#include "document/ui/DocumentUpgradeWindowController.h"

#include "foundation/CountdownFormatter.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"

#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace wf {

namespace {
// Short enough that the window repaints and its progress moves while the copy runs.
constexpr double SliceSeconds = 0.05;
} // namespace

DocumentUpgradeWindowController::DocumentUpgradeWindowController(const QString& documentURL, StoreKind storeKind,
                                                                 ObjectContext& context, QObject* parent)
    : PagedWindowController(parent), m_documentURL(documentURL), m_storeKind(storeKind), m_context(context) {
    // The pages are added in the order of the Page enum, since didLoadPage and dismiss compare
    // page numbers with it. A page put in between needs its value there too.
    auto* intro = new QWidget;
    auto* introLayout = new QVBoxLayout(intro);
    m_introduction = new QLabel(introductionFor(documentURL), intro);
    m_introduction->setObjectName(QStringLiteral("introductionText"));
    m_introduction->setTextFormat(Qt::PlainText);
    m_introduction->setWordWrap(true);
    introLayout->addWidget(m_introduction);
    introLayout->addStretch();
    addPage(tr("Upgrade Document"), intro);

    auto* upgrade = new QWidget;
    auto* upgradeLayout = new QVBoxLayout(upgrade);
    auto* caption = new QLabel(tr("Upgrading your document..."), upgrade);
    caption->setObjectName(QStringLiteral("upgradeProgressCaption"));
    m_progress = new QProgressBar(upgrade);
    m_progress->setObjectName(QStringLiteral("upgradeProgressBar"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_countdown = new QLabel(upgrade);
    m_countdown->setObjectName(QStringLiteral("upgradeCountdownCaption"));
    upgradeLayout->addWidget(caption);
    upgradeLayout->addWidget(m_progress);
    upgradeLayout->addWidget(m_countdown);
    upgradeLayout->addStretch();
    addPage(tr("Upgrading"), upgrade);

    auto* end = new QWidget;
    auto* endLayout = new QVBoxLayout(end);
    auto* done = new QLabel(tr("Your document has been upgraded. Click Done to open it."), end);
    done->setWordWrap(true);
    endLayout->addWidget(done);
    endLayout->addStretch();
    addPage(tr("Upgrade Complete"), end);

    m_slices = new QTimer(this);
    // A zero interval fires whenever the event loop has dealt with its waiting events, so painting
    // and input get their turn between slices. The timer stands still until performUpgrade starts
    // it.
    m_slices->setInterval(0);
    connect(m_slices, &QTimer::timeout, this, [this] { guarded([this] { copySlice(); }, "upgrade slice"); });
}

DocumentUpgradeWindowController::~DocumentUpgradeWindowController() = default;

QString DocumentUpgradeWindowController::introductionFor(const QString& documentURL) {
    // For "/Books/Home.2008.old" the texts are "Home.2008", as only the last suffix goes, and
    // "Books", the folder's name without its path. Both are filled in by one arg call, so a "%2"
    // within the document's name is left alone.
    const QFileInfo file(documentURL);
    return tr("The document \"%1\" was saved with a previous version of Wrenfold and must be upgraded to work with "
              "this release.\n\nA backup copy will be saved in the same folder as the original (\"%2\"), in case you "
              "wish to compare your upgraded data against the previous version.\n\nOlder versions of Wrenfold will "
              "not be able to open documents saved with this version.")
        .arg(file.completeBaseName(), file.absoluteDir().dirName());
}

QDialog* DocumentUpgradeWindowController::dialog() const {
    // The cast is needed because window() is not const; makeWindow gives it a QDialog, so the
    // qobject_cast holds.
    return qobject_cast<QDialog*>(const_cast<DocumentUpgradeWindowController*>(this)->window());
}

QWidget* DocumentUpgradeWindowController::makeWindow() {
    // The paged window inside a dialog, so the presenter can run it application-modal.
    QWidget* content = PagedWindowController::makeWindow();
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("DocumentUpgradeWindowController"));
    dialog->setWindowTitle(tr("Upgrade Document"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The Qt::Widget flag makes the content an embedded child instead of a window of its own.
    content->setParent(dialog, Qt::Widget);
    layout->addWidget(content);
    m_cancel = new QPushButton(tr("Cancel"), content);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // The last item of the base window's layout is taken to be its row of buttons, and Cancel goes
    // in front of them. If that item is not a box layout, Cancel is not placed in any layout.
    if (auto* box = content->layout())
        if (auto* buttons = qobject_cast<QBoxLayout*>(box->itemAt(box->count() - 1)->layout()))
            buttons->insertWidget(0, m_cancel);
    // Rejected with no failure recorded is what runModal's caller sees as a cancel.
    connect(m_cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    dialog->resize(520, 320);
    return dialog;
}

void DocumentUpgradeWindowController::windowDidLoad() {
    PagedWindowController::windowDidLoad();
    // The controller is its own delegate; this is how page changes reach didLoadPage and the
    // history question.
    setDelegate(this);
}

void DocumentUpgradeWindowController::didLoadPage(PagedWindowController&, int page) {
    if (page == Upgrade) {
        performUpgrade();
    } else if (page == End) {
        // The copy is made: the last page offers Done alone.
        setPreviousPageButtonShown(false);
        setNextPageButtonTitle(tr("Done"));
        nextPageButton()->setFocus();
    }
}

std::optional<bool> DocumentUpgradeWindowController::shouldAddPageToHistory(PagedWindowController&, int) {
    // The copy goes into the document's own context and runs once: no page leads back to it.
    return false;
}

void DocumentUpgradeWindowController::finish() {
    // Done: the modal run ends as completed.
    if (QDialog* d = dialog())
        d->done(QDialog::Accepted);
}

bool DocumentUpgradeWindowController::eventFilter(QObject* watched, QEvent* event) {
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    // The keypad flag is masked out, but Escape with Shift, Control or another modifier is not
    // taken as a dismissal.
    const bool escape =
        key && key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (watched != window() || !(escape || event->type() == QEvent::Close))
        return PagedWindowController::eventFilter(watched, event);
    bool handled = false;
    guarded([&] { handled = dismiss(); }, "upgrade dismiss");
    // Filtering the event out is not enough: a close event starts out accepted, and Qt would hide
    // the window unless it is ignored. On the first page dismiss answers false, so the dialog
    // handles the event itself and is rejected.
    if (handled && event->type() == QEvent::Close)
        event->ignore();
    return handled;
}

// Escape or the close box: before the copy they cancel; while it runs they do nothing, as Cancel is gone; once
// the copy is made they finish as Done does, so the upgraded book is never dropped without a word.
bool DocumentUpgradeWindowController::dismiss() {
    if (currentPage() == Upgrade)
        return true;
    if (currentPage() == End) {
        finish();
        return true;
    }
    return false;
}

void DocumentUpgradeWindowController::performUpgrade() {
    WF_ASSERT(!m_documentURL.isEmpty());
    // From here the user can neither cancel, go back nor go on; only the end of the copy or a
    // failure moves the assistant along.
    m_cancel->setEnabled(false);
    m_cancel->hide();
    setNextPageButtonEnabled(false);
    setPreviousPageButtonShown(false);
    m_migrator = std::make_unique<TessaroMigrator>();
    Error error;
    // The timer is not running yet, so a book that cannot be opened ends the assistant before
    // anything is copied.
    if (!m_migrator->open(m_documentURL, &error)) {
        fail(error);
        return;
    }
    // The callback may hold a bare this, because the controller owns the migrator and so outlives
    // it.
    m_migrator->begin(m_context, [this](const TessaroMigrator::Progress& p) { migratorDidUpdate(p); });
    m_slices->start();
}

void DocumentUpgradeWindowController::copySlice() {
    // Both the failed and the completed copy drop the migrator, and a tick without one has nothing
    // to do.
    if (!m_migrator)
        return;
    bool done = false;
    try {
        // At 0.05 seconds a slice, a copy that needs two seconds of work takes about 40 ticks.
        done = m_migrator->copySlice(SliceSeconds);
    } catch (const Exception& e) {
        // The timer stops before fail() destroys the migrator and ends the dialog. The exception's
        // reason becomes the error that runModal hands back.
        m_slices->stop();
        fail(Error::withDescription(ErrorDomain::Cocoa, 259, e.reason()));
        return;
    }
    if (!done)
        return;
    // Stopped before finish(), or the next tick would ask a finished migrator for another slice.
    m_slices->stop();
    Error error;
    if (!m_migrator->finish(&error)) {
        fail(error);
        return;
    }
    m_migrator.reset();
    // Set by hand, as the last report may have been cut down to less than the full 1000.
    m_progress->setValue(1000);
    m_countdown->setText(CountdownFormatter().stringForObjectValue(0.0));
    nextPage();
    // Enabled again only after the move to the last page, where the same button has become Done.
    setNextPageButtonEnabled(true);
}

void DocumentUpgradeWindowController::migratorDidUpdate(const TessaroMigrator::Progress& progress) {
    // The bar counts thousandths and the fraction is cut off: a progress of 0.4567 shows as 456.
    m_progress->setValue(int(progress.progress * 1000));
    // Without an estimate the caption is emptied, so that it is not mistaken for no time left.
    if (progress.timeLeft)
        m_countdown->setText(CountdownFormatter().stringForObjectValue(double(*progress.timeLeft)));
    else
        m_countdown->clear();
}

void DocumentUpgradeWindowController::fail(const Error& error) {
    // Stored before done(), which can end the wait in runModal, where it is read.
    m_failure = error;
    m_migrator.reset();
    if (QDialog* d = dialog())
        d->done(QDialog::Rejected);
}

bool DocumentUpgradeWindowController::runModal(Error* error) {
    // The answer comes after the sheet has returned, from the loop that waits for it.
    struct Answer {
        bool given = false;
        int result = QDialog::Rejected;
        QPointer<QEventLoop> loop;
    };
    // Shared with the callback, so it stays valid whichever of the two ends first. The loop is
    // held by a QPointer, which reads null once the local loop is gone.
    auto answer = std::make_shared<Answer>();
    SheetPresenter::current().beginSheet(dialog(), nullptr, [answer](int code) {
        answer->result = code;
        answer->given = true;
        if (answer->loop)
            answer->loop->quit();
    });
    // The presenter may answer before beginSheet returns. The quit would then have come too early,
    // and a loop started now would wait for good.
    if (!answer->given) {
        QEventLoop loop;
        answer->loop = &loop;
        loop.exec();
    }
    // Whatever ended the dialog, no slice may run once the caller has its answer.
    m_slices->stop();
    if (answer->result != QDialog::Accepted) {
        // After a cancel m_failure is still as constructed, so the caller can tell it from a
        // failed copy.
        setError(error, m_failure);
        return false;
    }
    return true;
}

} // namespace wf

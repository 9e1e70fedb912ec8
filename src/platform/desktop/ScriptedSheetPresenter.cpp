/*
 * Answers alerts, sheets and panels from a queue of prepared steps instead of opening dialogs. The
 * expect methods append steps, and the presenting methods draw on them through take(), which
 * removes the first step when it fits and otherwise reports the request and leaves the queue
 * alone. Steps must therefore be queued in the order the program will ask. Completions run before
 * the presenting call returns.
 */
#include "platform/desktop/ScriptedSheetPresenter.h"

#include "platform/core/ModalDepth.h"
#include "platform/desktop/WindowController.h"

#include <QDialog>
#include <QPrinter>

namespace wf {

namespace {
// Indexed by the value of Kind, so the names must stand in the enum's order: SavePanel is 2 and
// gives "save panel". A new kind needs its name at the same place.
const char* kindName(int kind) {
    static const char* const names[] = {"alert",      "sheet",       "save panel",
                                        "open panel", "print panel", "page layout panel"};
    return names[kind];
}
} // namespace

// The scope makes this presenter the current one and remembers the one before it, so nested
// presenters must be destroyed in reverse order.
ScriptedSheetPresenter::ScriptedSheetPresenter(Failure onUnexpected)
    : m_onUnexpected(std::move(onUnexpected)), m_scope(new ScopedSheetPresenter(*this)) {}

ScriptedSheetPresenter::~ScriptedSheetPresenter() {
    // Puts the previous presenter back first, so that a dialog begun by the report below no longer
    // comes here.
    delete m_scope;
    if (!m_steps.isEmpty() && m_onUnexpected)
        m_onUnexpected(QStringLiteral("%1 scripted step(s) never reached, the first a %2 \"%3\"")
                           .arg(m_steps.size())
                           .arg(QString::fromLatin1(kindName(int(m_steps.first().kind))), m_steps.first().match));
}

void ScriptedSheetPresenter::expectAlert(const QString& titleContains, int answer) {
    m_steps.append({Kind::Alert, titleContains, answer, {}, {}, {}});
}

void ScriptedSheetPresenter::expectAlert(const QString& titleContains, int answer, std::function<void()> whileOpen) {
    Step step{Kind::Alert, titleContains, answer, {}, {}, {}};
    step.whileOpen = std::move(whileOpen);
    m_steps.append(step);
}

void ScriptedSheetPresenter::expectSheet(const QString& objectName, SheetScript script) {
    m_steps.append({Kind::Sheet, objectName, 0, std::move(script), {}, {}});
}

void ScriptedSheetPresenter::expectSavePanel(const QString& path, const QString& selectedFilter) {
    m_steps.append({Kind::SavePanel, path, 0, {}, selectedFilter, {}});
}

void ScriptedSheetPresenter::expectOpenPanel(const QString& path) {
    m_steps.append({Kind::OpenPanel, path, 0, {}, {}, {}});
}

void ScriptedSheetPresenter::expectOpenPanelFiles(const QStringList& paths) {
    // The last file doubles as the single path, as in FilePanelAnswer: for a, b the match is b. An
    // empty list leaves it empty, which reads as a cancel.
    Step step{Kind::OpenPanel, paths.isEmpty() ? QString() : paths.constLast(), 0, {}, {}, {}};
    step.paths = paths;
    m_steps.append(step);
}

void ScriptedSheetPresenter::expectPrintPanel(const QString& pdfPath) {
    m_steps.append({Kind::PrintPanel, pdfPath, 0, {}, {}, {}});
}

void ScriptedSheetPresenter::expectPrintPanel(const QString& pdfPath, int firstPage, int lastPage) {
    Step step{Kind::PrintPanel, pdfPath, 0, {}, {}, {}};
    step.firstPage = firstPage;
    step.lastPage = lastPage;
    m_steps.append(step);
}

void ScriptedSheetPresenter::expectPrintPanel(const QString& pdfPath, std::function<void()> whileOpen) {
    Step step{Kind::PrintPanel, pdfPath, 0, {}, {}, {}};
    step.whileOpen = std::move(whileOpen);
    m_steps.append(step);
}

void ScriptedSheetPresenter::expectPageLayout(const QPageLayout& layout) {
    m_steps.append({Kind::PageLayout, {}, 0, {}, {}, layout});
}

// Alerts fit by part of the title ("Delete" fits "Delete account?"), sheets by the exact object
// name. For file and print panels the match holds the path to answer with, so only the kind is
// compared. On failure *step keeps its defaults, which callers rely on.
bool ScriptedSheetPresenter::take(Kind kind, const QString& subject, Step* step) {
    const bool matches =
        !m_steps.isEmpty() && m_steps.first().kind == kind &&
        (kind == Kind::SavePanel || kind == Kind::OpenPanel || kind == Kind::PrintPanel || kind == Kind::PageLayout ||
         (kind == Kind::Alert ? subject.contains(m_steps.first().match) : subject == m_steps.first().match));
    if (!matches) {
        if (m_onUnexpected)
            m_onUnexpected(
                QStringLiteral("unexpected %1 \"%2\"").arg(QString::fromLatin1(kindName(int(kind))), subject));
        return false;
    }
    *step = m_steps.takeFirst();
    return true;
}

int ScriptedSheetPresenter::answerAlert(const Alert& alert) {
    // Recorded before matching, so unexpected alerts are listed too.
    m_alerts.append(alert.title);
    m_alertMessages.append(alert.message);
    Step step;
    // An unexpected alert gets its last button: three buttons give FirstButton + 2. With no
    // buttons qMax keeps the answer at FirstButton.
    if (!take(Kind::Alert, alert.title, &step))
        return Alert::FirstButton + qMax(0, int(alert.buttons.size()) - 1);
    // The step has already left the queue, so an alert raised by this script is matched against
    // the next one.
    if (step.whileOpen)
        step.whileOpen();
    return step.answer;
}

void ScriptedSheetPresenter::presentAlert(const Alert& alert, QWidget* window, Completion completion) {
    ModalSession session(WindowController::documentOfWindow(window));
    const int answer = answerAlert(alert);
    if (completion)
        completion(Answer(answer));
}

void ScriptedSheetPresenter::presentSheet(QDialog* sheet, QWidget* window, Completion completion) {
    Step step;
    // Stays Rejected when the step does not fit or has no script.
    int result = QDialog::Rejected;
    {
        // The block ends the session before the completion runs, so the completion may present
        // something else without this sheet counting as open.
        ModalSession session(WindowController::documentOfWindow(window));
        if (take(Kind::Sheet, sheet->objectName(), &step) && step.script)
            result = step.script(sheet);
    }
    if (completion)
        completion(Answer(result));
}

int ScriptedSheetPresenter::runAlert(const Alert& alert) {
    ModalSession session;
    return answerAlert(alert);
}

FilePanelAnswer ScriptedSheetPresenter::runSavePanel(const FilePanelRequest& request, QWidget* window) {
    Step step;
    if (!take(Kind::SavePanel, request.title, &step))
        return {};
    return {step.match, step.selectedFilter};
}

FilePanelAnswer ScriptedSheetPresenter::runOpenPanel(const FilePanelRequest& request, QWidget* window) {
    Step step;
    if (!take(Kind::OpenPanel, request.title, &step))
        return {};
    // The step is already used up here, so the panel is cancelled and the queue moves on. A list
    // of one file passes.
    if (step.paths.size() > 1 && !request.multipleFiles) {
        if (m_onUnexpected)
            m_onUnexpected(
                QStringLiteral("open panel \"%1\" takes one file, not %2").arg(request.title).arg(step.paths.size()));
        return {};
    }
    // A step from expectOpenPanel has no paths, so the list is built from its single path. A
    // cancel leaves both empty.
    return {step.match, {}, step.paths.isEmpty() && !step.match.isEmpty() ? QStringList{step.match} : step.paths};
}

void ScriptedSheetPresenter::beginPrintPanel(QPrinter* printer, QWidget* window, std::function<void(bool)> completion) {
    Step step;
    bool accepted = false;
    {
        ModalSession session(WindowController::documentOfWindow(window));
        // An empty path uses up the step but leaves the printer untouched.
        if (take(Kind::PrintPanel, QStringLiteral("Print"), &step) && !step.match.isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(step.match);
            // Pages count from 1, so 0 leaves the printer's own range; 2 and 4 print pages 2 to 4.
            if (step.firstPage > 0) {
                printer->setPrintRange(QPrinter::PageRange);
                printer->setFromTo(step.firstPage, step.lastPage);
            }
            accepted = true;
        }
        // Runs after the printer is set up and while the session is still held. After a failed
        // take() the script is empty and nothing runs.
        if (step.whileOpen)
            step.whileOpen();
    }
    if (completion)
        completion(accepted);
}

void ScriptedSheetPresenter::beginPageLayout(const QPageLayout& layout, QWidget* window,
                                             std::function<void(bool, const QPageLayout&)> completion) {
    Step step;
    bool accepted = false;
    {
        ModalSession session(WindowController::documentOfWindow(window));
        // A default QPageLayout is invalid, so it works as the cancel answer, and the completion
        // then gets back the layout passed in.
        accepted = take(Kind::PageLayout, QStringLiteral("Page Setup"), &step) && step.layout.isValid();
    }
    if (completion)
        completion(accepted, accepted ? step.layout : layout);
}

} // namespace wf

#include "platform/desktop/SheetPresenter.h"

#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowController.h"
#include "platform/desktop/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace wf {

namespace {
SheetPresenter*& installed() {
    static SheetPresenter* presenter = nullptr;
    return presenter;
}

QMessageBox* makeMessageBox(const Alert& alert, QWidget* window, QList<QAbstractButton*>& buttons) {
    auto* box = new QMessageBox(window);
    box->setIcon(alert.style == Alert::Critical        ? QMessageBox::Critical
                 : alert.style == Alert::Informational ? QMessageBox::Information
                                                       : QMessageBox::Warning);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    box->setTextFormat(Qt::PlainText); // outside text never becomes markup
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : alert.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton* button = box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
        if (i == 0)
            box->setDefaultButton(button);
        // Escape answers the Cancel button, wherever it stands among the others.
        if (titles[i] == QObject::tr("Cancel"))
            box->setEscapeButton(button);
    }
    return box;
}

int answerOf(QMessageBox* box, const QList<QAbstractButton*>& buttons) {
    const int index = buttons.indexOf(box->clickedButton());
    return Alert::FirstButton + (index < 0 ? buttons.size() - 1 : index);
}

// A dialog's answer reaches its completion once the dialog has returned from the call that closed it, on the next
// turn of the event loop. A completion may print or ask again, running the event loop: inside the dialog's own
// signal that would delete the dialog (closed, it deletes itself) while Qt still reads it on the way out.
void afterDialogReturns(std::function<void()> deliver) {
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [deliver = std::move(deliver)] { guarded(deliver, "QtSheetPresenter::completion"); });
}

// Every panel opens whole on the screen, centred on the window it hangs on (or the one in front).
void placeOnOwner(QDialog* dialog, QWidget* window) {
    WindowPlacement::placeWhenShown(dialog, window ? window : MainWindowTracker::shared().keyWindow());
}
} // namespace

SheetPresenter& SheetPresenter::current() {
    static QtSheetPresenter qt;
    return installed() ? *installed() : qt;
}

SheetPresenter* SheetPresenter::install(SheetPresenter* presenter) {
    SheetPresenter* previous = installed();
    installed() = presenter;
    return previous;
}

namespace {
// The completion, dropped once its owner is gone.
SheetPresenter::Completion ownedBy(const QObject* owner, SheetPresenter::Completion completion) {
    if (!owner || !completion)
        return completion;
    return [owner = QPointer<const QObject>(owner), completion = std::move(completion)](SheetPresenter::Answer answer) {
        if (owner)
            completion(answer);
    };
}
} // namespace

void SheetPresenter::beginAlert(const Alert& alert, QWidget* window, Completion completion) {
    beginAlert(alert, window, window, std::move(completion));
}

void SheetPresenter::beginAlert(const Alert& alert, QWidget* window, const QObject* owner, Completion completion) {
    presentAlert(alert, window, ownedBy(owner, std::move(completion)));
}

void SheetPresenter::beginSheet(QDialog* sheet, QWidget* window, Completion completion) {
    beginSheet(sheet, window, window, std::move(completion));
}

void SheetPresenter::beginSheet(QDialog* sheet, QWidget* window, const QObject* owner, Completion completion) {
    presentSheet(sheet, window, ownedBy(owner, std::move(completion)));
}

void QtSheetPresenter::presentAlert(const Alert& alert, QWidget* window, Completion completion) {
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeMessageBox(alert, window, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    placeOnOwner(box, window);
    auto session = std::make_shared<ModalSession>(WindowController::documentOfWindow(window));
    connectGuarded(
        box, &QDialog::finished, box,
        [box, buttons, completion, session]() mutable {
            session.reset();
            const Answer answer = Answer(answerOf(box, buttons));
            if (completion)
                afterDialogReturns([completion, answer] { completion(answer); });
        },
        "QtSheetPresenter::alertFinished");
    box->open();
}

void QtSheetPresenter::presentSheet(QDialog* sheet, QWidget* window, Completion completion) {
    if (window && sheet->parentWidget() != window)
        sheet->setParent(window, sheet->windowFlags());
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    placeOnOwner(sheet, window);
    auto session = std::make_shared<ModalSession>(WindowController::documentOfWindow(window));
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connectGuarded(
        sheet, &QDialog::finished, sheet,
        [completion, session, connection](int result) mutable {
            QObject::disconnect(*connection);
            session.reset();
            if (completion)
                afterDialogReturns([completion, result] { completion(Answer(result)); });
        },
        "QtSheetPresenter::sheetFinished");
    sheet->open();
}

int QtSheetPresenter::runAlert(const Alert& alert) {
    QList<QAbstractButton*> buttons;
    std::unique_ptr<QMessageBox> box(makeMessageBox(alert, nullptr, buttons));
    placeOnOwner(box.get(), nullptr);
    ModalSession session;
    box->exec();
    return answerOf(box.get(), buttons);
}

namespace {
FilePanelAnswer runFileDialog(const FilePanelRequest& request, QWidget* window, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(window, request.title, request.directory);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                       : request.chooseFolders         ? QFileDialog::Directory
                       : request.multipleFiles         ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (!request.message.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, request.message);
    placeOnOwner(&dialog, window);
    // The panel hangs on the document's main window; the window the user was in gets the keyboard back, so that
    // after a Save from the cheque editor, Close and the shortcuts still go to the editor.
    const QPointer<QWidget> key = QApplication::activeWindow();
    int result = QDialog::Rejected;
    {
        ModalSession session(WindowController::documentOfWindow(window));
        result = dialog.exec();
    }
    if (key && key->isVisible() && key != QApplication::activeWindow())
        key->activateWindow();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().constLast(), dialog.selectedNameFilter(), dialog.selectedFiles()};
}
} // namespace

FilePanelAnswer QtSheetPresenter::runSavePanel(const FilePanelRequest& request, QWidget* window) {
    return runFileDialog(request, window, QFileDialog::AcceptSave);
}

FilePanelAnswer QtSheetPresenter::runOpenPanel(const FilePanelRequest& request, QWidget* window) {
    return runFileDialog(request, window, QFileDialog::AcceptOpen);
}

void QtSheetPresenter::beginPrintPanel(QPrinter* printer, QWidget* window, std::function<void(bool)> completion) {
    auto* dialog = new QPrintDialog(printer, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    placeOnOwner(dialog, window);
    auto session = std::make_shared<ModalSession>(WindowController::documentOfWindow(window));
    connectGuarded(
        dialog, &QDialog::finished, dialog,
        [completion, session](int result) mutable {
            session.reset();
            // The pages go out after the panel has returned: a long print runs the event loop, and the panel
            // deletes itself on close.
            if (completion)
                afterDialogReturns([completion, accepted = result == QDialog::Accepted] { completion(accepted); });
        },
        "QtSheetPresenter::printPanelFinished");
    dialog->open();
}

void QtSheetPresenter::beginPageLayout(const QPageLayout& layout, QWidget* window,
                                       std::function<void(bool, const QPageLayout&)> completion) {
    // The page setup dialog edits a printer; this one only carries the layout. Qt writes the user's choice into
    // the printer only inside exec(), so the panel runs there, modal on the window.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true);
    printer.setPageLayout(layout);
    QPointer<QPageSetupDialog> dialog = new QPageSetupDialog(&printer, window);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    placeOnOwner(dialog, window);
    int result = QDialog::Rejected;
    {
        ModalSession session(WindowController::documentOfWindow(window));
        result = dialog->exec();
    }
    // Gone with its window meanwhile: nothing was chosen.
    const bool accepted = dialog && result == QDialog::Accepted;
    delete dialog.data();
    if (completion)
        completion(accepted, accepted ? printer.pageLayout() : layout);
}

} // namespace wf

#pragma once

#include "platform/core/Alert.h"

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QObject;
class QPageLayout;
class QPrinter;
class QWidget;

namespace wf {

// What a save or open panel asks for.
struct FilePanelRequest {
    QString title;
    QString message;
    QString directory;
    QString fileName;
    QStringList nameFilters; // "Wrenfold Document (*.ledger)"
    QString selectedFilter;
    bool chooseFolders = false; // an open panel for a folder
    bool multipleFiles = false; // an open panel in which several files may be chosen
};

// What the user chose in a file panel; an empty path means cancelled.
struct FilePanelAnswer {
    QString path; // the last file chosen
    QString selectedFilter;
    QStringList paths; // every file chosen, in the panel's order
};

// Every sheet, alert and file panel goes through the current presenter, which holds a modal session while
// one is open. Tests install a ScriptedSheetPresenter. The completion may run before the call returns; a dialog's
// answer reaches it only once the dialog has returned, never inside the dialog's own signals.
class SheetPresenter {
public:
    // How a sheet or alert was answered: a sheet's Cancel or OK (or another code its dialog finished with), an
    // alert's button by its place.
    enum Answer : int {
        Cancelled = 0,
        Accepted = 1,
        FirstButton = Alert::FirstButton,
        SecondButton = Alert::SecondButton,
        ThirdButton = Alert::ThirdButton,
    };
    using Completion = std::function<void(Answer answer)>;

    virtual ~SheetPresenter() = default;
    static SheetPresenter& current();

    // A window-modal alert on the window (or application-modal without one). The completion runs only while its
    // owner lives, the window unless another is named: an answer that comes after the window or the controller
    // that asked is gone goes nowhere.
    void beginAlert(const Alert& alert, QWidget* window, Completion completion);
    void beginAlert(const Alert& alert, QWidget* window, const QObject* owner, Completion completion);
    // Opens the dialog window-modal on the window; the completion gets the dialog's result, under the same owner.
    void beginSheet(QDialog* sheet, QWidget* window, Completion completion);
    void beginSheet(QDialog* sheet, QWidget* window, const QObject* owner, Completion completion);
    // Application-modal alert; answers the button.
    virtual int runAlert(const Alert& alert) = 0;
    virtual FilePanelAnswer runSavePanel(const FilePanelRequest& request, QWidget* window) = 0;
    virtual FilePanelAnswer runOpenPanel(const FilePanelRequest& request, QWidget* window) = 0;
    // The print panel, window-modal, setting up the printer; the completion hears whether the user printed.
    virtual void beginPrintPanel(QPrinter* printer, QWidget* window, std::function<void(bool accepted)> completion) = 0;
    // The page layout panel, modal on the window, on a copy of the layout; on OK the completion gets the edited
    // one, on Cancel the one given.
    virtual void beginPageLayout(const QPageLayout& layout, QWidget* window,
                                 std::function<void(bool accepted, const QPageLayout& layout)> completion) = 0;

protected:
    virtual void presentAlert(const Alert& alert, QWidget* window, Completion completion) = 0;
    virtual void presentSheet(QDialog* sheet, QWidget* window, Completion completion) = 0;

private:
    friend class ScopedSheetPresenter;
    static SheetPresenter* install(SheetPresenter* presenter);
};

// Qt dialogs and message boxes.
class QtSheetPresenter : public SheetPresenter {
public:
    int runAlert(const Alert& alert) override;
    FilePanelAnswer runSavePanel(const FilePanelRequest& request, QWidget* window) override;
    FilePanelAnswer runOpenPanel(const FilePanelRequest& request, QWidget* window) override;
    void beginPrintPanel(QPrinter* printer, QWidget* window, std::function<void(bool accepted)> completion) override;
    void beginPageLayout(const QPageLayout& layout, QWidget* window,
                         std::function<void(bool accepted, const QPageLayout& layout)> completion) override;

protected:
    void presentAlert(const Alert& alert, QWidget* window, Completion completion) override;
    void presentSheet(QDialog* sheet, QWidget* window, Completion completion) override;
};

class ScopedSheetPresenter {
public:
    explicit ScopedSheetPresenter(SheetPresenter& presenter) : m_previous(SheetPresenter::install(&presenter)) {}
    ~ScopedSheetPresenter() { SheetPresenter::install(m_previous); }
    ScopedSheetPresenter(const ScopedSheetPresenter&) = delete;
    ScopedSheetPresenter& operator=(const ScopedSheetPresenter&) = delete;

private:
    SheetPresenter* m_previous;
};

} // namespace wf

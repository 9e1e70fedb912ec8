#pragma once

#include "platform/desktop/SheetPresenter.h"

#include <QList>
#include <QPageLayout>
#include <QStringList>
#include <functional>

namespace wf {

// A presenter for tests: each alert, sheet or panel must match the next scripted step, which answers it;
// anything else is reported to onUnexpected (a test makes that a failure) and answered with a cancel.
// Installs itself for its lifetime.
class ScriptedSheetPresenter : public SheetPresenter {
public:
    using Failure = std::function<void(const QString& message)>;
    using SheetScript = std::function<int(QDialog* sheet)>;

    explicit ScriptedSheetPresenter(Failure onUnexpected);
    ~ScriptedSheetPresenter() override;

    // An alert whose title contains the text, answered with the code.
    void expectAlert(const QString& titleContains, int answer);
    // The same, left open while the script runs (the user working in another window).
    void expectAlert(const QString& titleContains, int answer, std::function<void()> whileOpen);
    // A sheet whose object name is the name; the script may fill it in and answers its result code.
    void expectSheet(const QString& objectName, SheetScript script);
    // A file panel; an empty path cancels.
    void expectSavePanel(const QString& path, const QString& selectedFilter = {});
    void expectOpenPanel(const QString& path);
    // An open panel answered with several files; a panel that takes one file is reported as unexpected.
    void expectOpenPanelFiles(const QStringList& paths);
    // A print panel that prints to a PDF at the path; an empty path cancels.
    void expectPrintPanel(const QString& pdfPath);
    // A print panel that prints only the pages from first to last to a PDF at the path.
    void expectPrintPanel(const QString& pdfPath, int firstPage, int lastPage);
    // A print panel that stays open while the script runs (the user working in another window), then prints to a
    // PDF at the path.
    void expectPrintPanel(const QString& pdfPath, std::function<void()> whileOpen);
    // A page layout panel answered with OK and the layout; an invalid layout cancels.
    void expectPageLayout(const QPageLayout& layout);

    // Steps not yet reached.
    int pendingCount() const { return m_steps.size(); }
    // Titles of the alerts seen, in order.
    const QStringList& alertsShown() const { return m_alerts; }
    // Their messages, in the same order.
    const QStringList& alertMessagesShown() const { return m_alertMessages; }

    int runAlert(const Alert& alert) override;
    FilePanelAnswer runSavePanel(const FilePanelRequest& request, QWidget* window) override;
    FilePanelAnswer runOpenPanel(const FilePanelRequest& request, QWidget* window) override;
    void beginPrintPanel(QPrinter* printer, QWidget* window, std::function<void(bool accepted)> completion) override;
    void beginPageLayout(const QPageLayout& layout, QWidget* window,
                         std::function<void(bool accepted, const QPageLayout& layout)> completion) override;

protected:
    void presentAlert(const Alert& alert, QWidget* window, Completion completion) override;
    void presentSheet(QDialog* sheet, QWidget* window, Completion completion) override;

private:
    enum class Kind { Alert, Sheet, SavePanel, OpenPanel, PrintPanel, PageLayout };
    struct Step {
        Kind kind;
        QString match;
        int answer = 0;
        SheetScript script;
        QString selectedFilter;
        QPageLayout layout;
        QStringList paths;
        int firstPage = 0; // a print panel's page range; 0 for every page
        int lastPage = 0;
        std::function<void()> whileOpen;
    };
    bool take(Kind kind, const QString& subject, Step* step);
    int answerAlert(const Alert& alert);

    Failure m_onUnexpected;
    QList<Step> m_steps;
    QStringList m_alerts;
    QStringList m_alertMessages;
    ScopedSheetPresenter* m_scope;
};

} // namespace wf

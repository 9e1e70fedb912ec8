#pragma once

#include "document/ErrorFinder.h"
#include "platform/desktop/ModalInput.h"
#include "platform/desktop/WindowController.h"

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace wf {

class AccountingDocument;

// The error finder's window: the listed errors with their state (repaired, or why not), the count still to
// repair, Repair and the saved report. While a repair runs, the other windows refuse input, as under a modal
// progress. The finding and mending are ErrorFinder's.
class ErrorRecoveryWindowController : public WindowController {
    Q_OBJECT

public:
    explicit ErrorRecoveryWindowController(AccountingDocument& document, QObject* parent = nullptr);
    ~ErrorRecoveryWindowController() override;

    ErrorFinder& finder() { return m_finder; }

    void findValidationErrors();
    void repairValidationErrors();
    void reloadWithError(const Error& error);
    // The save panel, then the report written there.
    void submitBugReport();

    QTreeWidget* errorsTableView() const { return m_list; }
    QLabel* statusCaption() const { return m_caption; }
    QProgressBar* progressIndicator() const { return m_progress; }
    QPushButton* repairButton() const { return m_repair; }

    // How long the full progress bar stays after a search or a repair ends, before the caption returns.
    static constexpr double SearchCaptionDelay = 1.33;
    static constexpr double RepairCaptionDelay = 2.0;

protected:
    QWidget* makeWindow() override;

private:
    enum class Run { None, Search, Repair };
    // "Name — Errors", after the document's file.
    QString windowTitle() const;
    void reload();
    void showCaptionWhenDue();

    AccountingDocument& m_document;
    ErrorFinder m_finder;
    QTreeWidget* m_list = nullptr;
    QLabel* m_caption = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_repair = nullptr;
    std::optional<ModalInput> m_repairHold;
    // The run whose end the window has yet to show, and when the caption takes the bar's place (on the clock).
    Run m_run = Run::None;
    std::optional<double> m_captionAt;
    QTimer* m_captionTimer = nullptr;
};

} // namespace wf

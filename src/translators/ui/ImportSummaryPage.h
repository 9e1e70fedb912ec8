#pragma once

#include "translators/ui/ImportAssistantPage.h"

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace wf {

// The import's last page: what the read skipped and why, and the reconciliation of each statement's balance with
// the books, or the note that the file holds none.
class ImportSummaryPage : public ImportAssistantPage {
    Q_OBJECT
public:
    explicit ImportSummaryPage(ImportWindowController& assistant);

    void load() override;

    QStackedWidget* tabs() const { return m_summaryTabs; }
    QTableWidget* table() const { return m_summaryTable; }
    QLabel* notes() const { return m_notes; }

private:
    void refreshActualBalances();

    QLabel* m_notes = nullptr;
    QStackedWidget* m_summaryTabs = nullptr;
    QTableWidget* m_summaryTable = nullptr;
};

} // namespace wf

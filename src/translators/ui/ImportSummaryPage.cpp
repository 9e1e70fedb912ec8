/*
 * Shows the outcome of an import: the translator's notes and, where the file gave balances, a
 * table comparing them with the books. The constructor builds both views once, and load() fills
 * them and picks the one to show. The table is filled before that choice, because its row count
 * decides it.
 */
#include "translators/ui/ImportSummaryPage.h"

#include "model/AccountingLibrary.h"
#include "translators/ImportController.h"
#include "translators/ImportSummary.h"
#include "translators/Translator.h"
#include "translators/ui/ImportWindowController.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wf {

ImportSummaryPage::ImportSummaryPage(ImportWindowController& assistant)
    : ImportAssistantPage(assistant, ImportPage::Summary, tr("Summary")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("The import is finished."), page));
    m_notes = plainLabel(QString(), page);
    m_notes->setObjectName(QStringLiteral("importNotesTextField"));
    m_notes->setWordWrap(true);
    m_notes->hide();
    layout->addWidget(m_notes);
    // load() picks the view by index, which follows from the order of the addWidget() calls: 0 is
    // the note that there are no balances, 1 is the reconciliation table.
    m_summaryTabs = new QStackedWidget(page);
    m_summaryTabs->setObjectName(QStringLiteral("summaryPageTabView"));
    QLabel* noBalances = plainLabel(tr("The file holds no balances to reconcile."), m_summaryTabs);
    noBalances->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summaryTabs->addWidget(noBalances);
    auto* reconcile = new QWidget(m_summaryTabs);
    auto* reconcileLayout = new QVBoxLayout(reconcile);
    reconcileLayout->setContentsMargins(0, 0, 0, 0);
    reconcileLayout->addWidget(plainLabel(
        tr("The balance of each account in your books on the statement's date beside the balance the statement "
           "gives:"),
        reconcile));
    m_summaryTable = new QTableWidget(0, 4, reconcile);
    m_summaryTable->setObjectName(QStringLiteral("balanceSummaryTableView"));
    m_summaryTable->setHorizontalHeaderLabels(
        {tr("Account"), tr("Balance in Your Books"), tr("Statement Balance"), tr("Difference")});
    m_summaryTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_summaryTable->verticalHeader()->hide();
    m_summaryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reconcileLayout->addWidget(m_summaryTable, 1);
    m_summaryTabs->addWidget(reconcile);
    layout->addWidget(m_summaryTabs, 1);
}

void ImportSummaryPage::load() {
    // The import is over when this page loads, so the way back is taken away and the Next button
    // becomes the one that ends the assistant.
    m_assistant.setPreviousPageButtonShown(false);
    m_assistant.setNextPageButtonTitle(tr("Done"));
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    const QStringList notes = translator ? translator->importNotes() : QStringList();
    m_notes->setText(notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!notes.isEmpty());
    // Balances are reconciled only when the import clears the transactions it brings in. Otherwise
    // the table is left unfilled and the note is shown.
    if (m_assistant.importController()->clearsImportedTransactions()) {
        refreshActualBalances();
        // Three reconciled accounts give three rows and index 1; no rows give index 0.
        m_summaryTabs->setCurrentIndex(m_summaryTable->rowCount() > 0 ? 1 : 0);
    } else {
        m_summaryTabs->setCurrentIndex(0);
    }
}

void ImportSummaryPage::refreshActualBalances() {
    AccountingDocument* document = m_assistant.accountingDocument();
    // Without a document of the user's the home currency is null, and it is passed on as such.
    const Currency* home = document ? document->accountingLibrary()->homeCurrency() : nullptr;
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    AccountingDocument* importDocument = m_assistant.importDocument();
    // When the translator or the import document is missing the list stays empty, which leaves the
    // table without rows and makes load() show the note.
    const QList<ImportSummaryRow> rows =
        translator && importDocument
            ? ImportSummary::reconciliationRows(*translator, *m_assistant.importController(), *importDocument, home)
            : QList<ImportSummaryRow>();
    m_summaryTable->clearSelection();
    // Setting the row count first drops rows left from an earlier load and makes room for the new
    // ones; setItem() does not add rows by itself.
    m_summaryTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const ImportSummaryRow& r = rows[row];
        // The order of the texts must match the header labels set in the constructor, since the
        // column number serves as index into both.
        const QString texts[] = {r.accountName, ImportSummary::formattedAmount(r.actualBalance, r.currency),
                                 ImportSummary::formattedAmount(r.expectedBalance, r.currency),
                                 ImportSummary::formattedAmount(r.difference, r.currency)};
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            if (column > 0)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only a difference that is not zero turns red, so accounts that agree with their
            // statement stay plain.
            if (column == 3 && !r.difference.isZero())
                cell->setForeground(Qt::red);
            m_summaryTable->setItem(row, column, cell);
        }
    }
    m_summaryTable->resizeColumnsToContents();
    // The three amount columns keep the width of their contents and the account column takes up
    // the rest.
    m_summaryTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

} // namespace wf

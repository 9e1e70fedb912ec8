#pragma once

#include "document/AccountingDocument.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/NotificationCenter.h"
#include "translators/ExportAssistantFlow.h"
#include "uikit/ui/PagedWindowController.h"

#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTableWidget;
class QTreeWidget;

namespace wf {

class ExportAccountsPage;
class ExportColumnsPage;
class ExportDateRangePage;
class ExportEndPage;
class ExportFormatPage;
class ExportWritingPage;
class LedgerAccount;
class Translator;

// The export assistant: format and contents, delimited columns, accounts, date range, writing, end. Each page
// is an object of its own; this holds what they share (the writer, a fresh translator per format, and the
// contents) and their order, which is ExportAssistantFlow's. What is written is ExportSegments'.
class ExportWindowController : public PagedWindowController {
    Q_OBJECT

public:
    explicit ExportWindowController(AccountingDocument* document, QObject* parent = nullptr);
    ~ExportWindowController() override;

    AccountingDocument* accountingDocument() const { return m_document; }
    const std::shared_ptr<Translator>& translator() const { return m_translator; }
    const ExportContents& contents() const { return m_contents; }
    ExportContents& contents() { return m_contents; }

    // The controls, for tests and the layout.
    QComboBox* fileFormatPopUpButton() const;
    QRadioButton* fullExportButton() const;
    QRadioButton* customExportButton() const;
    QCheckBox* customExportBox(int box) const;
    QTableWidget* attributesTableView() const;
    // The column layouts: "Custom", the saved layouts of the exported relation, then Save, Rename and Delete.
    QComboBox* attributeSetsPopUpButton() const;
    const QString& attributeSet() const;
    bool attributeSetIsUserDefined() const;
    void chooseAttributeSet(const QString& name);
    void chooseCustomAttributeSet();
    void saveAttributeSet();
    void renameAttributeSet();
    void deleteCurrentAttributeSet();
    QCheckBox* usesTitleRowButton() const;
    QPlainTextEdit* sampleDelimitedTextView() const;
    QTreeWidget* accountSetsOutlineView() const;
    // The account sets: ("Custom",) "All Accounts", "No Accounts", the sets saved in the document, then Save,
    // Rename and Delete.
    QComboBox* accountSetsPopUpButton() const;
    const QString& accountSet() const;
    bool accountSetIsUserDefined() const;
    void selectAllAccounts();
    void selectNoAccounts();
    void chooseAccountSet(const QString& name);
    void chooseCustomAccountSet();
    void saveAccountSet();
    void renameAccountSet();
    void deleteCurrentAccountSet();
    QRadioButton* customDateRangeButton() const;
    QLineEdit* startDateTextField() const;
    QLineEdit* endDateTextField() const;
    QComboBox* dateRangesPopUpButton() const;
    QProgressBar* exportProgressIndicator() const;
    QLabel* exportProgressCaption() const;
    QLabel* exportCountdownCaption() const;
    QLabel* finishMessageTextField() const;

    // The accounts chosen on page 2; none means every account.
    std::optional<QList<LedgerAccount*>> selectedAccounts() const;
    ExportDateRange selectedDateRange() const;
    QVariantList selectedSegments() const;

    static inline const QString RecentDateRangesKey = QStringLiteral("ExportWindowController RecentDateRanges");
    static inline const QString MaxDateRangesKey = QStringLiteral("ExportWindowController MaxDateRanges");

    // What the pages share.
    ExportFlowState flowState() const;
    FourCharCode fileFormat() const;
    bool exportsDelimitedText() const;
    // The last relation the contents select: the one delimited text writes.
    QString lastRelation() const;
    // A fresh writer of the format, heard by the writing page; false for a format without a writer.
    bool makeTranslator(FourCharCode format);
    void chooseExportFile();
    ExportColumnsPage& columnsPage() const { return *m_columnsPage; }
    ExportAccountsPage& accountsPage() const { return *m_accountsPage; }
    ExportDateRangePage& dateRangePage() const { return *m_dateRangePage; }

protected:
    // "Name — Export Assistant", after the document's file.
    void synchronizeWindowTitle();
    void windowDidLoad() override;
    void didLoadPage(int page) override;

private:
    QPointer<AccountingDocument> m_document;
    std::shared_ptr<Translator> m_translator;
    ExportContents m_contents;
    NotificationObservation m_updateObservation;
    NotificationObservation m_finishObservation;

    ExportFormatPage* m_formatPage = nullptr;
    ExportColumnsPage* m_columnsPage = nullptr;
    ExportAccountsPage* m_accountsPage = nullptr;
    ExportDateRangePage* m_dateRangePage = nullptr;
    ExportWritingPage* m_writingPage = nullptr;
    ExportEndPage* m_endPage = nullptr;
};

} // namespace wf

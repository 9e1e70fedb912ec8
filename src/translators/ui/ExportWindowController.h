#pragma once

#include "document/AccountingDocument.h"
#include "platform/core/NotificationCenter.h"
#include "translators/ExportAssistantFlow.h"
#include "uikit/ui/PagedWindowController.h"

#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace wf {

class DateFormatsViewController;
class LedgerAccount;
class Translator;

// The export assistant: format and contents, delimited columns, accounts, date range, writing, end.
// Its rules are ExportAssistantFlow's and ExportSegments'; the writer is a fresh translator per format.
class ExportWindowController : public PagedWindowController, private PagedWindowControllerDelegate {
    Q_OBJECT

public:
    explicit ExportWindowController(AccountingDocument* document, QObject* parent = nullptr);
    ~ExportWindowController() override;

    AccountingDocument* accountingDocument() const { return m_document; }
    const std::shared_ptr<Translator>& translator() const { return m_translator; }
    const ExportContents& contents() const { return m_contents; }

    // The controls, for tests and the layout.
    QComboBox* fileFormatPopUpButton() const { return m_formatPopUp; }
    QRadioButton* fullExportButton() const { return m_fullButton; }
    QRadioButton* customExportButton() const { return m_customButton; }
    QCheckBox* customExportBox(int box) const { return m_boxes[box]; }
    QTableWidget* attributesTableView() const { return m_attributesTable; }
    // The column layouts: "Custom", the saved layouts of the exported relation, then Save, Rename and Delete.
    QComboBox* attributeSetsPopUpButton() const { return m_columnSetsPopUp; }
    const QString& attributeSet() const { return m_currentSet; }
    bool attributeSetIsUserDefined() const { return m_currentSetIsUserDefined; }
    void chooseAttributeSet(const QString& name);
    void chooseCustomAttributeSet();
    void saveAttributeSet();
    void renameAttributeSet();
    void deleteCurrentAttributeSet();
    QCheckBox* usesTitleRowButton() const { return m_titleRowButton; }
    QPlainTextEdit* sampleDelimitedTextView() const { return m_sampleView; }
    QTreeWidget* accountSetsOutlineView() const { return m_accountsOutline; }
    // The account sets: ("Custom",) "All Accounts", "No Accounts", the sets saved in the document, then Save,
    // Rename and Delete.
    QComboBox* accountSetsPopUpButton() const { return m_accountSetsPopUp; }
    const QString& accountSet() const { return m_accountSet; }
    bool accountSetIsUserDefined() const { return m_accountSetIsUserDefined; }
    void selectAllAccounts();
    void selectNoAccounts();
    void chooseAccountSet(const QString& name);
    void chooseCustomAccountSet();
    void saveAccountSet();
    void renameAccountSet();
    void deleteCurrentAccountSet();
    QRadioButton* customDateRangeButton() const { return m_customRangeButton; }
    QLineEdit* startDateTextField() const { return m_startField; }
    QLineEdit* endDateTextField() const { return m_endField; }
    QComboBox* dateRangesPopUpButton() const { return m_rangesPopUp; }
    QProgressBar* exportProgressIndicator() const { return m_progress; }
    QLabel* exportProgressCaption() const { return m_progressCaption; }
    QLabel* exportCountdownCaption() const { return m_countdownCaption; }
    QLabel* finishMessageTextField() const { return m_finishMessage; }

    // The accounts chosen on page 2; none means every account.
    std::optional<QList<LedgerAccount*>> selectedAccounts() const;
    ExportDateRange selectedDateRange() const;
    QVariantList selectedSegments() const;

    static inline const QString RecentDateRangesKey = QStringLiteral("ExportWindowController RecentDateRanges");
    static inline const QString MaxDateRangesKey = QStringLiteral("ExportWindowController MaxDateRanges");

protected:
    // The controller's own steps stay visible beside the delegate's of the same names.
    using PagedWindowController::didLoadPage;
    using PagedWindowController::nextPageAfterPage;
    using PagedWindowController::shouldAddPageToHistory;
    using PagedWindowController::shouldLoadPage;
    void windowDidLoad() override;

private:
    std::optional<int> nextPageAfterPage(PagedWindowController& controller, int page) override;
    std::optional<bool> shouldLoadPage(PagedWindowController& controller, int page) override;
    std::optional<bool> shouldAddPageToHistory(PagedWindowController& controller, int page) override;
    void didLoadPage(PagedWindowController& controller, int page) override;

    QWidget* makeFormatPage();
    QWidget* makeColumnsPage();
    QWidget* makeAccountsPage();
    QWidget* makeDateRangePage();
    QWidget* makeWritingPage();
    QWidget* makeEndPage();

    ExportFlowState flowState() const;
    bool exportsDelimitedText() const;
    void chooseFileFormat();
    void showContents();
    void chooseExportFile();
    void showAdvancedOptions();

    QString lastRelation() const;
    QStringList columnAttributes() const;
    void setColumnAttributes(const QStringList& attributes);
    void addAttribute();
    void removeAttribute();
    void refreshSampleOutput();
    void rebuildAttributeSetsMenu();
    void runAttributeSetNameSheet(bool renaming, const QString& typed = {});
    // The columns of a saved layout reach the document.
    void saveAttributeSetDefaults();
    bool segmentsWritable(const QVariantList& segments, QString* reason);

    void reloadAccountsOutline();
    void accountItemChanged(QTreeWidgetItem* item);
    QList<LedgerAccount*> documentAccounts() const;
    void rebuildAccountSetsMenu(bool withCustom);
    void runAccountSetNameSheet(bool renaming, const QString& typed = {});
    // The accounts of a saved set reach the document.
    void saveAccountSetDefaults();

    void toggleFocusOnDateRange();
    void reloadRecentDateRanges();
    bool selectedDateRangeIsValid();
    std::optional<QDate> dayInField(const QLineEdit* field) const;

    void handleTranslatorUpdate(const Notification& notification);
    void handleTranslatorFinish(const Notification& notification);

    QPointer<AccountingDocument> m_document;
    std::shared_ptr<Translator> m_translator;
    ExportContents m_contents;
    std::optional<QSet<LedgerAccount*>> m_selectedAccounts;
    NotificationObservation m_updateObservation;
    NotificationObservation m_finishObservation;
    std::unique_ptr<DateFormatsViewController> m_dateFormats;

    QComboBox* m_formatPopUp = nullptr;
    QRadioButton* m_fullButton = nullptr;
    QRadioButton* m_customButton = nullptr;
    QCheckBox* m_boxes[ExportContents::BoxCount] = {};
    QTableWidget* m_attributesTable = nullptr;
    QCheckBox* m_titleRowButton = nullptr;
    QPushButton* m_removeAttributeButton = nullptr;
    QComboBox* m_columnSetsPopUp = nullptr;
    QString m_currentSet;
    bool m_currentSetIsUserDefined = false;
    QPlainTextEdit* m_sampleView = nullptr;
    QTreeWidget* m_accountsOutline = nullptr;
    QComboBox* m_accountSetsPopUp = nullptr;
    QString m_accountSet;
    bool m_accountSetIsUserDefined = false;
    bool m_fillingOutline = false;
    QRadioButton* m_allDatesButton = nullptr;
    QRadioButton* m_customRangeButton = nullptr;
    QLineEdit* m_startField = nullptr;
    QLineEdit* m_endField = nullptr;
    QComboBox* m_rangesPopUp = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressCaption = nullptr;
    QLabel* m_countdownCaption = nullptr;
    QLabel* m_finishMessage = nullptr;
};

} // namespace wf

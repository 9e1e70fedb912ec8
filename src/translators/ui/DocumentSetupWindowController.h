#pragma once

#include "document/DocumentSetup.h"
#include "platform/core/Alert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/SheetPresenter.h"
#include "uikit/ui/PagedWindowController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QTreeWidget;

namespace wf {

class AccountingDocument;
class Currency;
class DateFormatsViewController;
class Translator;

// The setup assistant of a new document: welcome, home currency (with currencies of the user's own), standard
// accounts or accounts read from a QIF file, the read's progress, and the end. The rules are DocumentSetup's.
class DocumentSetupWindowController : public PagedWindowController, private PagedWindowControllerDelegate {
    Q_OBJECT

public:
    enum Page { Welcome = 0, Currencies = 1, Accounts = 2, Reading = 3, End = 4 };
    // The tags of the accounts choice: the page after the choice.
    enum AccountsChoice { QIFFiles = 3, StandardAccounts = 4 };
    // The add-currency sheet's fields, by tag.
    enum FieldTag { NameTag = 128, SymbolTag = 129, CodeTag = 130, RateTag = 131 };

    static inline const QString StandardAccountsPath = QStringLiteral(":/DocumentSetup.qif");

    explicit DocumentSetupWindowController(AccountingDocument* document, QObject* parent = nullptr);
    ~DocumentSetupWindowController() override;

    AccountingDocument* accountingDocument() const { return m_document; }
    const QList<Currency*>& currencies() const { return m_currencies; }
    const std::shared_ptr<Translator>& translator() const { return m_translator; }
    Currency* selectedCurrency() const;
    void selectCurrencyWithName(const QString& name);

    // The controls, for tests and the layout.
    QTreeWidget* currenciesTableView() const { return m_currencyList; }
    QCheckBox* allCurrenciesButton() const { return m_allButton; }
    QButtonGroup* setupAccountsMatrix() const { return m_accountsChoice; }
    QProgressBar* importProgressBar() const { return m_progress; }
    QLabel* importProgressCaption() const { return m_progressCaption; }
    QLabel* importCountdownCaption() const { return m_countdownCaption; }
    // On the last page: the records the file's read left out and why, hidden when there are none.
    QLabel* importNotesTextField() const { return m_importNotes; }
    DateFormatsViewController* dateFormatsController() const { return m_dateFormats.get(); }

    // The add-currency sheet's field of the tag.
    static QLineEdit* sheetField(QDialog* sheet, int tag);

protected:
    // The controller's own steps stay visible beside the delegate's of the same names.
    using PagedWindowController::didLoadPage;
    using PagedWindowController::nextPageAfterPage;
    using PagedWindowController::shouldLoadPage;
    void windowDidLoad() override;

private:
    std::optional<int> nextPageAfterPage(PagedWindowController& controller, int page) override;
    std::optional<bool> shouldLoadPage(PagedWindowController& controller, int page) override;
    void didLoadPage(PagedWindowController& controller, int page) override;

    QWidget* makeWelcomePage();
    QWidget* makeCurrenciesPage();
    QWidget* makeAccountsPage();
    QWidget* makeReadingPage();
    QWidget* makeEndPage();
    QDialog* makeAddCurrencySheet();

    void reloadCurrencies(const QString& selectName);
    void toggleAllCurrenciesShown();
    void addCurrency();
    void addCurrencySheetDidEnd(SheetPresenter::Answer returnCode);
    void showAlertsThen(QList<Alert> alerts, std::function<void()> then);

    void loadAccounts();
    void chooseQIFImportFile();
    void loadQIFFiles(const QStringList& paths, bool inBackground);
    void abortImportAndGoBack();
    void dropTranslator();
    void handleTranslatorDidUpdate(const Notification& notification);
    void handleTranslatorDidFinish(const Notification& notification);
    void readFailed(const QString& reason);

    QPointer<AccountingDocument> m_document;
    DocumentSetup m_setup;
    QList<Currency*> m_currencies;
    std::shared_ptr<Translator> m_translator;
    NotificationObservation m_updateObservation;
    NotificationObservation m_finishObservation;
    std::unique_ptr<DateFormatsViewController> m_dateFormats;

    QTreeWidget* m_currencyList = nullptr;
    QCheckBox* m_allButton = nullptr;
    QButtonGroup* m_accountsChoice = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressCaption = nullptr;
    QLabel* m_countdownCaption = nullptr;
    QLabel* m_importNotes = nullptr;
    QPointer<QDialog> m_addCurrencySheet;
    // The turn to the last page, two seconds of the clock after a finished read.
    QTimer* m_turnTimer = nullptr;
    double m_turnAt = 0;
};

} // namespace wf

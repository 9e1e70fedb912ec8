/*
 * Runs the import's first page, where a format is picked or the files already given are shown.
 * With a translator present, start() shows its files; otherwise the assistant is asked to make one
 * for the format in the pop-up. The page keeps neither the translator nor the import controller as
 * a member: it asks the assistant for them, since a new choice of format or the next page replaces
 * the translator. chooseImportFiles() hands the date format and the files to the translator before
 * it turns the page. The options sheet writes its values back only when it is accepted.
 */
#include "translators/ui/ImportFormatPage.h"

#include "foundation/CountText.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"
#include "translators/TranslatorFormat.h"
#include "translators/ui/DateFormatsViewController.h"
#include "translators/ui/ImportWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace wf {

namespace {

// A format without a case gets empty text. The constructor still adds a label for it, so the
// pop-up and the stack keep the same indexes.
QString formatInstructions(FourCharCode format) {
    switch (format) {
    case Translator::OFX:
        return ImportFormatPage::tr("Statements downloaded from a bank as OFX or QFX files. Each statement "
                                    "names its account, and its balance is compared with your books after the "
                                    "import.");
    case Translator::QIF:
        return ImportFormatPage::tr("QIF files hold accounts, categories and transactions. A file without an "
                                    "account header goes into the account you choose.");
    case Translator::CSV:
        return ImportFormatPage::tr("Text with one record a line and fields separated by commas. You say "
                                    "which field holds what on the next page.");
    case Translator::TXT:
        return ImportFormatPage::tr("Text with one record a line and fields separated by tabs. You say which "
                                    "field holds what on the next page.");
    default:
        return {};
    }
}

} // namespace

ImportFormatPage::ImportFormatPage(ImportWindowController& assistant)
    : ImportAssistantPage(assistant, ImportPage::Format, tr("Choose a format")) {
    m_dateFormats = std::make_unique<DateFormatsViewController>();
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the format of the file to import."), page));
    m_formatPopUp = new QComboBox(page);
    m_formatPopUp->setObjectName(QStringLiteral("fileFormatPopUpButton"));
    auto* form = new QFormLayout;
    form->addRow(tr("Format:"), m_formatPopUp);
    layout->addLayout(form);
    m_instructions = new QStackedWidget(page);
    m_instructions->setObjectName(QStringLiteral("fileFormatInstructionsView"));
    // Each format that reads, with its instructions at the same place.
    for (const TranslatorFormat& format : TranslatorFormat::all())
        if (format.reader) {
            // The code is stored as a uint because start() looks it up with findData(uint) and
            // chooseFileFormat() reads it back with toUInt().
            m_formatPopUp->addItem(format.title(), uint(format.code));
            m_instructions->addWidget(plainLabel(formatInstructions(format.code), m_instructions));
        }
    // The label for given files goes in after the loop, so it takes the last place in the stack
    // and shifts none of the formats' indexes.
    m_displayFile = plainLabel(QString(), m_instructions);
    m_displayFile->setObjectName(QStringLiteral("displayFile"));
    m_instructions->addWidget(m_displayFile);
    layout->addWidget(m_instructions);
    m_dateFormats->view()->setParent(page);
    layout->addWidget(m_dateFormats->view());
    m_newOnlyButton = new QCheckBox(tr("Import new transactions only"), page);
    m_newOnlyButton->setObjectName(QStringLiteral("importNewTransactionsButton"));
    layout->addWidget(m_newOnlyButton);
    layout->addStretch(1);
    auto* options = new QPushButton(tr("Options..."), page);
    options->setObjectName(QStringLiteral("showAdvancedOptions"));
    QPushButton* help =
        HelpService::makeHelpButton(QStringLiteral("showRelatedHelpTopics"), tr("Importing financial data"), page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(options);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { m_assistant.performAction(cmd::ShowRelatedHelpTopics, {}); });
    // The activated signal comes from the user's choice alone. When start() sets the index in
    // code, the translator that already holds the files is therefore not aborted and replaced.
    connect(m_formatPopUp, &QComboBox::activated, this, [this] { chooseFileFormat(); });
    // The clicked signal is not sent by setChecked(), so start() can show the controller's setting
    // without writing it back.
    connect(m_newOnlyButton, &QCheckBox::clicked, this, [this](bool on) {
        if (m_assistant.importController())
            m_assistant.importController()->setImportsNewTransactionsOnly(on);
    });
    connect(options, &QPushButton::clicked, this, [this] { showAdvancedOptions(); });
}

// Defined here, where DateFormatsViewController is a complete type, because the unique_ptr in the
// header cannot delete a type that is only declared.
ImportFormatPage::~ImportFormatPage() = default;

// Called once the window has loaded. An import controller must exist by then, as the last line
// reads the check box's state from it without a test.
void ImportFormatPage::start() {
    if (const std::shared_ptr<Translator>& translator = m_assistant.translator()) {
        // findData() gives -1 for a format that is not in the pop-up, and max(0, -1) = 0 then
        // selects the first entry.
        m_formatPopUp->setCurrentIndex(std::max(0, m_formatPopUp->findData(uint(translator->fileFormat()))));
        showImportFiles();
    } else {
        chooseFileFormat();
    }
    m_newOnlyButton->setChecked(m_assistant.importController()->importsNewTransactionsOnly());
}

void ImportFormatPage::chooseFileFormat() {
    const FourCharCode format = FourCharCode(m_formatPopUp->currentData().toUInt());
    // The present translator is told to abort before makeTranslator() is asked for another one, so
    // two are not at work for the same page.
    if (m_assistant.translator())
        m_assistant.translator()->abort();
    // Without a new translator there is no date format to load, so the instructions and the date
    // view stay as they were.
    if (!m_assistant.makeTranslator(format))
        return;
    // Works by position: the third entry of the pop-up has index 2 and shows the third label of
    // the stack.
    m_instructions->setCurrentIndex(m_formatPopUp->currentIndex());
    // OFX carries its own dates.
    m_dateFormats->view()->setVisible(format != Translator::OFX);
    m_dateFormats->loadDateFormat(m_assistant.translator()->dateFormat());
}

void ImportFormatPage::showImportFiles() {
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    // The files are already on the translator, and choosing another format would replace it
    // through chooseFileFormat() and lose them.
    m_formatPopUp->setEnabled(false);
    const QStringList files = translator->importFiles();
    m_displayFile->setText(files.size() == 1 ? tr("The file \"%1\" will be imported.").arg(files.first())
                                             : tr("%1 files have been selected for import.").arg(files.size()));
    m_instructions->setCurrentWidget(m_displayFile);
    m_dateFormats->view()->setVisible(translator->fileFormat() != Translator::OFX);
    m_dateFormats->loadDateFormat(translator->dateFormat());
}

void ImportFormatPage::chooseImportFiles() {
    // A copy of the shared pointer, not a reference: nextPage() makes another reader, and this one
    // has to last until the method has finished with it.
    const std::shared_ptr<Translator> translator = m_assistant.translator();
    if (!translator)
        return;
    FilePanelRequest request;
    request.title = tr("Import");
    request.message = tr("Select a file to import.");
    request.directory = translator->lastImportDirectory();
    request.multipleFiles = translator->allowsMultipleFiles();
    QStringList patterns;
    // Both spellings are listed for file systems that tell case apart: "csv" gives *.csv and
    // *.CSV. A type without letters gives the same pattern twice, which removeDuplicates() reduces
    // to one.
    for (const QString& type : translator->fileTypes())
        patterns << QStringLiteral("*.") + type.toLower() << QStringLiteral("*.") + type.toUpper();
    patterns.removeDuplicates();
    // Builds Qt's filter form, a title with the patterns in brackets, such as "Title (*.csv
    // *.CSV)". A translator that names no types leaves the panel without a filter.
    if (!patterns.isEmpty())
        request.nameFilters = {m_formatPopUp->currentText() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')')};
    const FilePanelAnswer answer = SheetPresenter::current().runOpenPanel(request, m_assistant.window());
    // An empty path means that no file was chosen. The page then stays, with no history to go back
    // to and no button for it.
    if (answer.path.isEmpty()) {
        m_assistant.clearPageHistory();
        m_assistant.setPreviousPageButtonShown(false);
        return;
    }
    // OFX is left out because its date view is hidden, so the value there is not a choice of the
    // user's.
    if (translator->fileFormat() != Translator::OFX)
        translator->setDateFormat(m_dateFormats->dateFormat());
    // A panel may answer with the single path alone, which is then made into a list of one.
    translator->setImportFiles(answer.paths.isEmpty() ? QStringList{answer.path} : answer.paths);
    m_assistant.nextPage();
    // The reader that Next made keeps the folder.
    m_assistant.translator()->setLastImportDirectory(QFileInfo(answer.path).absolutePath());
}

// Fills a sheet from the controller and the translator. Its controls change neither of them while
// it is open, so Cancel has nothing to undo.
void ImportFormatPage::showAdvancedOptions() {
    ImportController* importController = m_assistant.importController().get();
    if (!importController || !m_assistant.translator())
        return;
    auto* sheet = new QDialog(m_assistant.window());
    sheet->setObjectName(QStringLiteral("advancedOptionsWindow"));
    sheet->setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(sheet);
    auto* days = new QSlider(Qt::Horizontal, sheet);
    days->setObjectName(QStringLiteral("matchingDateRangeSlider"));
    // The slider holds its value within this range: a stored 120 days would show as 90, and OK
    // would then store 90.
    days->setRange(0, 90);
    days->setValue(int(importController->matchesNumberOfDaysBefore()));
    auto* daysCaption = plainLabel(QString(), sheet);
    auto showDays = [daysCaption](int value) {
        daysCaption->setText(countText(value, tr("Match transactions up to %1 day before or after the imported date."),
                                       tr("Match transactions up to %1 days before or after the imported date.")));
    };
    // The value was set before the signal is connected, so the caption has to be filled once by
    // hand.
    showDays(days->value());
    connect(days, &QSlider::valueChanged, sheet, showDays);
    layout->addWidget(daysCaption);
    layout->addWidget(days);
    auto* cleared = new QCheckBox(tr("Match cleared transactions"), sheet);
    cleared->setObjectName(QStringLiteral("matchesClearedButton"));
    cleared->setChecked(importController->matchesClearedTransactions());
    layout->addWidget(cleared);
    layout->addWidget(plainLabel(tr("When a matched transaction already has a value:"), sheet));
    auto* actions = new QButtonGroup(sheet);
    const std::pair<QString, FourCharCode> rules[] = {
        {tr("Replace it with the imported value"), ImportController::Create},
        {tr("Add the imported value to it"), ImportController::Merge},
        {tr("Keep it"), ImportController::Ignore}};
    for (const auto& [title, code] : rules) {
        auto* button = new QRadioButton(title, sheet);
        // The action's code serves as the button's id, so the answer can be turned back into an
        // action without a table. If the controller's action is none of the three, no button
        // starts out checked.
        actions->addButton(button, int(code));
        button->setChecked(importController->conflictingAttributeAction() == code);
        layout->addWidget(button);
    }
    auto* autocompletes = new QCheckBox(tr("Complete new transactions from earlier ones"), sheet);
    autocompletes->setObjectName(QStringLiteral("autocompletesButton"));
    autocompletes->setChecked(importController->autocompletesTransactions());
    auto* clears = new QCheckBox(tr("Mark imported transactions cleared"), sheet);
    clears->setObjectName(QStringLiteral("clearsTransactionsButton"));
    clears->setChecked(importController->clearsImportedTransactions());
    auto* localizes = new QCheckBox(tr("Read amounts in the system's currency format"), sheet);
    localizes->setObjectName(QStringLiteral("localizesCurrencyFormatButton"));
    localizes->setChecked(m_assistant.translator()->localizesCurrencyFormat());
    layout->addWidget(autocompletes);
    layout->addWidget(clears);
    layout->addWidget(localizes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    SheetPresenter::current().beginSheet(sheet, m_assistant.window(), this, [=, this](SheetPresenter::Answer code) {
        // The controller and the translator are asked for again, as either may have gone while the
        // sheet was open.
        if (code == SheetPresenter::Accepted && m_assistant.importController()) {
            ImportController& controller = *m_assistant.importController();
            // One slider sets both sides of the range: 10 means 10 days before and 10 days after.
            // Only the value before was read to fill it.
            controller.setMatchesNumberOfDaysBefore(uint32_t(days->value()));
            controller.setMatchesNumberOfDaysAfter(uint32_t(days->value()));
            controller.setMatchesClearedTransactions(cleared->isChecked());
            // An id of -1 means that no button is checked, and the controller's present action is
            // then kept.
            if (actions->checkedId() != -1)
                controller.setConflictingAttributeAction(FourCharCode(actions->checkedId()));
            controller.setAutocompletesTransactions(autocompletes->isChecked());
            controller.setClearsImportedTransactions(clears->isChecked());
            if (m_assistant.translator())
                m_assistant.translator()->setLocalizesCurrencyFormat(localizes->isChecked());
        }
        // Done for OK and Cancel alike, and last, because the controls read above are the sheet's
        // children and go with it.
        sheet->deleteLater();
    });
}

} // namespace wf

/*
 * Lets the user pick the file format and the contents, and asks where to save. The choices are
 * kept in the assistant's shared contents object, not in the widgets: a click changes that object
 * first, then showContents() copies its state back to the buttons and boxes. Picking a format also
 * replaces the shared translator, so the file path and date format are set on whichever translator
 * is current. The page turns only after the save panel has returned a path.
 */
#include "translators/ui/ExportFormatPage.h"

#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/QIFWriter.h"
#include "translators/Translator.h"
#include "translators/TranslatorFormat.h"
#include "translators/ui/DateFormatsViewController.h"
#include "translators/ui/ExportColumnsPage.h"
#include "translators/ui/ExportWindowController.h"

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
#include <QVBoxLayout>

namespace wf {

ExportFormatPage::ExportFormatPage(ExportWindowController& assistant)
    : ExportAssistantPage(assistant, ExportPage::Format, tr("Choose a format")) {
    m_dateFormats = std::make_unique<DateFormatsViewController>();
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the format of the file, and what it should hold."), page));
    m_formatPopUp = new QComboBox(page);
    m_formatPopUp->setObjectName(QStringLiteral("fileFormatPopUpButton"));
    // Formats that can't be written are left out. The code is stored as a uint in the item data,
    // where the assistant's fileFormat() reads it back.
    for (const TranslatorFormat& format : TranslatorFormat::all())
        if (format.writer)
            m_formatPopUp->addItem(format.title(), uint(format.code));
    auto* form = new QFormLayout;
    form->addRow(tr("Format:"), m_formatPopUp);
    layout->addLayout(form);
    m_fullButton = new QRadioButton(tr("Export the whole document"), page);
    m_customButton = new QRadioButton(tr("Export only:"), page);
    auto* typeGroup = new QButtonGroup(page);
    typeGroup->addButton(m_fullButton, 0);
    typeGroup->addButton(m_customButton, 1);
    layout->addWidget(m_fullButton);
    layout->addWidget(m_customButton);
    const QString titles[ExportContents::BoxCount] = {tr("Accounts"), tr("Currencies"), tr("Transactions")};
    auto* boxes = new QHBoxLayout;
    boxes->addSpacing(24);
    for (int box = 0; box < ExportContents::BoxCount; ++box) {
        m_boxes[box] = new QCheckBox(titles[box], page);
        boxes->addWidget(m_boxes[box]);
        // The click has already flipped the check box, but the contents object has the last word:
        // toggleBox() decides the new state and showContents() sets every box from it. The box
        // number is captured by value because the loop variable is gone by the time of a click.
        connect(m_boxes[box], &QCheckBox::clicked, this, [this, box] {
            m_assistant.contents().toggleBox(box);
            if (m_assistant.exportsDelimitedText())
                m_assistant.columnsPage().setColumnAttributes({});
            showContents();
        });
    }
    boxes->addStretch(1);
    layout->addLayout(boxes);
    auto* options = new QPushButton(tr("Options..."), page);
    options->setObjectName(QStringLiteral("showAdvancedOptions"));
    QPushButton* help =
        HelpService::makeHelpButton(QStringLiteral("showRelatedHelpTopics"), tr("Exporting financial data"), page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(options);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connectGuarded(
        help, &QPushButton::clicked, this, [this] { m_assistant.performAction(cmd::ShowRelatedHelpTopics, {}); },
        "help button");
    connect(options, &QPushButton::clicked, this, [this] { showAdvancedOptions(); });
    // No format is applied yet. chooseFileFormat() asks the assistant for the format, and the
    // assistant reaches it through its pointer to this page, which is assigned only after this
    // constructor returns. windowDidLoad() makes the first call.
    connectControls();
}

// Defined here because the header only declares DateFormatsViewController, and unique_ptr needs
// the complete type to delete it.
ExportFormatPage::~ExportFormatPage() = default;

// These signals come from user actions only, so the setChecked() calls in showContents() don't
// lead back into the handlers.
void ExportFormatPage::connectControls() {
    connect(m_formatPopUp, &QComboBox::activated, this, [this] { chooseFileFormat(); });
    connect(m_fullButton, &QRadioButton::clicked, this, [this] {
        m_assistant.contents().chooseFullExport();
        showContents();
    });
    connect(m_customButton, &QRadioButton::clicked, this, [this] {
        // A custom export starts from the accounts box; the other boxes are then toggled from
        // there.
        m_assistant.contents().chooseCustomExport(ExportContents::AccountsBox);
        if (m_assistant.exportsDelimitedText())
            m_assistant.columnsPage().setColumnAttributes({});
        showContents();
    });
}

// Runs for each pick in the pop-up and once when the window loads. If no translator can be made,
// the contents and controls stay as they were, but the shared translator is already empty, which
// is why the methods below test for it.
void ExportFormatPage::chooseFileFormat() {
    const FourCharCode format = m_assistant.fileFormat();
    if (!m_assistant.makeTranslator(format))
        return;
    m_assistant.contents().chooseFormat(format == Translator::QIF, m_assistant.exportsDelimitedText());
    if (m_assistant.exportsDelimitedText())
        m_assistant.columnsPage().setColumnAttributes({});
    showContents();
}

void ExportFormatPage::showContents() {
    m_fullButton->setEnabled(m_assistant.contents().fullExportEnabled());
    // The two buttons form an exclusive group, so the call that passes true settles which one is
    // checked and unchecks the other.
    m_fullButton->setChecked(!m_assistant.contents().isCustomExport());
    m_customButton->setChecked(m_assistant.contents().isCustomExport());
    for (int box = 0; box < ExportContents::BoxCount; ++box) {
        m_boxes[box]->setEnabled(m_assistant.contents().boxEnabled(box));
        m_boxes[box]->setChecked(m_assistant.contents().boxOn(box));
    }
    // Only the delimited writer takes a relation. The cast gives null for other formats and for a
    // missing translator, and the step is skipped.
    if (auto* writer = dynamic_cast<DelimitedTextWriter*>(m_assistant.translator().get()))
        writer->setRelation(m_assistant.lastRelation());
}

void ExportFormatPage::chooseExportFile() {
    if (!m_assistant.translator() || !m_assistant.accountingDocument())
        return;
    FilePanelRequest request;
    request.title = tr("Export");
    request.directory = m_assistant.translator()->lastExportDirectory();
    const QStringList types = m_assistant.translator()->fileTypes();
    // value(0) yields an empty string when the format lists no file types, where indexing would be
    // out of range.
    request.fileName = ExportAssistantFlow::proposedExportFileName(
        m_assistant.accountingDocument()->fileURL(), m_assistant.accountingDocument()->displayName(), types.value(0));
    if (!types.isEmpty()) {
        QStringList patterns;
        for (const QString& type : types)
            patterns << QStringLiteral("*.") + type;
        // Builds one filter in Qt's form: the types "csv" and "txt" under a format titled "Text"
        // give "Text (*.csv *.txt)".
        request.nameFilters = {m_formatPopUp->currentText() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')')};
    }
    const FilePanelAnswer answer = SheetPresenter::current().runSavePanel(request, m_assistant.window());
    // An empty path means no file was chosen. The page stays, and the history of visited pages is
    // dropped along with the Previous button.
    if (answer.path.isEmpty()) {
        m_assistant.clearPageHistory();
        m_assistant.setPreviousPageButtonShown(false);
        return;
    }
    // The path has to be set before the page turns, since flowState() derives hasExportFile from
    // it. For "/tmp/out/books.csv" the directory kept for the next panel is "/tmp/out".
    m_assistant.translator()->setExportFile(answer.path);
    m_assistant.translator()->setLastExportDirectory(QFileInfo(answer.path).absolutePath());
    m_assistant.nextPage();
}

void ExportFormatPage::showAdvancedOptions() {
    if (!m_assistant.translator())
        return;
    auto* sheet = new QDialog(m_assistant.window());
    sheet->setObjectName(QStringLiteral("advancedOptionsWindow"));
    sheet->setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(sheet);
    // The chooser is loaded from the translator at each opening, so changes cancelled the last
    // time don't show up again.
    m_dateFormats->loadDateFormat(m_assistant.translator()->dateFormat());
    m_dateFormats->view()->setParent(sheet);
    layout->addWidget(m_dateFormats->view());
    auto* strict = new QCheckBox(tr("Write QIF in the strict form"), sheet);
    strict->setObjectName(QStringLiteral("strictQIFButton"));
    strict->setChecked(UserDefaults::standard().stringForKey(QIFWriter::CompatibilityModeKey).toLower() ==
                       QLatin1String("strict"));
    // For other formats the box is hidden but still loaded from the setting, so accepting the
    // sheet keeps the stored choice.
    strict->setVisible(m_assistant.translator()->fileFormat() == Translator::QIF);
    layout->addWidget(strict);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // The callback captures the sheet and the check box by value, because these local pointers may
    // be gone when the answer arrives. Settings are written only on acceptance, while the view is
    // detached and the sheet discarded for every answer.
    SheetPresenter::current().beginSheet(
        sheet, m_assistant.window(), this, [this, sheet, strict](SheetPresenter::Answer code) {
            if (code == SheetPresenter::Accepted && m_assistant.translator()) {
                m_assistant.translator()->setDateFormat(m_dateFormats->dateFormat());
                if (strict->isChecked())
                    UserDefaults::standard().setObject(QStringLiteral("strict"), QIFWriter::CompatibilityModeKey);
                else
                    UserDefaults::standard().removeObject(QIFWriter::CompatibilityModeKey);
            }
            // The chooser's view outlives the sheet.
            m_dateFormats->view()->setParent(nullptr);
            // Deletion waits for the event loop, as the sheet may still be in the middle of its
            // own signal when this runs.
            sheet->deleteLater();
        });
}

} // namespace wf

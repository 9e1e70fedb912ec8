#pragma once

#include "translators/ui/ImportAssistantPage.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;

namespace wf {

class DateFormatsViewController;

// The import's first page: the format with its instructions, or the files given from the desktop; the date
// format, new transactions only, the open panel and the options sheet.
class ImportFormatPage : public ImportAssistantPage {
    Q_OBJECT
public:
    explicit ImportFormatPage(ImportWindowController& assistant);
    ~ImportFormatPage() override;

    QComboBox* formatPopUp() const { return m_formatPopUp; }
    QLabel* displayFile() const { return m_displayFile; }
    QCheckBox* newOnlyButton() const { return m_newOnlyButton; }
    DateFormatsViewController* dateFormats() const { return m_dateFormats.get(); }

    // The window has loaded: the files given, else the format chosen.
    void start();
    void chooseImportFiles();
    void showAdvancedOptions();

private:
    void chooseFileFormat();
    void showImportFiles();

    std::unique_ptr<DateFormatsViewController> m_dateFormats;
    QComboBox* m_formatPopUp = nullptr;
    QStackedWidget* m_instructions = nullptr;
    QLabel* m_displayFile = nullptr;
    QCheckBox* m_newOnlyButton = nullptr;
};

} // namespace wf

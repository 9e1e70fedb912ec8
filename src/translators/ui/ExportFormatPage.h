#pragma once

#include "translators/ui/ExportAssistantPage.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace wf {

class DateFormatsViewController;

// The export's first page: the format, from the format table, and what the file holds (the whole document or
// the relations whose boxes are on); the save panel, and the options sheet with the date-format chooser.
class ExportFormatPage : public ExportAssistantPage {
    Q_OBJECT
public:
    explicit ExportFormatPage(ExportWindowController& assistant);
    ~ExportFormatPage() override;

    QComboBox* formatPopUp() const { return m_formatPopUp; }
    QRadioButton* fullButton() const { return m_fullButton; }
    QRadioButton* customButton() const { return m_customButton; }
    QCheckBox* box(int box) const { return m_boxes[box]; }

    void chooseFileFormat();
    void chooseExportFile();
    void showAdvancedOptions();

private:
    void connectControls();
    void showContents();

    std::unique_ptr<DateFormatsViewController> m_dateFormats;
    QComboBox* m_formatPopUp = nullptr;
    QRadioButton* m_fullButton = nullptr;
    QRadioButton* m_customButton = nullptr;
    QCheckBox* m_boxes[ExportContents::BoxCount] = {};
};

} // namespace wf

#pragma once

#include "translators/ui/ExportAssistantPage.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace wf {

// The export's delimited columns page: the columns in order with a sample of the file, and the column layouts
// saved in the document, chosen, renamed and deleted.
class ExportColumnsPage : public ExportAssistantPage {
    Q_OBJECT
public:
    explicit ExportColumnsPage(ExportWindowController& assistant);

    void load() override;

    QTableWidget* attributesTable() const { return m_attributesTable; }
    QComboBox* columnSetsPopUp() const { return m_columnSetsPopUp; }
    QCheckBox* titleRowButton() const { return m_titleRowButton; }
    QPlainTextEdit* sampleView() const { return m_sampleView; }
    const QString& currentSet() const { return m_currentSet; }
    bool currentSetIsUserDefined() const { return m_currentSetIsUserDefined; }

    void setColumnAttributes(const QStringList& attributes);
    void addAttribute();
    void removeAttribute();
    void chooseAttributeSet(const QString& name);
    void chooseCustomAttributeSet();
    void saveAttributeSet();
    void renameAttributeSet();
    void deleteCurrentAttributeSet();
    // The columns of a saved layout reach the document.
    void saveAttributeSetDefaults();

private:
    void connectControls();
    void chooseColumnSetsItem(int index);
    QStringList columnAttributes() const;
    void refreshSampleOutput();
    void rebuildAttributeSetsMenu();
    void runAttributeSetNameSheet(bool renaming, const QString& typed = {});

    QTableWidget* m_attributesTable = nullptr;
    QCheckBox* m_titleRowButton = nullptr;
    QPushButton* m_removeAttributeButton = nullptr;
    QComboBox* m_columnSetsPopUp = nullptr;
    QString m_currentSet;
    bool m_currentSetIsUserDefined = false;
    QPlainTextEdit* m_sampleView = nullptr;
};

} // namespace wf

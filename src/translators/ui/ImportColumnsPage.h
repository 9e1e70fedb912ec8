#pragma once

#include "translators/ImportColumns.h"
#include "translators/ui/ImportAssistantPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QTableView;

namespace wf {

class ImportPreviewModel;

// The import's delimited columns page: what the file holds, the title row, the preview with its header menu of
// attributes, and the column layouts saved by name.
class ImportColumnsPage : public ImportAssistantPage {
    Q_OBJECT
public:
    explicit ImportColumnsPage(ImportWindowController& assistant);
    ~ImportColumnsPage() override;

    void load() override;

    QComboBox* relationPopUp() const { return m_relationPopUp; }
    QComboBox* columnSetsPopUp() const { return m_columnSetsPopUp; }
    QCheckBox* titleRowButton() const { return m_titleRowButton; }
    QTableView* previewTable() const { return m_previewTable; }
    QMenu* attributeMenu() const { return m_attributeMenu; }

    const QList<ImportColumnInfo>& columns() const { return m_columns; }
    void selectColumnAttribute(int column, const QString& key);
    void performClickInAttributesTableColumn(int column);
    const QString& currentSet() const { return m_currentSet; }
    bool currentSetIsUserDefined() const { return m_currentSetIsUserDefined; }
    void chooseColumnSet(const QString& name);
    void chooseCustomColumnSet();
    void saveColumnSet();
    void renameColumnSet();
    void deleteCurrentColumnSet();
    // The preview stops reading the reader: the assistant's translator is going.
    void detachPreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void chooseColumnSetsItem(int index);
    void chooseTargetRelation();
    void useTitleRow();
    void applyColumns(const QList<ImportColumnInfo>& columns);
    // The header's attribute menu; its items name the column when one is given.
    void rebuildAttributeMenu(int column = -1);
    void rebuildColumnSetsMenu();
    QVariantMap storedColumnSets() const;
    void storeColumnSets(const QVariantMap& sets);
    void saveColumnSetDefaults();
    void runColumnSetNameSheet(bool renaming, const QString& typed = {});

    QComboBox* m_relationPopUp = nullptr;
    QComboBox* m_columnSetsPopUp = nullptr;
    QCheckBox* m_titleRowButton = nullptr;
    QTableView* m_previewTable = nullptr;
    ImportPreviewModel* m_previewModel = nullptr;
    QLabel* m_columnsCaption = nullptr;
    QMenu* m_attributeMenu = nullptr;
    QList<ImportColumnInfo> m_columns;
    QString m_currentSet;
    bool m_currentSetIsUserDefined = false;
    bool m_applyingColumns = false;
    int m_clickedColumn = -1;
};

} // namespace wf

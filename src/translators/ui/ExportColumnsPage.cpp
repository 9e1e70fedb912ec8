/*
 * Lets the user put together the columns of a delimited text export and shows a sample of the
 * result. The table holds one combo box for each column, and those boxes are the source from which
 * the column keys are read. Edits are passed to the assistant's translator when it is a
 * DelimitedTextWriter, and the sample is then produced by that same writer. A pop-up offers the
 * column layouts stored in the document for the current relation; a layout fills the table, and
 * the table is what gets stored when a layout is saved. The current name and its flag must be set
 * before the pop-up is rebuilt, since the rebuild reads both.
 */
#include "translators/ui/ExportColumnsPage.h"

#include "model/AccountingLibrary.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/ExportColumnSets.h"
#include "translators/ImportColumns.h"
#include "translators/Translator.h"
#include "translators/ui/ExportWindowController.h"
#include "translators/ui/SetNameSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace wf {

ExportColumnsPage::ExportColumnsPage(ExportWindowController& assistant)
    : ExportAssistantPage(assistant, ExportPage::Columns, tr("Columns")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the columns of the file, in order."), page));
    m_attributesTable = new QTableWidget(0, 1, page);
    m_attributesTable->setObjectName(QStringLiteral("attributesTableView"));
    m_attributesTable->setHorizontalHeaderLabels({tr("Attribute")});
    m_attributesTable->horizontalHeader()->setStretchLastSection(true);
    m_attributesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_attributesTable, 1);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), page);
    add->setObjectName(QStringLiteral("addAttributeButton"));
    m_removeAttributeButton = new QPushButton(QStringLiteral("\u2212"), page);
    m_removeAttributeButton->setObjectName(QStringLiteral("removeAttributeButton"));
    m_titleRowButton = new QCheckBox(tr("First line holds the column titles"), page);
    m_columnSetsPopUp = new QComboBox(page);
    m_columnSetsPopUp->setObjectName(QStringLiteral("attributeSetsPopUpButton"));
    // rebuildAttributeSetsMenu casts the pop-up's model to QStandardItemModel and disables rows
    // through its items, so it must stay of this type.
    m_columnSetsPopUp->setModel(new QStandardItemModel(m_columnSetsPopUp));
    auto* sets = new QFormLayout;
    sets->addRow(tr("Column layout:"), m_columnSetsPopUp);
    // Index 1 puts the layout pop-up between the prompt at 0 and the table, although the table was
    // added earlier.
    layout->insertLayout(1, sets);
    row->addWidget(add);
    row->addWidget(m_removeAttributeButton);
    row->addStretch(1);
    row->addWidget(m_titleRowButton);
    layout->addLayout(row);
    layout->addWidget(plainLabel(tr("Sample:"), page));
    m_sampleView = new QPlainTextEdit(page);
    m_sampleView->setObjectName(QStringLiteral("sampleDelimitedTextView"));
    m_sampleView->setReadOnly(true);
    m_sampleView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sampleView->setMaximumHeight(90);
    layout->addWidget(m_sampleView);
    connect(add, &QPushButton::clicked, this, [this] { addAttribute(); });
    connectControls();
}

void ExportColumnsPage::load() {
    // On the first visit the table is empty and gets one column, so there is something to sample.
    // On later visits the columns chosen before are kept.
    if (m_attributesTable->rowCount() == 0)
        addAttribute();
    rebuildAttributeSetsMenu();
    refreshSampleOutput();
    m_attributesTable->setFocus();
}

void ExportColumnsPage::connectControls() {
    connect(m_removeAttributeButton, &QPushButton::clicked, this, [this] { removeAttribute(); });
    // clicked is emitted for the user's action but not for setChecked, so code that sets the box
    // has to see to the sample itself.
    connect(m_titleRowButton, &QCheckBox::clicked, this, [this] { refreshSampleOutput(); });
    connectGuarded(
        m_columnSetsPopUp, &QComboBox::activated, this, [this](int index) { chooseColumnSetsItem(index); },
        "ExportWindowController column layouts");
    // Removal needs a selection and at least two rows, so that a column is left over. With one row
    // the button stays off even when that row is selected.
    connect(m_attributesTable, &QTableWidget::itemSelectionChanged, this, [this] {
        m_removeAttributeButton->setEnabled(m_attributesTable->rowCount() >= 2 &&
                                            !m_attributesTable->selectionModel()->selectedRows().isEmpty());
    });
}

// Custom and saved layouts are applied at once. The other kinds are commands, so the pop-up first
// goes back to the current layout and does not keep showing the command's text.
void ExportColumnsPage::chooseColumnSetsItem(int index) {
    const int kind = m_columnSetsPopUp->itemData(index, SetKindRole).toInt();
    if (kind == CustomSetItem) {
        chooseCustomAttributeSet();
        return;
    }
    if (kind == SavedSetItem) {
        chooseAttributeSet(m_columnSetsPopUp->itemText(index));
        return;
    }
    // The pop-up shows the current layout again; the sheet or alert does the rest.
    const int current = m_currentSetIsUserDefined ? m_columnSetsPopUp->findText(m_currentSet) : 0;
    m_columnSetsPopUp->setCurrentIndex(std::max(0, current));
    if (kind == SaveSetItem)
        saveAttributeSet();
    else if (kind == RenameSetItem)
        renameAttributeSet();
    else if (kind == DeleteSetItem)
        deleteCurrentAttributeSet();
}

// A row without a combo box yields an empty key instead of being skipped, so a position in the
// list is also a row number in the table. addAttribute and removeAttribute rely on that.
QStringList ExportColumnsPage::columnAttributes() const {
    QStringList attributes;
    for (int row = 0; row < m_attributesTable->rowCount(); ++row) {
        auto* combo = qobject_cast<QComboBox*>(m_attributesTable->cellWidget(row, 0));
        attributes << (combo ? combo->currentData().toString() : QString());
    }
    return attributes;
}

// Rebuilds the whole table from the list of keys and passes relation and keys to the writer. It
// does not refresh the sample; the callers in this class do that afterwards.
void ExportColumnsPage::setColumnAttributes(const QStringList& attributes) {
    QList<ImportAttributeItem> menu = ImportColumns::attributeMenu(m_assistant.lastRelation(), {});
    // A leg's entry is written through its own columns, never as an object.
    menu.erase(
        std::remove_if(menu.begin(), menu.end(),
                       [](const ImportAttributeItem& item) { return item.key == QLatin1String("journalEntry"); }),
        menu.end());
    // Going through zero rows discards the old combo boxes, so each row gets a new one built from
    // the current relation's menu.
    m_attributesTable->setRowCount(0);
    m_attributesTable->setRowCount(int(attributes.size()));
    for (int row = 0; row < attributes.size(); ++row) {
        auto* combo = new QComboBox;
        for (const ImportAttributeItem& item : menu)
            combo->addItem(item.title, item.key);
        // A key that the menu lacks gives -1 from findData, and the box then shows the first
        // entry.
        combo->setCurrentIndex(std::max(0, combo->findData(attributes[row])));
        // activated does not fire for the setCurrentIndex above, so filling the table does not
        // call this for half-built rows. On a user's choice all rows are read again, not just the
        // changed one.
        connect(combo, &QComboBox::activated, this, [this] {
            if (auto* writer = dynamic_cast<DelimitedTextWriter*>(m_assistant.translator().get()))
                writer->setAttributes(columnAttributes());
            refreshSampleOutput();
        });
        m_attributesTable->setCellWidget(row, 0, combo);
    }
    if (auto* writer = dynamic_cast<DelimitedTextWriter*>(m_assistant.translator().get())) {
        writer->setRelation(m_assistant.lastRelation());
        writer->setAttributes(attributes);
    }
    // Emptying the table also dropped the selection. The button comes back through
    // itemSelectionChanged once a row is selected again.
    m_removeAttributeButton->setEnabled(false);
}

// Inserts the first key, in sorted order, that no column uses yet. When all are in use the last
// key is repeated, so the button still adds a column.
void ExportColumnsPage::addAttribute() {
    QStringList attributes = columnAttributes();
    QStringList keys = ImportColumns::attributesForRelation(m_assistant.lastRelation());
    keys.removeAll(QStringLiteral("journalEntry"));
    std::sort(keys.begin(), keys.end());
    if (keys.isEmpty())
        return;
    QString key = keys.last();
    for (const QString& candidate : keys) {
        if (!attributes.contains(candidate)) {
            key = candidate;
            break;
        }
    }
    const QModelIndexList selected = m_attributesTable->selectionModel()->selectedRows();
    // The new column goes behind the last index in the selection, or to the end without one. With
    // four columns and nothing selected it lands at 4; with only row 1 selected it lands at 2.
    const int at = selected.isEmpty() ? int(attributes.size()) : selected.last().row() + 1;
    attributes.insert(at, key);
    setColumnAttributes(attributes);
    // Selecting the new row makes the next click insert behind it, so repeated clicks add columns
    // one after another.
    m_attributesTable->selectRow(at);
    m_attributesTable->scrollToItem(m_attributesTable->item(at, 0));
    refreshSampleOutput();
}

void ExportColumnsPage::removeAttribute() {
    QStringList attributes = columnAttributes();
    QList<int> rows;
    for (const QModelIndex& index : m_attributesTable->selectionModel()->selectedRows())
        rows << index.row();
    // Rows are removed from the bottom up, because removing a low row first would shift the
    // numbers of those still to come. For columns A, B, C with rows 0 and 2 selected, C goes and
    // then A, leaving B.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
        // One column always survives. With all of A, B, C selected, rows 2 and 1 are removed and A
        // stays, as only one entry is left by then.
        if (attributes.size() > 1)
            attributes.removeAt(row);
    }
    setColumnAttributes(attributes);
    m_attributesTable->clearSelection();
    refreshSampleOutput();
}

// ---- column layouts

void ExportColumnsPage::rebuildAttributeSetsMenu() {
    auto* model = static_cast<QStandardItemModel*>(m_columnSetsPopUp->model());
    model->clear();
    auto add = [&](const QString& title, int kind) {
        auto* item = new QStandardItem(title);
        item->setData(kind, SetKindRole);
        model->appendRow(item);
        return item;
    };
    // Unlike the account sets, the Custom row is always present and always row 0, which is why 0
    // stands for it wherever the current row is worked out.
    add(tr("Custom"), CustomSetItem);
    const QStringList names = ExportColumnSets::layouts(m_assistant.accountingDocument()
                                                            ? m_assistant.accountingDocument()->accountingLibrary()
                                                            : nullptr,
                                                        m_assistant.lastRelation())
                                  .keys();
    // A layout of another relation (the export's contents changed) is no longer the current one.
    if (m_currentSetIsUserDefined && !names.contains(m_currentSet)) {
        m_currentSet.clear();
        m_currentSetIsUserDefined = false;
    }
    if (!names.isEmpty()) {
        m_columnSetsPopUp->insertSeparator(m_columnSetsPopUp->count());
        for (const QString& name : names)
            add(name, SavedSetItem);
    }
    m_columnSetsPopUp->insertSeparator(m_columnSetsPopUp->count());
    add(tr("Save Current Layout..."), SaveSetItem);
    // Rename and delete act on a stored layout, so they are off while Custom is current. The flag
    // is already corrected above if the layout has gone.
    add(tr("Rename Current Layout..."), RenameSetItem)->setEnabled(m_currentSetIsUserDefined);
    add(tr("Delete Current Layout"), DeleteSetItem)->setEnabled(m_currentSetIsUserDefined);
    // Without a saved layout the row is 0, Custom. Otherwise the layouts start at row 2, after
    // Custom and the separator, and a name that is not found falls back to 0.
    const int current = m_currentSetIsUserDefined ? m_columnSetsPopUp->findText(m_currentSet) : 0;
    m_columnSetsPopUp->setCurrentIndex(std::max(0, current));
}

void ExportColumnsPage::chooseAttributeSet(const QString& name) {
    const QMap<QString, QStringList> layouts = ExportColumnSets::layouts(
        m_assistant.accountingDocument() ? m_assistant.accountingDocument()->accountingLibrary() : nullptr,
        m_assistant.lastRelation());
    // A name unknown for the current relation changes nothing, neither the columns nor the current
    // layout.
    if (!layouts.contains(name))
        return;
    m_currentSet = name;
    m_currentSetIsUserDefined = true;
    setColumnAttributes(layouts.value(name));
    refreshSampleOutput();
    rebuildAttributeSetsMenu();
}

// Forgets the layout's name but leaves the columns in the table, so the user goes on from them.
void ExportColumnsPage::chooseCustomAttributeSet() {
    m_currentSet.clear();
    m_currentSetIsUserDefined = false;
    rebuildAttributeSetsMenu();
}

// Stores the columns as the table shows them now. Editing a column under a saved layout keeps its
// name current but does not store anything until this runs.
void ExportColumnsPage::saveAttributeSetDefaults() {
    if (!m_currentSetIsUserDefined || m_currentSet.isEmpty() || !m_assistant.accountingDocument())
        return;
    ExportColumnSets::store(m_assistant.accountingDocument()->accountingLibrary(), m_assistant.lastRelation(),
                            m_currentSet, columnAttributes());
}

void ExportColumnsPage::saveAttributeSet() { runAttributeSetNameSheet(false); }

void ExportColumnsPage::renameAttributeSet() {
    if (m_currentSetIsUserDefined)
        runAttributeSetNameSheet(true);
}

// Handles saving and renaming alike. Names are looked up for the current relation only, so the
// same name under another relation does not count as taken.
void ExportColumnsPage::runAttributeSetNameSheet(bool renaming, const QString& typed) {
    const SetNameSheet words{QStringLiteral("saveAttributeSetWindow"), QStringLiteral("saveAttributeSetTextField"),
                             renaming ? tr("Rename Layout") : tr("Save Layout"), tr("Name of the column layout:"),
                             tr("The column layout \"%1\" already exists. Are you sure you want to replace it?")};
    runSetNameSheet(
        words, m_assistant.window(), this,
        SetNameSheet::firstName(renaming, typed, m_currentSet, m_currentSetIsUserDefined), m_currentSet,
        [this](const QString& name) {
            return m_assistant.accountingDocument() &&
                   ExportColumnSets::contains(m_assistant.accountingDocument()->accountingLibrary(),
                                              m_assistant.lastRelation(), name);
        },
        [this, renaming](const QString& name) {
            if (!m_assistant.accountingDocument())
                return;
            // The old entry is removed while m_currentSet still holds its name. The layout is then
            // written under the new name from the table, including edits not stored before.
            if (renaming)
                ExportColumnSets::remove(m_assistant.accountingDocument()->accountingLibrary(),
                                         m_assistant.lastRelation(), m_currentSet);
            // Both fields must be set before saveAttributeSetDefaults, which stores nothing
            // without them, and before the rebuild, which selects the new name.
            m_currentSet = name;
            m_currentSetIsUserDefined = true;
            saveAttributeSetDefaults();
            rebuildAttributeSetsMenu();
        });
}

void ExportColumnsPage::deleteCurrentAttributeSet() {
    if (!m_currentSetIsUserDefined)
        return;
    askToDeleteSet(tr("Are you sure you want to delete the column layout \"%1\"?").arg(m_currentSet),
                   m_assistant.window(), this, [this] {
                       if (!m_assistant.accountingDocument())
                           return;
                       // The removal needs the name that chooseCustomAttributeSet clears, so it
                       // has to come first.
                       ExportColumnSets::remove(m_assistant.accountingDocument()->accountingLibrary(),
                                                m_assistant.lastRelation(), m_currentSet);
                       // The columns stay as they are, under "Custom".
                       chooseCustomAttributeSet();
                   });
}

// Returns early, leaving the old sample in place, unless the translator is a DelimitedTextWriter
// and there is a document. The writer belongs to the assistant, so the titles set here stay on it
// after the sample is drawn.
void ExportColumnsPage::refreshSampleOutput() {
    auto* writer = dynamic_cast<DelimitedTextWriter*>(m_assistant.translator().get());
    if (!writer || !m_assistant.accountingDocument())
        return;
    QStringList titles;
    if (m_titleRowButton->isChecked()) {
        for (int row = 0; row < m_attributesTable->rowCount(); ++row) {
            auto* combo = qobject_cast<QComboBox*>(m_attributesTable->cellWidget(row, 0));
            // A box on its first entry gives an empty title, but the title is still added so that
            // the later ones stay above their own columns.
            titles << (combo && combo->currentIndex() > 0 ? combo->currentText() : QString());
        }
    }
    // An unticked box hands over an empty list, which also removes titles set by an earlier
    // refresh.
    writer->setTitles(titles);
    const QVariantList segments = m_assistant.selectedSegments();
    writer->resetExternalRepresentation();
    try {
        // The sample uses the last selected segment and asks for three rows, or two when there are
        // titles, which leaves room for the title line. With no segments no rows are requested.
        if (!segments.isEmpty())
            writer->externaliseNumberOfRows(titles.isEmpty() ? 3 : 2, segments.last());
        m_sampleView->setPlainText(writer->externalRepresentation());
    } catch (const Exception& error) {
        // The writer refuses these objects; the sample says why instead of a preview.
        m_sampleView->setPlainText(error.reason());
    }
}

} // namespace wf

/*
 * Lets the user say what a delimited file holds and which attribute each of its fields carries,
 * with a preview of the records. The page's column list is the central state: a new relation, a
 * title row, a chosen attribute, a moved column or a saved layout each produce a changed list, and
 * applyColumns() passes it to the preview model and the header. The reader's relation decides
 * which attributes are offered and which saved layouts are listed, so it has to be set before
 * either is asked for. Saved layouts are kept by name under their relation, and the page remembers
 * which one is current.
 */
#include "translators/ui/ImportColumnsPage.h"

#include "document/DocumentRelation.h"
#include "legacy/KXUserDefaults.h"
#include "platform/core/Log.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/DelimitedTextReader.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportWindowController.h"
#include "translators/ui/ImportWindowModels.h"
#include "translators/ui/SetNameSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace wf {

namespace {

// Counting starts at 1 because a separator has no stored kind and reads as 0, which
// chooseColumnSetsItem() ignores.
enum ColumnSetsItem { CustomItem = 1, SetItem, SaveItem, RenameItem, DeleteItem };
// The role under which a pop-up entry keeps its kind, so that a saved layout is told from a
// command by this value and not by its title.
constexpr int kKindRole = Qt::UserRole + 1;
// The strip at a header's right edge that opens the attribute menu; a press elsewhere moves the column.
constexpr int kHotZoneWidth = 20;

// The tags are the data values given to the relation pop-up's entries in the page's constructor.
// An unknown tag gives an empty relation, for which no layouts are read or stored.
QString relationForTag(int tag) {
    switch (tag) {
    case 0:
        return DocumentRelation::Accounts;
    case 1:
        return QStringLiteral("currencies");
    case 2:
        return QStringLiteral("entries");
    default:
        return {};
    }
}

} // namespace

// --- The preview's model ---

void ImportPreviewModel::reload(const DelimitedTextReader* reader, const QList<ImportColumnInfo>& columns) {
    // The model copies the columns but keeps the reader as a bare pointer, so it must be reloaded
    // with null before the reader goes away. The reset makes the views ask again for counts,
    // headers and values.
    beginResetModel();
    m_reader = reader;
    m_columns = columns;
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent counts none; without a reader the preview is
    // empty.
    if (parent.isValid() || !m_reader)
        return 0;
    return ImportColumns::previewRowCount(int(m_reader->numberOfRecords()), m_reader->usesTitleRow());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
    if (!m_reader || !index.isValid() || index.column() >= m_columns.size())
        return {};
    // Columns without an attribute are drawn in the colour of disabled text, which sets them apart
    // from those that have been assigned.
    if (role == Qt::ForegroundRole && m_columns[index.column()].identifier.isEmpty())
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Values stay by position: the column at display position i shows field i.
    const QStringList values = m_reader->valuesForRecordAtIndex(index.row() + (m_reader->usesTitleRow() ? 1 : 0));
    // With a title row, preview row 0 shows record 1, since record 0 holds the titles. A record
    // may have fewer fields than there are columns: with three values, column 3 shows empty text.
    return index.column() < values.size() ? values[index.column()] : QString();
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and sections beyond the column list are left to the base class, which numbers
    // them.
    if (orientation != Qt::Horizontal || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].title + QStringLiteral("  \u25BE");
    if (role == Qt::ToolTipRole)
        return ImportColumnsPage::tr("Click the arrow to choose what this field holds; drag to move.");
    return {};
}

// --- The page ---

ImportColumnsPage::ImportColumnsPage(ImportWindowController& assistant)
    : ImportAssistantPage(assistant, ImportPage::Columns, tr("Columns")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Say what the file holds and which field holds what. Click a column's "
                                    "arrow to choose its field; fields left \"None\" are not read."),
                                 page));
    // Each entry carries its tag as data, and relationForTag() reads that tag, so the entries can
    // be reordered or translated without changing the relation they stand for.
    m_relationPopUp = new QComboBox(page);
    m_relationPopUp->setObjectName(QStringLiteral("targetRelationPopUpButton"));
    m_relationPopUp->addItem(tr("Accounts"), 0);
    m_relationPopUp->addItem(tr("Currencies"), 1);
    m_relationPopUp->addItem(tr("Transactions"), 2);
    m_relationPopUp->setCurrentIndex(2);
    m_columnSetsPopUp = new QComboBox(page);
    m_columnSetsPopUp->setObjectName(QStringLiteral("columnSetsPopUpButton"));
    // The model is set explicitly because rebuildColumnSetsMenu() casts it to this type, and its
    // items can be disabled one by one.
    m_columnSetsPopUp->setModel(new QStandardItemModel(m_columnSetsPopUp));
    auto* form = new QFormLayout;
    form->addRow(tr("The file holds:"), m_relationPopUp);
    form->addRow(tr("Column layout:"), m_columnSetsPopUp);
    layout->addLayout(form);
    m_titleRowButton = new QCheckBox(tr("The first record holds the column titles"), page);
    m_titleRowButton->setObjectName(QStringLiteral("useTitleRowButton"));
    layout->addWidget(m_titleRowButton);
    m_previewTable = new QTableView(page);
    m_previewTable->setObjectName(QStringLiteral("attributesTableView"));
    m_previewModel = new ImportPreviewModel(m_previewTable);
    m_previewTable->setModel(m_previewModel);
    m_previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewTable->verticalHeader()->hide();
    QHeaderView* header = m_previewTable->horizontalHeader();
    header->setSectionsMovable(true);
    header->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->setMinimumSectionSize(60);
    // Mouse presses on a header arrive at its viewport, so the filter has to sit there and not on
    // the header itself.
    header->viewport()->installEventFilter(this);
    layout->addWidget(m_previewTable, 1);
    m_columnsCaption = plainLabel(QString(), page);
    layout->addWidget(m_columnsCaption);
    m_attributeMenu = new QMenu(page);
    m_attributeMenu->setObjectName(QStringLiteral("attributeHeaderPopUpButton"));

    // Comes last because the connections need the widgets created above.
    connectControls();
}

// Takes the reader out of the model before the page's widgets are torn down, so the table cannot
// ask for values from it in the meantime.
ImportColumnsPage::~ImportColumnsPage() { detachPreview(); }

void ImportColumnsPage::detachPreview() { m_previewModel->reload(nullptr, {}); }

void ImportColumnsPage::load() {
    // Has to come before useTitleRow(), which works on the column list that this call builds.
    chooseTargetRelation();
    m_titleRowButton->setChecked(false);
    // Called by hand because setChecked() does not emit clicked; this is what tells the reader
    // that no title row is used.
    useTitleRow();
}

void ImportColumnsPage::connectControls() {
    QHeaderView* header = m_previewTable->horizontalHeader();
    connect(m_relationPopUp, &QComboBox::activated, this, [this] { chooseTargetRelation(); });
    connect(m_titleRowButton, &QCheckBox::clicked, this, [this] { useTitleRow(); });
    connect(m_columnSetsPopUp, &QComboBox::activated, this, [this](int index) { chooseColumnSetsItem(index); });
    // Moving the section back emits this signal again, and the flag makes that second call return
    // at once. For a drag from 0 to 2, moveSection(2, 0) restores the header, and the column list
    // then carries the move from 0 to 2. Because the header returns to its plain order each time,
    // positions can be used as indexes into the list.
    connect(header, &QHeaderView::sectionMoved, this, [this, header](int, int from, int to) {
        if (m_applyingColumns)
            return;
        // The header goes back to its plain order and the layout carries the move: the values stay by position,
        // so the moved column's attribute goes to the field now under it.
        m_applyingColumns = true;
        header->moveSection(to, from);
        m_applyingColumns = false;
        applyColumns(ImportColumns::movedColumn(m_columns, from, to));
        rebuildAttributeMenu();
        saveColumnSetDefaults();
    });
    // Records widths that change while no columns are being applied. The new width stays in the
    // page's list and reaches a stored layout the next time that layout is saved.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!m_applyingColumns && logical < m_columns.size())
            m_columns[logical].width = float(size);
    });
}

void ImportColumnsPage::chooseColumnSetsItem(int index) {
    const int kind = m_columnSetsPopUp->itemData(index, kKindRole).toInt();
    switch (kind) {
    case CustomItem:
        chooseCustomColumnSet();
        return;
    case SetItem:
        chooseColumnSet(m_columnSetsPopUp->itemText(index));
        return;
    case SaveItem:
    case RenameItem:
    case DeleteItem: {
        // The pop-up shows the current layout again; the sheet does the rest.
        const int current = m_currentSetIsUserDefined ? m_columnSetsPopUp->findText(m_currentSet) : 0;
        // The user's click has made the command the current entry, so the selection is put back
        // before a sheet opens. A name that is not found gives -1, which becomes 0, the "Custom"
        // entry.
        m_columnSetsPopUp->setCurrentIndex(std::max(0, current));
        if (kind == SaveItem)
            saveColumnSet();
        else if (kind == RenameItem)
            renameColumnSet();
        else
            deleteCurrentColumnSet();
        return;
    }
    default:
        return;
    }
}

void ImportColumnsPage::chooseTargetRelation() {
    DelimitedTextReader* reader = m_assistant.delimitedReader();
    if (!reader)
        return;
    const int tag = m_relationPopUp->currentData().toInt();
    if (ImportController* importController = m_assistant.importController().get()) {
        // Currencies are first set to be ignored, which undoes an earlier choice of them, and are
        // created only if they are what the file holds.
        importController->setAttributeAction(ImportController::Ignore, QStringLiteral("currencies"));
        if (tag == 1)
            importController->setAttributeAction(ImportController::Create, QStringLiteral("currencies"));
    }
    // The relation comes first because the stored layouts and the attribute menu used below are
    // both looked up by it.
    reader->setRelation(relationForTag(tag));
    rebuildColumnSetsMenu();
    // A layout belongs to one relation, so the current one is given up when the relation is chosen
    // again.
    chooseCustomColumnSet();
    // The table can still be narrow when this runs, so at least 480 pixels are shared out: a
    // viewport of 100 counts as 480, one of 900 as 900.
    const float width = float(std::max(m_previewTable->viewport()->width(), 480));
    QList<ImportColumnInfo> columns = ImportColumns::resetColumns(int(reader->numberOfAttributes()), width);
    // If the reader already uses a title row, record 0 is used to name the fresh columns; a file
    // without records has no titles to read.
    if (reader->usesTitleRow() && reader->numberOfRecords() > 0)
        columns = ImportColumns::namedFromTitles(columns, reader->valuesForRecordAtIndex(0),
                                                 ImportColumns::attributeMenu(reader->relation(), columns));
    applyColumns(columns);
    rebuildAttributeMenu();
}

void ImportColumnsPage::useTitleRow() {
    DelimitedTextReader* reader = m_assistant.delimitedReader();
    if (!reader)
        return;
    const bool on = m_titleRowButton->isChecked();
    // The reader must know the setting before applyColumns() reloads the model, because the model
    // asks the reader whether to skip record 0.
    reader->setUsesTitleRow(on);
    // Switching the title row off keeps the current columns, including attributes found from the
    // titles; just the preview rows shift.
    QList<ImportColumnInfo> columns = m_columns;
    if (on && reader->numberOfRecords() > 0)
        columns = ImportColumns::namedFromTitles(columns, reader->valuesForRecordAtIndex(0),
                                                 ImportColumns::attributeMenu(reader->relation(), columns));
    applyColumns(columns);
    rebuildAttributeMenu();
}

void ImportColumnsPage::applyColumns(const QList<ImportColumnInfo>& columns) {
    // Columns beyond the limit are cut off here, so the model and the attribute menu work with at
    // most that many.
    m_columns = columns.mid(0, ImportColumns::MaxColumns);
    // Resizing sections below emits sectionResized. The flag keeps those widths out of the column
    // list, where the stretched last section would otherwise replace the width the layout asks
    // for.
    m_applyingColumns = true;
    // The model is reloaded first, because the header has no sections to resize until the model
    // reports its columns.
    m_previewModel->reload(m_assistant.delimitedReader(), m_columns);
    QHeaderView* header = m_previewTable->horizontalHeader();
    // A width of zero or less means that none is known, and the section keeps the size it has.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].width > 0)
            header->resizeSection(i, int(m_columns[i].width));
    header->setStretchLastSection(true);
    m_applyingColumns = false;
    const DelimitedTextReader* reader = m_assistant.delimitedReader();
    // The note appears when records have more fields than can be shown, and is cleared again when
    // they do not.
    m_columnsCaption->setText(
        reader && reader->numberOfAttributes() > uint32_t(ImportColumns::MaxColumns)
            ? tr("Only the first %1 fields of each record are shown and read.").arg(ImportColumns::MaxColumns)
            : QString());
}

void ImportColumnsPage::rebuildAttributeMenu(int column) {
    // Clearing deletes the actions that the menu owns, and their connections to an earlier column
    // go with them.
    m_attributeMenu->clear();
    const DelimitedTextReader* reader = m_assistant.delimitedReader();
    const QList<ImportAttributeItem> items =
        ImportColumns::attributeMenu(reader ? reader->relation() : QString(), m_columns);
    for (int i = 0; i < items.size(); ++i) {
        QAction* action = m_attributeMenu->addAction(items[i].title);
        action->setData(items[i].key);
        action->setEnabled(items[i].enabled);
        // Check marks and connections are made when a real column is given. Other calls just
        // refresh the titles and the enabled state, so the menu has to be rebuilt for a column
        // before it is opened.
        if (column >= 0 && column < m_columns.size()) {
            action->setCheckable(true);
            action->setChecked(m_columns[column].identifier == items[i].key);
            // The key is copied for the handler, which runs after this method's list of items is
            // gone.
            const QString key = items[i].key;
            connect(action, &QAction::triggered, this, [this, column, key] { selectColumnAttribute(column, key); });
        }
        if (i == 0)
            m_attributeMenu->addSeparator();
    }
}

void ImportColumnsPage::selectColumnAttribute(int column, const QString& key) {
    // The menu remembers the column it was built for, and the list may have become shorter since
    // then.
    if (column < 0 || column >= m_columns.size())
        return;
    QList<ImportColumnInfo> columns = m_columns;
    const DelimitedTextReader* reader = m_assistant.delimitedReader();
    // The title is looked up in the menu's entries for the given key; if none has that key, the
    // column keeps its old title while the attribute still changes.
    for (const ImportAttributeItem& item :
         ImportColumns::attributeMenu(reader ? reader->relation() : QString(), columns))
        if (item.key == key)
            columns[column].title = item.title;
    columns[column].identifier = key;
    applyColumns(columns);
    rebuildAttributeMenu();
}

void ImportColumnsPage::performClickInAttributesTableColumn(int column) {
    if (column < 0 || column >= m_columns.size())
        return;
    m_clickedColumn = column;
    // Rebuilding for this column ticks its present attribute and connects the entries to it.
    rebuildAttributeMenu(column);
    QHeaderView* header = m_previewTable->horizontalHeader();
    // The menu opens at the left edge of the column, just below the header.
    const QPoint at(header->sectionViewportPosition(column), header->height());
    m_attributeMenu->popup(header->viewport()->mapToGlobal(at));
}

bool ImportColumnsPage::eventFilter(QObject* watched, QEvent* event) {
    if (m_previewTable && watched == m_previewTable->horizontalHeader()->viewport() &&
        event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        QHeaderView* header = m_previewTable->horizontalHeader();
        const int x = int(press->position().x());
        // A press to the right of the last column gives -1 and is left to the header.
        const int column = header->logicalIndexAt(x);
        if (column >= 0 && press->button() == Qt::LeftButton) {
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
            // For a column that starts at 100 and is 80 wide the right edge is 180, so a press at
            // 165 opens the menu and one at 150 goes on to the header, which can start a move.
            if (x >= right - kHotZoneWidth) {
                // Once the header's own press is over.
                QTimer::singleShot(0, this, [this, column] { performClickInAttributesTableColumn(column); });
                // The press is swallowed, so the header does not start a move or a resize
                // underneath the menu.
                return true;
            }
        }
    }
    return ImportAssistantPage::eventFilter(watched, event);
}

// --- Saved layouts ---

QVariantMap ImportColumnsPage::storedColumnSets() const {
    // Without a reader or a relation there is no key to look under, and the answer is an empty
    // map. A missing or unsuitable stored value also gives an empty map.
    const DelimitedTextReader* reader = m_assistant.delimitedReader();
    if (!reader || reader->relation().isEmpty())
        return {};
    return KXUserDefaults(ImportWindowController::ColumnSetsIdentifier).objectForKey(reader->relation()).toMap();
}

void ImportColumnsPage::storeColumnSets(const QVariantMap& sets) {
    const DelimitedTextReader* reader = m_assistant.delimitedReader();
    if (!reader || reader->relation().isEmpty())
        return;
    // The whole map for the relation is replaced, so callers first read it with
    // storedColumnSets(), change it and pass it back complete.
    KXUserDefaults(ImportWindowController::ColumnSetsIdentifier).setObject(sets, reader->relation());
}

void ImportColumnsPage::rebuildColumnSetsMenu() {
    auto* model = static_cast<QStandardItemModel*>(m_columnSetsPopUp->model());
    // This also loses the current entry, which is why it is selected again at the end.
    model->clear();
    auto add = [&](const QString& title, int kind) {
        auto* item = new QStandardItem(title);
        item->setData(kind, kKindRole);
        model->appendRow(item);
        return item;
    };
    // "Custom" must stay the first entry, since index 0 is used for it wherever no saved layout is
    // current.
    add(tr("Custom"), CustomItem);
    QStringList names = storedColumnSets().keys();
    names.sort();
    if (!names.isEmpty()) {
        m_columnSetsPopUp->insertSeparator(m_columnSetsPopUp->count());
        for (const QString& name : names)
            add(name, SetItem);
    }
    m_columnSetsPopUp->insertSeparator(m_columnSetsPopUp->count());
    add(tr("Save Current Layout..."), SaveItem);
    QStandardItem* rename = add(tr("Rename Current Layout..."), RenameItem);
    QStandardItem* remove = add(tr("Delete Current Layout"), DeleteItem);
    // Renaming and deleting need a saved layout to act on; under "Custom" both are greyed out.
    rename->setEnabled(m_currentSetIsUserDefined);
    remove->setEnabled(m_currentSetIsUserDefined);
    const int current = m_currentSetIsUserDefined ? m_columnSetsPopUp->findText(m_currentSet) : 0;
    // Setting the index from code does not emit activated, so this does not choose the layout
    // again.
    m_columnSetsPopUp->setCurrentIndex(std::max(0, current));
}

void ImportColumnsPage::chooseCustomColumnSet() {
    // The name and the flag change together: an empty name goes with "Custom". The columns
    // themselves are not touched.
    m_currentSet.clear();
    m_currentSetIsUserDefined = false;
    rebuildColumnSetsMenu();
}

void ImportColumnsPage::chooseColumnSet(const QString& name) {
    const QVariantMap sets = storedColumnSets();
    // A name that is not stored for the present relation changes nothing.
    if (!sets.contains(name))
        return;
    m_currentSet = name;
    m_currentSetIsUserDefined = true;
    int unknown = 0;
    const DelimitedTextReader* reader = m_assistant.delimitedReader();
    // Decoding reports how many attributes it did not recognise. The layout is still applied in
    // that case, and the log tells of the difference.
    const QList<ImportColumnInfo> columns =
        ImportColumns::decodeLayout(sets.value(name), reader ? reader->relation() : QString(), &unknown);
    if (unknown > 0)
        log::warning(QStringLiteral("Warning: the column layout \"%1\" names %2 attributes that are not read; "
                                    "their columns show as \"None\".")
                         .arg(name)
                         .arg(unknown));
    applyColumns(columns);
    rebuildColumnSetsMenu();
    rebuildAttributeMenu();
}

void ImportColumnsPage::saveColumnSetDefaults() {
    // Changes made under "Custom" are not stored; with a saved layout current, its entry is
    // overwritten by the columns as they are now.
    if (!m_currentSetIsUserDefined || m_currentSet.isEmpty())
        return;
    QVariantMap sets = storedColumnSets();
    sets.insert(m_currentSet, ImportColumns::encodeLayout(m_columns));
    storeColumnSets(sets);
}

void ImportColumnsPage::saveColumnSet() { runColumnSetNameSheet(false); }

void ImportColumnsPage::renameColumnSet() {
    // The menu entry is disabled in this case too, but the method can also be reached by other
    // calls.
    if (m_currentSetIsUserDefined)
        runColumnSetNameSheet(true);
}

void ImportColumnsPage::runColumnSetNameSheet(bool renaming, const QString& typed) {
    const SetNameSheet words{QStringLiteral("saveColumnSetWindow"), QStringLiteral("saveColumnSetTextField"),
                             renaming ? tr("Rename Layout") : tr("Save Layout"), tr("Name of the column layout:"),
                             tr("The column layout \"%1\" already exists. Are you sure you want to replace it?")};
    // The first callback tells the sheet whether a name is taken, and the second does the saving
    // once a name is settled. The names are looked up when the callback runs, so it sees the
    // layouts stored at that moment.
    runSetNameSheet(
        words, m_assistant.window(), this,
        SetNameSheet::firstName(renaming, typed, m_currentSet, m_currentSetIsUserDefined), m_currentSet,
        [this](const QString& name) { return storedColumnSets().contains(name); },
        [this, renaming](const QString& name) {
            // The old entry must go while the page still holds the old name. Renaming "A" to "B"
            // removes "A", then stores the present columns as "B"; keeping the name "A" removes
            // the entry and writes it again.
            if (renaming) {
                QVariantMap sets = storedColumnSets();
                sets.remove(m_currentSet);
                storeColumnSets(sets);
            }
            m_currentSet = name;
            m_currentSetIsUserDefined = true;
            // Needs the name and the flag set just above, as it stores under the current name and
            // does nothing under "Custom".
            saveColumnSetDefaults();
            rebuildColumnSetsMenu();
        });
}

void ImportColumnsPage::deleteCurrentColumnSet() {
    if (!m_currentSetIsUserDefined)
        return;
    askToDeleteSet(tr("Are you sure you want to delete the column layout \"%1\"?").arg(m_currentSet),
                   m_assistant.window(), this, [this] {
                       // Runs once the question is answered with yes. The name is used here before
                       // chooseCustomColumnSet() clears it, and that call also rebuilds the menu
                       // without the deleted layout.
                       QVariantMap sets = storedColumnSets();
                       sets.remove(m_currentSet);
                       storeColumnSets(sets);
                       // The columns stay as they are, under "Custom".
                       chooseCustomColumnSet();
                   });
}

} // namespace wf

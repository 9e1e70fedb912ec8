// The currencies pane's search, pages, inspector and View Options page.
#include "document/AccountingDocument.h"
#include "foundation/Formatter.h"
#include "foundation/TimerQueue.h"
#include "library/PanePageSettings.h"
#include "library/ui/CurrenciesViewController.h"
#include "library/ui/ViewOptionsColumnsBox.h"
#include "model/Currency.h"
#include "platform/core/EventGuard.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/PagesView.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

// ---- search

void CurrenciesViewController::setSearchString(const QString& text) {
    // Only a change from some text to none counts as clearing, so setting an empty text twice
    // touches the toolbar's field once. It is worked out before m_searchString is overwritten, as
    // the old text is lost after that.
    const bool clearing = text.isEmpty() && !m_searchString.isEmpty();
    m_searchString = text;
    // The toolbar's field follows a search that was taken back.
    if (clearing && m_outlineView && m_outlineView->window())
        for (QLineEdit* field : m_outlineView->window()->findChildren<QLineEdit*>(QStringLiteral("search")))
            field->clear();
}

// The queue is watched through a weak reference, so this turns false as soon as m_search is reset,
// even if the queue object itself lives a little longer.
bool CurrenciesViewController::isSearching() const { return !m_search.expired(); }

void CurrenciesViewController::performSearch(const QString& text) {
    contentView();
    // Only the latest search applies.
    if (auto running = m_search.lock())
        running->invalidate();
    // Dropping the reference at once makes a late callback of the old queue fail the identity test
    // in the searchDid methods, so its matches cannot mix with the new ones.
    m_search.reset();
    m_matches.clear();
    if (text.isEmpty()) {
        // Cleared directly rather than through setSearchString, so the toolbar's field is left
        // alone when the empty text came from there.
        m_searchString.clear();
        showAll();
        return;
    }
    // A previous search leaves the outline focused on its matches, so everything is shown again
    // before the rows are gathered. The text is stored before the queue starts because
    // searchDidProcess compares against m_searchString.
    showAll();
    setSearchString(text);
    QVariantList rows;
    OutlineEnumerator walk = m_outline->virtualRoot()->depthFirstEnumerator();
    while (OutlineItemPtr item = walk.nextObject())
        if (!item->expandable())
            rows << item->object();
    // The shown columns as the search starts: a column hidden meanwhile is still looked through.
    m_searchColumns.clear();
    // Formatter and enumeration are looked up once per column here, not again for each currency.
    // The position in m_searchColumns no longer has to agree with the table's columns afterwards.
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_searchColumns << cellTextFor(column);
    std::shared_ptr<TimerQueue> queue = TimerQueue::create(this);
    queue->setDidProcessObjectSelector(&CurrenciesViewController::searchDidProcess);
    queue->setDidSuspendSelector(&CurrenciesViewController::searchDidSuspend);
    queue->setDidFinishSelector(&CurrenciesViewController::searchDidFinish);
    // Set before processing begins, since each callback ignores a queue that m_search does not
    // refer to.
    m_search = queue;
    queue->addObjects(rows);
    queue->beginProcessingInBackground(true);
}

// Gathers what is needed to turn a value of this column into text. Without a model, or with a
// column out of range, the result has an empty identifier, for which cellText returns an empty
// string.
CurrenciesViewController::CellText CurrenciesViewController::cellTextFor(int column) const {
    CellText cell;
    if (!m_model || column < 0 || column >= m_model->columns().size())
        return cell;
    const OutlineItemModel::Column& shown = m_model->columns()[column];
    cell.identifier = shown.identifier;
    cell.formatter = shown.formatter;
    if (auto* enumerated = dynamic_cast<EnumeratedTextFieldDelegate*>(m_outlineView->itemDelegateForColumn(column)))
        cell.enumeration = enumerated->titlesAndValues();
    return cell;
}

QString CurrenciesViewController::cellText(const Currency* currency, const CellText& column) {
    if (!currency || currency->isDeleted() || column.identifier.isEmpty())
        return {};
    // The cell as it is drawn: an enumeration's title, a formatted number, a check box or image without text.
    if (column.enumeration) {
        // An enumeration is looked up by its raw value, not by displayValue. A code without a
        // title shows as the number itself: 7 with no title gives "7". The test is isNull, so a
        // title that is present but empty stays empty.
        const QVariant code = CurrenciesTable::cellValue(currency, column.identifier);
        const QString title = column.enumeration->titleForValue(code.toInt());
        return title.isNull() ? code.toString() : title;
    }
    const QVariant value = displayValue(currency, column.identifier);
    // Text is passed through as it is; the formatter is meant for values such as numbers. An
    // invalid value skips it too and ends as an empty string.
    if (column.formatter && value.isValid() && value.metaType() != QMetaType::fromType<QString>())
        return column.formatter->stringForObjectValue(value);
    return value.toString();
}

QString CurrenciesViewController::displayedText(OutlineItem& item, int column) {
    return cellText(currencyOf(item), cellTextFor(column));
}

void CurrenciesViewController::searchDidProcess(TimerQueue& queue, const QVariant& object) {
    // A queue that was replaced may still deliver a callback, and its rows belong to another
    // search text.
    if (m_search.lock().get() != &queue)
        return;
    auto* currency = objectAs<Currency>(object);
    if (!currency)
        return;
    // One matching column is enough, so the remaining ones are not formatted. The matches are only
    // collected here; the table does not change until searchDidFinish.
    for (const CellText& column : std::as_const(m_searchColumns))
        if (CurrenciesTable::matchesSearch(cellText(currency, column), m_searchString)) {
            m_matches.insert(currency);
            return;
        }
}

void CurrenciesViewController::searchDidSuspend(TimerQueue& queue) {
    if (m_status && m_search.lock().get() == &queue)
        m_status->setText(CurrenciesTable::searchProgressCaption(queue.currentIndex(), queue.totalCount()));
}

// Turns the collected matches into the shown rows. The outline focuses on its selection, so the
// old selection has to go first, then the matches are selected, then focused on, and only then is
// the view reloaded.
void CurrenciesViewController::searchDidFinish(TimerQueue& queue) {
    if (m_search.lock().get() != &queue)
        return;
    deselectAll();
    OutlineItemList found;
    // A currency that has no row in the outline by now is skipped. The set has no defined order,
    // so neither has the list of items.
    for (Currency* currency : std::as_const(m_matches))
        if (OutlineItemPtr item = m_outline->itemForObject(wf::objectValue(currency)))
            found << item;
    m_outline->setSelectedItems(found);
    m_outline->focusOnSelection();
    reloadOutlineView();
    // isSearching stays true through the reload above and turns false here, before the caption is
    // refreshed, which replaces the last progress text.
    m_search.reset();
    m_matches.clear();
    // The matches stay selected in the table too, so the inspector and "−" follow them.
    OutlineViewAdditions::setSelectedItems(m_outlineView, found);
    refreshStatusBarCaption();
}

// ---- pages

// ---- inspector

const InspectorPanels& CurrenciesViewController::inspectorPanelInfo() {
    // Read from the resource on the first call and then shared by all panes for the life of the
    // program.
    static const InspectorPanels info =
        InspectorPanels::fromResource(QStringLiteral(":/library/CurrenciesViewInspectorPanels.plist"));
    return info;
}

StackedView* CurrenciesViewController::inspectorView() {
    contentView();
    return m_inspector;
}

void CurrenciesViewController::buildInspectorPanels() {
    // The labels are the columns' titles, whether or not the columns were read yet.
    const QList<CurrencyColumn> columns = m_columns.isEmpty() ? CurrenciesTable::columns() : m_columns;
    // The columns are captured by value because this lambda is copied into the connections below,
    // which outlive this function.
    const auto title = [columns](const QString& identifier) {
        const CurrencyColumn* column = CurrenciesTable::column(columns, identifier);
        return column ? column->title : identifier;
    };
    auto* attributes = new QWidget;
    attributes->setObjectName(QStringLiteral("attributesView"));
    auto* form = new QFormLayout(attributes);
    const auto field = [&](QPointer<QLineEdit>& made, const QString& identifier) {
        made = new QLineEdit;
        made->setObjectName(identifier + QStringLiteral("Field"));
        form->addRow(title(identifier) + QLatin1Char(':'), made);
        QLineEdit* edit = made;
        // The signal also comes when a field merely loses focus, so an untouched field is left out
        // by its modified flag. Text set by refreshInspector does not count, as setText resets
        // that flag.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, identifier, title] {
            if (!edit->isModified())
                return;
            // Reset before the commit, so a second signal raised while the commit runs, for
            // instance by a loss of focus, does not store the same text again.
            edit->setModified(false);
            commitAttribute(identifier, title(identifier), edit->text());
        });
    };
    field(m_nameField, Currency::Key::name);
    field(m_codeField, Currency::Key::currencyCode);
    field(m_symbolField, Currency::Key::currencySymbol);
    field(m_rateField, Currency::Key::exchangeRate);
    m_enabledField = new QCheckBox(title(Currency::Key::enabled));
    m_enabledField->setObjectName(QStringLiteral("enabledField"));
    form->addRow(QString(), m_enabledField);
    // The clicked signal comes from the user only, while toggled would also follow the setChecked
    // calls in refreshInspector.
    connect(m_enabledField, &QCheckBox::clicked, this,
            [this, title](bool on) { commitAttribute(Currency::Key::enabled, title(Currency::Key::enabled), on); });
    attributes->resize(260, attributes->sizeHint().height());
    m_attributesView = attributes;

    m_commentsView = PaneInspectorPanels::makeCommentsPanel(QStringLiteral("commentsView"), 260, this, m_commentField);
    // Has to come last: refreshInspector returns early without m_attributesView and uses every
    // field once it is set.
    refreshInspector();
}

// Writes to the currency the fields were filled from, not to the present selection, which may
// already have moved on when a field reports its edit.
void CurrenciesViewController::commitAttribute(const QString& identifier, const QString& title, const QVariant& value) {
    Currency* currency = m_inspected;
    if (!currency || currency->isDeleted())
        return;
    // An empty result means the value was taken. A refusal's text goes to the status bar, and the
    // refresh puts the stored values back into the fields that do not have the focus.
    if (const std::optional<QString> refusal =
            CurrenciesTable::setCellValue(document()->managedObjectContext(), currency, identifier, title, value)) {
        if (m_status)
            m_status->setText(*refusal);
        refreshInspector();
    }
}

void CurrenciesViewController::refreshInspector() {
    if (!m_attributesView)
        return;
    const QList<Currency*> selected = selectedCurrencies();
    Currency* currency = selected.size() == 1 ? selected.first() : nullptr;
    const bool another = m_inspected != currency;
    // A comment still being typed belongs to the previous currency, so it is stored before
    // m_inspected moves on. After that line it would land on the wrong currency.
    if (another)
        commitPendingEdits();
    // Filling the fields must not look like input to whoever listens to them. The blockers last
    // until the method returns, on the early return as well.
    const QSignalBlocker b1(m_nameField), b2(m_codeField), b3(m_symbolField), b4(m_rateField), b5(m_enabledField),
        b6(m_commentField);
    m_attributesView->setEnabled(currency != nullptr);
    m_commentsView->setEnabled(currency != nullptr);
    m_inspected = currency;
    if (!currency) {
        for (QLineEdit* field : {m_nameField.data(), m_codeField.data(), m_symbolField.data(), m_rateField.data()})
            field->clear();
        m_enabledField->setChecked(false);
        m_commentField->clear();
        return;
    }
    // While the same currency stays selected, the field with the focus keeps what is being typed
    // and the others are updated. With another currency every field is replaced.
    const auto show = [&](QLineEdit* field, const QString& text) {
        if (another || !field->hasFocus())
            field->setText(text);
    };
    show(m_nameField, currency->name());
    show(m_codeField, currency->currencyCode());
    show(m_symbolField, currency->currencySymbol());
    // Fifteen significant digits hide the rounding of a double: 1.1 shows as 1.1, where seventeen
    // would show 1.1000000000000001. The decimal separator follows the default locale.
    show(m_rateField, QLocale().toString(currency->exchangeRate(), 'g', 15));
    m_rateField->setReadOnly(!CurrenciesTable::isEditable(currency, Currency::Key::exchangeRate));
    m_enabledField->setChecked(currency->enabled());
    // The comment is guarded by its modified flag instead of the focus, so unsaved text survives a
    // refresh of the same currency.
    if (another || !m_commentField->document()->isModified())
        m_commentField->setPlainText(currency->comment());
}

// Stores only the comment, as the other fields commit by their own signals. Does nothing before
// the panels exist or once the currency is gone or deleted.
void CurrenciesViewController::commitPendingEdits() {
    if (!m_commentField || !m_inspected || m_inspected->isDeleted())
        return;
    if (m_commentField->document()->isModified()) {
        // Cleared first, so a nested call during setComment finds nothing left to store.
        m_commentField->document()->setModified(false);
        CurrenciesTable::setComment(document()->managedObjectContext(), m_inspected, m_commentField->toPlainText());
    }
}

bool CurrenciesViewController::eventFilter(QObject* watched, QEvent* event) {
    // A plain text edit has no editingFinished signal, so losing the focus ends the edit. The
    // event is passed on, since the field needs it too.
    if (watched == m_commentField && event->type() == QEvent::FocusOut)
        commitPendingEdits();
    return AccountingLibraryViewController::eventFilter(watched, event);
}

// ---- View Options

QWidget* CurrenciesViewController::loadViewOptionsView() {
    contentView();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("CurrenciesViewOptions"));
    auto* layout = new QVBoxLayout(view);
    QHash<QString, QString> titles;
    for (const CurrencyColumn& column : m_columns)
        titles.insert(column.identifier, column.title);
    layout->addWidget(ViewOptionsColumnsBox::make(
        CurrenciesTable::viewOptionsItems(), titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& identifier, bool on) {
            // The box reports an identifier while setColumnShown takes an index, so the index is
            // looked up at each click in the columns as they are then.
            for (int i = 0; i < m_columns.size(); ++i)
                if (m_columns[i].identifier == identifier)
                    setColumnShown(i, on);
        }));

    auto* statusBox = new QGroupBox(tr("Status Bar"));
    statusBox->setObjectName(QStringLiteral("statusBarBox"));
    auto* statusLayout = new QVBoxLayout(statusBox);
    const std::pair<QString, QString> statusKeys[] = {
        {CurrenciesTable::ShowsItemCountKey, tr("Show item count")},
        {CurrenciesTable::ShowsHiddenCountKey, tr("Show hidden count")},
        {CurrenciesTable::ShowsSelectedCountKey, tr("Show selected count")}};
    for (const auto& [key, title] : statusKeys) {
        auto* box = new QCheckBox(title);
        box->setObjectName(key);
        // Set before the connection is made, so showing the stored setting does not write it back.
        box->setChecked(settingsValue(key).toBool());
        // A plain copy for the lambda, which outlives the loop; capturing a structured binding
        // itself is not allowed before C++20.
        const QString k = key;
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            setUserDefaultsValue(on, k);
            refreshStatusBarCaption();
        });
        statusLayout->addWidget(box);
    }
    layout->addWidget(statusBox);
    layout->addStretch(1);
    view->resize(view->sizeHint());
    return view;
}

bool CurrenciesViewController::refreshViewOptionsWindow() {
    // Column boxes follow columns shown or hidden since the page was built.
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf

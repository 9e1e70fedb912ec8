/*
 * Turns one named property of a register row into what a cell shows, matches in a search, edits
 * and writes back. make() picks a column kind by identifier; rowOf() then tells a leg from a
 * group, value() or groupValue() reads it, and text() words it through a formatter fitted to the
 * currency or the cell's width. Typed text goes the other way: read() parses it or reports an
 * error, and commit() stores it. A search asks showsText(), which tries cheap refusals before
 * wording a cell. Formatters and recent answers are kept in the column, each with the state it
 * depends on, and are made again when that state changes.
 */
#include "register/RegisterColumn.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/DateTexts.h"
#include "foundation/Formatter.h"
#include "foundation/MoneyFormatter.h"
#include "foundation/TextSearch.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LegValues.h"
#include "model/PlannedLeg.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsChanges.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerView.h"
#include "register/RegisterColumnHelpers.h"
#include "register/RegisterColumnKinds.h"
#include "register/RegisterColumnLayout.h"
#include "uikit/ColumnFormatterRegistry.h"
#include "uikit/OutlineEnumerator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <limits>
#include <optional>
#include <typeinfo>
#include <unordered_map>

namespace wf {

namespace registercolumn {

// The context string is part of the lookup: texts here are found only under this name in the
// translation tables.
QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }

// Rows are nearly always plain legs, known by their exact class without a search of the class tree: a search
// asks this of every cell of every row.
LedgerTransaction* plainLeg(Object* object) {
    // An exact match leaves subclasses out, so null means "not a plain leg", not "not a leg";
    // callers that accept subclasses go on to a dynamic cast.
    return object && typeid(*object) == typeid(LedgerTransaction) ? static_cast<LedgerTransaction*>(object) : nullptr;
}

// The quick test for a plain leg comes first, and the general cast runs just for the other
// classes. Null when the value holds no managed object.
ManagedObject* managed(const QVariant& value) {
    if (LedgerTransaction* leg = plainLeg(toObject(value)))
        return leg;
    return objectAs<ManagedObject>(value);
}

// A plain leg cannot be a group, so the common row is answered without the cast.
bool isGroupRow(const OutlineItem& item) {
    if (plainLeg(toObject(item.object())))
        return false;
    return objectAs<GenericGroup>(item.object()) != nullptr;
}

// Empty and unreadable values give nullopt rather than zero, so callers can skip them: the text
// "12.5" gives 12.5, the text "abc" gives nothing.
std::optional<Decimal> toDecimal(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // A Decimal is handed on as it is; a trip through double could change its digits.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<Decimal>(Decimal::fromDouble(d)) : std::nullopt;
}

double doubleOf(const QVariant& v) {
    // Typed amounts arrive as Decimal, which QVariant::toDouble reads as 0.
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toDouble() : v.toDouble();
}

// The object's own currency, by class, from the most common kind to the rarest test. Null for a
// null object, for other classes and for an object without a currency; lookCurrency() adds the
// fallbacks.
Currency* currencyOf(ManagedObject* object) {
    if (LedgerTransaction* leg = plainLeg(object))
        return leg->currency();
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        return leg->currency();
    if (auto* memorized = dynamic_cast<TemplateTransaction*>(object))
        return memorized->currency();
    if (auto* scheduled = dynamic_cast<ScheduledTransaction*>(object))
        return scheduled->currency();
    // A group's rows are its account's: the group answers its account's currency, else the ledger's.
    if (dynamic_cast<GenericGroup*>(object)) {
        // The order matters: the account's currency wins and the ledger's is used when the first
        // key is unanswered or empty. keyPathValue() returns nothing for a key the group lacks, so
        // the loop simply moves on.
        for (const char* key : {"currency", "baseCurrency"})
            if (auto* currency = objectAs<Currency>(RegisterColumn::keyPathValue(object, QString::fromLatin1(key))))
                return currency;
    }
    return nullptr;
}

// Each currency is compared by identity with the first, which is enough: one difference anywhere
// means a mix. No account or a single one is no mix; accounts in A, A and B are.
bool mixCurrencies(const QList<LedgerAccount*>& accounts) {
    if (accounts.size() < 2)
        return false;
    Currency* first = accounts.first()->currency();
    for (qsizetype i = 1; i < accounts.size(); ++i)
        if (accounts[i]->currency() != first)
            return true;
    return false;
}

Currency* homeCurrencyOf(AccountingDocument* document) {
    AccountingLibrary* library = document ? document->accountingLibrary() : nullptr;
    return library ? library->homeCurrency() : nullptr;
}

// Adds up the key over the rows below the group. Nested group rows are skipped because the walk
// reaches their members too, and counting both would add the same amounts twice. Rows with no
// readable value add nothing. With enteredLegsOnly, rows that are not LedgerTransaction objects
// are left out.
Decimal sumOfRows(OutlineItem& group, const QString& key, bool enteredLegsOnly) {
    // Sums are decimal: a float loses cents on a few hundred rows.
    Decimal sum;
    for (OutlineEnumerator e = group.depthFirstEnumerator(); OutlineItemPtr row = e.nextObject();) {
        if (isGroupRow(*row))
            continue;
        ManagedObject* o = managed(row->object());
        if (!o || (enteredLegsOnly && !dynamic_cast<LedgerTransaction*>(o)))
            continue;
        if (auto d = toDecimal(o->valueForKey(key)))
            sum = sum.adding(*d);
    }
    return sum;
}

} // namespace registercolumn

using namespace registercolumn;

// What the column has made for wording its cells. The whole set is replaced when the defaults'
// change count moves, so formatters and worded dates go out of date together.
struct RegisterColumn::Formatters {
    quint64 defaults = 0; // the defaults' change count they were made at
    std::vector<std::pair<int, CalendarDateFormatter>> dates;
    // Held by pointer, so a formatter stays where it is when the list grows; the dates above are
    // held by value and do move.
    std::vector<std::pair<MoneyLook, std::unique_ptr<MoneyFormatter>>> money;
    // Each date's text once per style: a search reads the date of every row, and rows share their days.
    std::unordered_map<int, DateTexts> dateTexts;
};

// --- The list ---

void RegisterColumnList::append(std::unique_ptr<RegisterColumn> column) {
    // The version tells holders of earlier results that the set of columns has changed.
    ++m_version;
    // The remembered lookup is dropped because its answer may be "none" for the very identifier
    // being added.
    m_lastAsked = QString();
    m_lastFound = nullptr;
    // The raw pointer has to be taken before the move below, which leaves the parameter null.
    m_byIdentifier.insert(column->identifier, column.get());
    m_columns.push_back(std::move(column));
}

// The list owns the columns, while the index and the remembered lookup hold bare pointers to them.
// They are emptied together so that no pointer outlives its column; column pointers handed out
// earlier end here too.
void RegisterColumnList::clear() {
    ++m_version;
    m_lastAsked = QString();
    m_lastFound = nullptr;
    m_byIdentifier.clear();
    m_columns.clear();
}

// --- Making ---

namespace {

const QString FrequencyKey = QStringLiteral("calendarEvent.frequency");
const QString OccurrencesKey = QStringLiteral("calendarEvent.iterations");
const QString LastOccurrenceKey = QStringLiteral("calendarEvent.dateOfLastOccurrence");

bool isDateIdentifier(const QString& id) {
    // The last-occurrence path is named on its own because it does not end in "Date".
    return id == LedgerTransaction::Key::date || id.endsWith(QStringLiteral("Date")) || id == LastOccurrenceKey;
}

// The first match wins, so the exact calendar keys stand before the general tests. An identifier
// no test knows becomes a text column, so the result is not null.
std::unique_ptr<RegisterColumn> makeKind(const QString& id, RegisterColumn::Host& pane) {
    static const QString Investment = QStringLiteral("investmentTransaction.");
    if (id == FrequencyKey)
        return std::make_unique<ScheduleColumn>(id, pane, ScheduleColumn::Frequency);
    if (id == OccurrencesKey)
        return std::make_unique<ScheduleColumn>(id, pane, ScheduleColumn::Occurrences);
    if (id == LastOccurrenceKey)
        return std::make_unique<ScheduleColumn>(id, pane, ScheduleColumn::LastOccurrence);
    if (id == LedgerTransaction::Key::name)
        return std::make_unique<NameColumn>(id, pane);
    if (id == LedgerTransaction::Key::chequeNumber)
        return std::make_unique<ChequeNumberColumn>(id, pane);
    // The suffix test stands before the investment prefix test: an investment path ending in
    // "Date" becomes a date column, not an investment column.
    if (id == LedgerTransaction::Key::date || id.endsWith(QStringLiteral("Date")))
        return std::make_unique<DateColumn>(id, pane);
    if (id == LedgerTransaction::Key::cleared)
        return std::make_unique<ClearedColumn>(id, pane);
    if (id == LedgerTransaction::Key::amount || id == LedgerTransaction::Key::debitAmount ||
        id == LedgerTransaction::Key::creditAmount)
        return std::make_unique<AmountColumn>(id, pane);
    if (id == LedgerTransaction::Key::originalAmount || id == LedgerTransaction::Key::baseCurrencyAmount)
        return std::make_unique<ForeignAmountColumn>(id, pane);
    if (id == LedgerTransaction::Key::exchangeRate)
        return std::make_unique<ExchangeRateColumn>(id, pane);
    if (id == RegisterColumn::Host::BalanceKey)
        return std::make_unique<BalanceColumn>(id, pane);
    if (id == LedgerTransaction::Key::realizedGain)
        return std::make_unique<RealizedGainColumn>(id, pane);
    if (id == LedgerTransaction::Key::account)
        return std::make_unique<AccountColumn>(id, pane);
    if (id == QStringLiteral("transferAccount"))
        return std::make_unique<TransferAccountColumn>(id, pane);
    if (id == QStringLiteral("originalCurrency.name"))
        return std::make_unique<OriginalCurrencyColumn>(id, pane);
    if (id.startsWith(Investment))
        return std::make_unique<InvestmentColumn>(id, pane);
    if (id == PlannedLeg::Key::attachments)
        return std::make_unique<UnshownColumn>(id, pane);
    return std::make_unique<TextColumn>(id, pane);
}

} // namespace

// The suffix test lets a key path ending in realizedGain be coloured like the plain key.
RegisterColumn::RegisterColumn(const QString& identifier, Host& pane) : identifier(identifier), m_pane(pane) {
    m_coloursBySign = identifier.endsWith(QStringLiteral("realizedGain"));
    m_blankInGroups = identifier == QStringLiteral("transactionType");
}

// Defined here, where Formatters is a complete type, as the owning pointer's deletion needs.
RegisterColumn::~RegisterColumn() = default;

// Builds a column from its stored definition, or returns null when the definition has no
// identifier, so callers must test the result. Missing entries fall back differently: editable is
// true and the width 80, while sortable, visible and isOutlineColumn are false.
std::unique_ptr<RegisterColumn> RegisterColumn::make(const QVariantMap& d, Host& pane) {
    const TableColumnDefinition definition = TableColumnDefinition::fromDictionary(d);
    const QString id = definition.identifier.value_or(QString());
    if (id.isEmpty())
        return nullptr;
    std::unique_ptr<RegisterColumn> c = makeKind(id, pane);
    c->definition = definition;
    c->title = definition.title.value_or(QString());
    c->editable = definition.editable.value_or(true);
    c->sortable = d.value("sortable").toBool();
    c->visible = d.value("visible").toBool();
    c->isOutlineColumn = d.value("isOutlineColumn").toBool();
    c->width = definition.width.value_or(80);
    c->isDate = isDateIdentifier(id);
    c->isCheckBox = definition.dataCell && definition.dataCell->className == QStringLiteral("NSButtonCell");
    if (definition.formatter)
        c->formatter = ColumnFormatterRegistry::make(definition.formatter->className, definition.formatter->properties);
    // Judged by the formatter's class, so it must follow the line that makes the formatter;
    // without a formatter it is false. readThrough() relies on it to check typed amounts.
    c->isMoney = dynamic_cast<MoneyFormatter*>(c->formatter.get()) != nullptr;
    return c;
}

// A column for an identifier that has no definition. It gets no formatter, so values other than
// dates are worded plainly unless the kind does otherwise, and its title is the identifier itself
// except for the cleared date.
std::unique_ptr<RegisterColumn> RegisterColumn::undefined(const QString& identifier, Host& pane) {
    std::unique_ptr<RegisterColumn> c = makeKind(identifier, pane);
    c->title = identifier == LedgerTransaction::Key::clearedDate ? tr("Cleared") : identifier;
    // Shown and read as the user's dates, as the date column's are.
    c->isDate = isDateIdentifier(identifier);
    return c;
}

// --- Reading the books ---

bool RegisterColumn::answersKeyPath(const ManagedObject* object, const QString& keyPath) {
    // The namespace must be spelled out: the plain name would find this member again and call
    // itself without end.
    return wf::answersKeyPath(object, keyPath);
}

// A read that may be tried on whatever object a row holds: a null object or a path it does not
// answer gives an empty value.
QVariant RegisterColumn::keyPathValue(const ManagedObject* object, const QString& keyPath) {
    if (!object || !answersKeyPath(object, keyPath))
        return {};
    // A plain key is the object's own value: no walk of a path.
    return keyPath.contains(QLatin1Char('.')) ? object->valueForKeyPath(keyPath) : object->valueForKey(keyPath);
}

// Zero and false count as values; just invalid, null and empty-text variants are empty.
bool RegisterColumn::isEmptyValue(const QVariant& v) {
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// A key the object does not answer is passed over silently, so a caller who needs to know must ask
// answersKeyPath() first.
void RegisterColumn::setIfAnswered(ManagedObject* object, const QVariant& value, const QString& keyPath) const {
    if (answersKeyPath(object, keyPath))
        object->setValueForKeyPath(value, keyPath);
}

QVariant RegisterColumn::value(ManagedObject* leg, OutlineItem&) const {
    if (!leg)
        return {};
    // A plain key is read through its accessor in the class's table, found once per table: a search reads every
    // row. Where the table has none, the key path is asked as ever.
    const KeyValueTable& table = leg->keyTable();
    // The table's address is the whole key of this one-place memory: a run of rows of one class
    // does one lookup, and a row of another class replaces it.
    if (&table != m_plainKey.table) {
        m_plainKey.table = &table;
        const KeyValueTable::Accessor* accessor =
            identifier.contains(QLatin1Char('.')) ? nullptr : table.find(identifier);
        // An accessor without a getter counts as none. The null is remembered as well, so a dotted
        // identifier or an unknown key is not looked up again for each row and goes straight to
        // keyPathValue().
        m_plainKey.accessor = accessor && accessor->get ? accessor : nullptr;
    }
    if (m_plainKey.accessor)
        return m_plainKey.accessor->get(*leg);
    return keyPathValue(leg, identifier);
}

// A group shows the value of its last visible child: children worth 10, 20 and 30 show 30. When
// that child is itself a group, valueOf() goes down into it in the same way. A group with no
// visible children is blank.
QVariant RegisterColumn::groupValue(GenericGroup*, OutlineItem& item) const {
    if (m_blankInGroups)
        return {};
    const qsizetype n = item.numberOfVisibleItems();
    if (n == 0)
        return {};
    OutlineItemPtr last = item.visibleItemAtIndex(n - 1);
    return valueOf(*last);
}

// Sorts a row once so that later steps need no further casts. The third field is filled just for
// exact plain legs, which lets showsText() offer them to plainLegShowsText().
RegisterColumn::Row RegisterColumn::rowOf(const OutlineItem& item) {
    if (LedgerTransaction* leg = plainLeg(toObject(item.object())))
        return {leg, false, leg};
    return {objectAs<ManagedObject>(item.object()), objectAs<GenericGroup>(item.object()) != nullptr};
}

QVariant RegisterColumn::valueOf(OutlineItem& item) const {
    const Row row = rowOf(item);
    return valueOf(item, row.object, row.group);
}

// Takes a row already sorted by rowOf(), sparing a second round of casts. Groups go to
// groupValue() and other objects to value(); a row without an object is blank.
QVariant RegisterColumn::valueOf(OutlineItem& item, ManagedObject* object, bool group) const {
    if (group)
        return groupValue(objectAs<GenericGroup>(item.object()), item);
    return object ? value(object, item) : QVariant();
}

// --- Showing ---

CellContent RegisterColumn::valued(OutlineItem& item, ManagedObject* object, bool group) const {
    CellContent cell;
    cell.value = valueOf(item, object, group);
    cell.bold = group;
    const LedgerView* view = m_pane.view();
    // A suggestion is offered only in the one row being edited, and only where its own value would
    // show as nothing, so it does not cover entered data. It changes the cell alone; the leg is
    // not written here.
    if (m_pane.templateTransaction() && !group && view && view->editedItem() == &item &&
        (!cell.value.isValid() || cell.value.isNull() || Host::textOf(cell.value).isEmpty())) {
        const QVariant suggested = m_pane.templateTransactionValueForKeyPath(identifier);
        if (suggested.isValid() && !suggested.isNull()) {
            cell.value = suggested;
            // content() greys the text by this flag.
            cell.suggested = true;
        }
    }
    return cell;
}

// The full way to a cell's text. showsText() takes shortcuts around it, and must give the same
// answer as a search in this text would.
QString RegisterColumn::shownText(OutlineItem& item, double width) const {
    if (isCheckBox)
        return {};
    const Row row = rowOf(item);
    CellContent cell = valued(item, row.object, row.group);
    dressText(cell, row.object, item, width);
    return cell.text;
}

bool RegisterColumn::showsText(OutlineItem& item, double width, const QString& text) const {
    return showsText(item, rowOf(item), width, text);
}

// Each shortcut below may answer only when it is certain; in doubt the cell is read and worded as
// usual. The row is passed along so that what one column finds out about it, such as whether it is
// being edited, can serve the next.
bool RegisterColumn::showsText(OutlineItem& item, const Row& row, double width, const QString& text) const {
    if (isCheckBox)
        return sought(text).isIn(QStringView()); // a check box shows no text
    ManagedObject* leg = row.object;
    if (!row.edited) {
        const LedgerView* view = m_pane.view();
        row.edited = view && view->editedItem() == &item;
    }
    // An amount its look cannot show, or no amount (an empty cell), holds no text: the value is not read. The row
    // being edited may show a memorized suggestion in place of its value, and is read.
    if (leg && !row.group && !text.isEmpty() && holdsOnlyAmounts(leg)) {
        const bool maySuggest = *row.edited && m_pane.templateTransaction();
        // Only a definite "no" ends the search here. No answer, or "perhaps", goes on to read the
        // value.
        if (const std::optional<bool> may = maySuggest ? std::nullopt : moneyMayShow(leg, text, &row); may && !*may)
            return false;
    }
    // The row being edited is kept out because plainLegShowsText() looks at the leg's own value
    // and knows nothing of a suggestion.
    if (row.plain && !*row.edited)
        if (const std::optional<bool> shows = plainLegShowsText(*row.plain, width, text))
            return *shows;
    CellContent cell = valued(item, leg, row.group);
    // A second chance to refuse, now that the value is known, before the cost of formatting it.
    if (!dressedTextMayHold(cell, leg, text))
        return false;
    // Dates are worded by text() alone.
    if (isDate && cell.value.typeId() == QMetaType::QDateTime)
        return dateShowsText(*static_cast<const QDateTime*>(cell.value.constData()), leg, width, text);
    dressText(cell, leg, item, width);
    return sought(text).isIn(cell.text);
}

const SoughtText& RegisterColumn::sought(const QString& text) const {
    // Comparing the address and length avoids comparing characters for each cell. The copy kept
    // here holds on to those characters, so their address cannot come back with another text. An
    // equal text stored elsewhere just costs another folding.
    if (!m_sought || m_sought->text.constData() != text.constData() || m_sought->text.size() != text.size())
        m_sought.emplace(text);
    return m_sought->folded;
}

// Remembers the last date's answer, since neighbouring rows often share a day. The width counts
// only through the style it leads to, so cells of different widths with one style share the
// answer. The leg plays no part in wording a date.
bool RegisterColumn::dateShowsText(const QDateTime& date, ManagedObject* leg, double width, const QString& text) const {
    const int style = m_pane.dateStyleForWidth(width);
    const quint64 defaults = userDefaultsChangeCount();
    // Equal instants of one kind (not in a named zone, at one offset) read alike.
    const DateAnswer* known = m_dateAnswer ? &*m_dateAnswer : nullptr;
    // Equality of two date-times compares instants, which may read as different days at different
    // offsets. So the kind, and for fixed offsets the offset, must match as well; dates in a named
    // zone are worded afresh each time.
    if (known && known->style == style && known->defaults == defaults && known->text.constData() == text.constData() &&
        known->text.size() == text.size() && date.timeSpec() != Qt::TimeZone &&
        known->date.timeSpec() == date.timeSpec() &&
        (date.timeSpec() != Qt::OffsetFromUTC || known->date.offsetFromUtc() == date.offsetFromUtc()) &&
        known->date == date)
        return known->found;
    // The member has to be named through this because the parameter hides it.
    const bool found = sought(text).isIn(this->text(QVariant(date), leg, width));
    m_dateAnswer = DateAnswer{date, style, defaults, text, found};
    return found;
}

// False means the text is surely absent; true means merely that the cell must be worded to find
// out. Text values, dates and cells that already have their text bypass the money formatter, so
// its limits say nothing about them.
bool RegisterColumn::dressedTextMayHold(const CellContent& cell, ManagedObject* leg, const QString& text) const {
    // As dressText() and text() word a cell: only an amount shown through a money formatter is judged.
    const QVariant& value = cell.value;
    if (!cell.text.isEmpty() || !formatter || !value.isValid() || value.isNull() ||
        value.typeId() == QMetaType::QString || (isDate && value.typeId() == QMetaType::QDateTime))
        return true;
    return moneyMayShow(leg, text, nullptr).value_or(true);
}

// Three answers: nothing when the column has no money formatter, false when the look cannot
// produce the text, and true when it might. The last answer is kept, since most rows share a
// currency.
std::optional<bool> RegisterColumn::moneyMayShow(ManagedObject* leg, const QString& text, const Row* row) const {
    const MoneyFormatter* money = formatter ? columnMoneyFormatter() : nullptr;
    if (!money)
        return std::nullopt;
    const std::optional<const Currency*> currency = lookCurrency(leg, row);
    // No answer is not the same as a null currency. Null is a known look without a code and can be
    // remembered; with no answer, the look is worked out for this leg and not kept.
    if (!currency)
        return moneyFormatter(*money, moneyLook(leg)).mayShowText(text);
    const ObjectContext* context = leg ? leg->managedObjectContext() : nullptr;
    const bool mixed = accountsMixCurrencies();
    // A currency keeps its address when its code or decimal places are edited, so the pointer
    // alone would not show that the look has changed. The count of writes is compared for that.
    const quint64 writes = context ? context->valueWrites() : 0;
    const quint64 defaults = userDefaultsChangeCount();
    if (!m_lookAnswer || m_lookAnswer->currency != *currency || m_lookAnswer->mixed != mixed ||
        m_lookAnswer->writes != writes || m_lookAnswer->defaults != defaults ||
        m_lookAnswer->text.constData() != text.constData() || m_lookAnswer->text.size() != text.size())
        m_lookAnswer = LookAnswer{*currency, mixed, writes,
                                  defaults,  text,  moneyFormatter(*money, moneyLook(leg)).mayShowText(text)};
    return m_lookAnswer->may;
}

const MoneyFormatter* RegisterColumn::columnMoneyFormatter() const {
    const Formatter* f = formatter.get();
    if (!f)
        return nullptr;
    const std::type_info* type = &typeid(*f);
    // The class is compared as well as the address, because a replaced formatter may be created
    // where the old one stood. Without that, a pointer to another class could be taken for a money
    // formatter.
    if (f != m_castFormatter || type != m_castType) {
        m_castFormatter = f;
        m_castType = type;
        m_castMoney = dynamic_cast<const MoneyFormatter*>(f);
    }
    return m_castMoney;
}

// The cell as drawn. The colours are set in order of rising weight: sign colours from dress(),
// then grey for a suggestion, then the default colour for a selected row, which clears both.
CellContent RegisterColumn::content(OutlineItem& item, double width, bool selected) const {
    const Row row = rowOf(item);
    CellContent cell = valued(item, row.object, row.group);
    const bool group = cell.bold;
    ManagedObject* object = row.object;
    if (isCheckBox) {
        cell.checkBox = true;
        // A group has no state of its own to tick, so its box is empty and disabled.
        cell.checked = !group && cell.value.toBool();
        cell.enabled = !group;
        return cell;
    }
    dress(cell, object, item, width, selected);
    if (cell.suggested)
        cell.textColour = QColor(Qt::gray);
    if (selected)
        cell.textColour = QColor();
    return cell;
}

// Text already put into the cell stands; just an empty one is filled from the value.
void RegisterColumn::dressText(CellContent& cell, ManagedObject* leg, OutlineItem&, double width) const {
    if (cell.text.isEmpty())
        cell.text = text(cell.value, leg, width);
}

void RegisterColumn::dress(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width, bool) const {
    dressText(cell, leg, item, width);
    // The colour comes from the value, not the text: -5 is red, 5 is green, and zero or an
    // unreadable value keeps the default.
    if (m_coloursBySign)
        if (auto d = toDecimal(cell.value)) {
            if (d->isNegative())
                cell.textColour = QColor::fromRgbF(0.8f, 0, 0);
            else if (!d->isZero())
                cell.textColour = QColor::fromRgbF(0, 0.5f, 0);
        }
}

namespace {
// Looks are few (one per currency shown): more means something unforeseen, and the list starts again.
constexpr std::size_t MostMoneyLooks = 16;
} // namespace

// One formatter per style, made on first use. The reference lasts until another style is added or
// the defaults change, so use it at once and do not keep it.
const CalendarDateFormatter& RegisterColumn::dateFormatter(int style) const {
    if (!m_formatters || m_formatters->defaults != userDefaultsChangeCount()) {
        m_formatters = std::make_unique<Formatters>();
        m_formatters->defaults = userDefaultsChangeCount();
    }
    for (const auto& [kept, f] : m_formatters->dates)
        if (kept == style)
            return f;
    m_formatters->dates.emplace_back(style,
                                     CalendarDateFormatter(RegisterColumnLayout::dateFormatForStyle(style), false));
    return m_formatters->dates.back().second;
}

// Copies the column's formatter and changes the copy, so the column's own settings stay as
// defined. Copies are found by look alone, so callers must pass this column's own formatter. The
// reference ends when the list is emptied or the defaults change.
const MoneyFormatter& RegisterColumn::moneyFormatter(const MoneyFormatter& column, const MoneyLook& look) const {
    if (!m_formatters || m_formatters->defaults != userDefaultsChangeCount()) {
        m_formatters = std::make_unique<Formatters>();
        m_formatters->defaults = userDefaultsChangeCount();
    }
    for (const auto& [kept, f] : m_formatters->money)
        if (kept == look)
            return *f;
    // With 16 looks kept, asking for a seventeenth empties the list before adding the new one.
    if (m_formatters->money.size() >= MostMoneyLooks)
        m_formatters->money.clear();
    auto f = std::make_unique<MoneyFormatter>(column);
    // A part of the look that is not set leaves the column formatter's own setting in place.
    if (look.displaysCurrency)
        f->setDisplaysCurrency(*look.displaysCurrency);
    if (look.currencyCode)
        f->setCurrencyCode(*look.currencyCode);
    if (look.decimalPlaces)
        f->setDecimalPlaces(*look.decimalPlaces);
    m_formatters->money.emplace_back(look, std::move(f));
    return *m_formatters->money.back().second;
}

QString RegisterColumn::text(const QVariant& value, ManagedObject* leg, double width) const {
    if (isDate && value.typeId() == QMetaType::QDateTime) {
        const int style = m_pane.dateStyleForWidth(width);
        // This call must come before the next line: it creates or renews m_formatters, which that
        // line uses without a test.
        const CalendarDateFormatter& dates = dateFormatter(style); // made again when the defaults changed
        return m_formatters->dateTexts[style].text(dates, value);
    }
    // Text values skip the formatter and are shown as they are.
    if (formatter && value.isValid() && !value.isNull() && value.typeId() != QMetaType::QString) {
        if (const MoneyFormatter* money = columnMoneyFormatter())
            return moneyFormatter(*money, moneyLook(leg)).stringForObjectValue(value);
        return formatter->stringForObjectValue(value);
    }
    return Host::textOf(value);
}

// Words an amount that belongs to no row, in a given currency. Where money formatting does not
// apply it falls back to text() with the column's own width, as there is no cell to measure.
QString RegisterColumn::figureText(const QVariant& value, const Currency* currency) const {
    const MoneyFormatter* money = columnMoneyFormatter();
    if (!money || !value.isValid() || value.isNull() || value.typeId() == QMetaType::QString)
        return text(value, nullptr, width);
    return moneyFormatter(*money, figureLook(currency)).stringForObjectValue(value);
}

// With no currency the code is empty and two decimal places are used. A currency with 0 places
// shows 1500 without decimals.
RegisterColumn::MoneyLook RegisterColumn::figureLook(const Currency* currency) const {
    MoneyLook look;
    look.displaysCurrency = accountsMixCurrencies();
    look.currencyCode = currency ? currency->currencyCode() : QString();
    look.decimalPlaces = currency ? unsigned(currency->decimalPlaces()) : 2;
    return look;
}

// Looks for a currency in order: the object's own, a leg's base currency, then for a group the one
// currency of the shown accounts. If those accounts mix currencies the group gets null rather than
// an arbitrary pick.
std::optional<const Currency*> RegisterColumn::lookCurrency(ManagedObject* object, const Row* row) const {
    // The row's remembered currency is used just when it was found for this same object.
    if (row && row->object == object && row->currency)
        return row->currency;
    const Currency* currency = currencyOf(object);
    if (!currency) {
        if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
            currency = leg->baseCurrency();
        else if (dynamic_cast<GenericGroup*>(object) && !m_pane.accounts().isEmpty() && !accountsMixCurrencies())
            // A group of no account holds the shown accounts' rows, all in their one currency.
            currency = m_pane.accounts().first()->currency();
    }
    // A null result is stored too, so the other columns do not repeat a search that found nothing.
    if (row && row->object == object)
        row->currency = currency;
    return currency;
}

bool RegisterColumn::accountsMixCurrencies() const { return mixCurrencies(m_pane.accounts()); }

RegisterColumn::MoneyLook RegisterColumn::moneyLook(ManagedObject* object) const {
    // The formatter puts the currency's code, not its symbol, into the amount when it displays the currency.
    const Currency* currency = *RegisterColumn::lookCurrency(object, nullptr);
    MoneyLook look;
    look.displaysCurrency = accountsMixCurrencies();
    look.currencyCode = currency ? currency->currencyCode() : QString();
    look.decimalPlaces = currency ? unsigned(currency->decimalPlaces()) : 2;
    return look;
}

// The text an editor opens with. It is built from the stored value, without a suggestion, and an
// empty value opens empty.
QString RegisterColumn::editingString(OutlineItem& item) const {
    const QVariant value = valueOf(item);
    if (!value.isValid() || value.isNull())
        return {};
    // The same short system format that DateColumn::readDate() parses, whatever style the cell's
    // width selects, so an untouched date can be read back.
    if (isDate && value.typeId() == QMetaType::QDateTime)
        return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(value);
    if (formatter && value.typeId() != QMetaType::QString) {
        // An amount opens in its currency's places, as the cell shows it.
        if (const MoneyFormatter* money = columnMoneyFormatter())
            return moneyFormatter(*money, moneyLook(rowOf(item).object)).editingStringForObjectValue(value);
        return formatter->editingStringForObjectValue(value);
    }
    return Host::textOf(value);
}

// --- Editing ---

bool RegisterColumn::isEditable(ManagedObject* leg) const {
    // A key the row cannot take is no cell to type into: what was typed would go nowhere.
    if (!leg || isKeyPath())
        return answersKeyPath(leg, identifier);
    // For a plain key the answer depends on the class's table and the entity, so one answer serves
    // a run of like rows. A dotted path depends on the objects the row refers to and is asked
    // afresh above.
    const void* table = &leg->keyTable();
    const void* entity = leg->entity();
    if (!m_editableAnswer || m_editableAnswer->table != table || m_editableAnswer->entity != entity)
        m_editableAnswer = EditableAnswer{table, entity, answersKeyPath(leg, identifier)};
    return m_editableAnswer->answers;
}

bool RegisterColumn::isKeyPath() const {
    // The view asks for every row it lays out: the identifier is looked through again only when it is another
    // text (the one held keeps its characters where they are).
    if (identifier.constData() != m_keyPathOf.constData() || identifier.size() != m_keyPathOf.size()) {
        m_keyPathOf = identifier;
        m_isKeyPath = identifier.contains(QLatin1Char('.'));
    }
    return m_isKeyPath;
}

// Without a formatter, or for a check box, the typed text is taken as it stands and no error is
// possible.
RegisterColumn::Reading RegisterColumn::read(const QString& text) const {
    if (!formatter || isCheckBox)
        return {text, {}};
    return readThrough(*formatter, text);
}

// Parses with the look that figureText() shows, so a displayed figure and a typed one follow the
// same currency and decimal places.
RegisterColumn::Reading RegisterColumn::readFigure(const QString& text, const Currency* currency) const {
    const MoneyFormatter* money = columnMoneyFormatter();
    if (!money)
        return read(text);
    return readThrough(moneyFormatter(*money, figureLook(currency)), text);
}

// A non-empty error means the text is refused, and callers must test it before using the value:
// the precision check below leaves the parsed value in place beside its error.
RegisterColumn::Reading RegisterColumn::readThrough(const Formatter& reader, const QString& text) const {
    const QString trimmed = text.trimmed();
    Reading reading;
    QString error;
    if (!reader.getObjectValue(&reading.value, trimmed, &error)) {
        reading.error = error.isEmpty() ? tr("\"%1\" is not a valid value.").arg(trimmed) : error;
        return reading;
    }
    // The books keep amounts in binary floating point: a figure that would come back different is refused
    // rather than stored rounded.
    if (isMoney && reading.value.metaType() == QMetaType::fromType<Decimal>()) {
        // The amount is sent through double and back, and must return equal. 1234567890123456789
        // has 19 digits and its nearest double is 1234567890123456768, so it is refused. The
        // message names 15, the number of digits a double is sure to keep.
        const Decimal typed = reading.value.value<Decimal>();
        if (!typed.isNaN() && Decimal::fromDouble(typed.toDouble()) != typed)
            reading.error = tr("The amount %1 has more significant digits than can be kept exactly (at most %2).")
                                .arg(typed.toString())
                                .arg(std::numeric_limits<double>::digits10);
    }
    return reading;
}

// The plain way to store a value; kinds with further rules override it.
void RegisterColumn::commit(const QVariant& value, ManagedObject* leg, OutlineItem&) const {
    setIfAnswered(leg, value, identifier);
}

// By default a group takes no value: what it shows comes from its members.
void RegisterColumn::commitToGroup(const QVariant&, GenericGroup*) const {}

bool RegisterColumn::acceptsCompletion(const QString&) const { return true; }

// A memorized transaction offers values for the completion keys alone. Its explanation lies on the
// template itself, not on a journal entry, so that one path is translated to the template's key.
QVariant RegisterColumn::suggestedValue(TemplateTransaction* memorized) const {
    if (!Host::completionKeys().contains(identifier))
        return {};
    return keyPathValue(memorized, identifier == QStringLiteral("journalEntry.explanation")
                                       ? TemplateTransaction::Key::explanation
                                       : identifier);
}

// --- Text, name, cheque number, date ---

TextColumn::TextColumn(const QString& identifier, Host& pane) : RegisterColumn(identifier, pane) {
    // Maps the column to the group's own property. For other identifiers the key stays empty, and
    // that is what sends groupValue() to the last child and makes commitToGroup() do nothing.
    if (identifier == LedgerTransaction::Key::name)
        m_groupKey = GenericGroup::Key::name;
    else if (identifier == QStringLiteral("journalEntry.explanation"))
        m_groupKey = GenericGroup::Key::userDescription;
    else if (identifier == GenericGroup::Key::marked)
        m_groupKey = GenericGroup::Key::marked;
}

QVariant TextColumn::groupValue(GenericGroup* group, OutlineItem& item) const {
    if (m_groupKey == GenericGroup::Key::marked)
        return group->marked();
    if (m_groupKey == GenericGroup::Key::name)
        return group->name();
    if (m_groupKey == GenericGroup::Key::userDescription)
        return group->userDescription();
    return RegisterColumn::groupValue(group, item);
}

// The marked property is left out: it is not typed as text, though commitToGroup() can still set
// it.
bool TextColumn::isEditableInGroup() const {
    return m_groupKey == GenericGroup::Key::name || m_groupKey == GenericGroup::Key::userDescription;
}

void TextColumn::commitToGroup(const QVariant& value, GenericGroup* group) const {
    // The value is converted to the property's type, since it may arrive as text or as a check box
    // state.
    if (m_groupKey == GenericGroup::Key::marked)
        group->setValueForKey(value.toBool(), m_groupKey);
    else if (!m_groupKey.isEmpty())
        group->setValueForKey(value.toString(), m_groupKey);
}

void NameColumn::commit(const QVariant& value, ManagedObject* leg, OutlineItem&) const {
    const QString name = value.toString();
    // With this preference on, the new name goes to the related legs too; otherwise just this leg
    // changes.
    if (UserDefaults::standard().boolForKey(QStringLiteral("LinkRelatedTransactionNames")))
        renameWithRelatedLegs(leg, name);
    else
        leg->setValueForKey(name, LedgerTransaction::Key::name);
}

std::optional<bool> NameColumn::plainLegShowsText(LedgerTransaction& leg, double, const QString& text) const {
    // The name as the key's accessor reads it, shown as it is.
    return sought(text).isIn(leg.name());
}

// Returns a question to put before the number is stored, or nothing when it can be stored straight
// away. It is asked just in the ledger view, for a non-empty text, on a leg with an account, and
// unless the user has turned the warning off.
std::optional<Alert> ChequeNumberColumn::confirmation(OutlineItem& item, const QVariant& value) const {
    if (m_pane.ledgerViewType() != Host::LedgerViewType)
        return std::nullopt;
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    if (UserDefaults::standard().boolForKey(QStringLiteral("SuppressDuplicateChequeNumberWarning")))
        return std::nullopt;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    if (!leg || !leg->account())
        return std::nullopt;
    for (LedgerTransaction* other : leg->account()->transactions())
        if (other != leg && other->chequeNumber() == value.toString())
            return Alert{
                tr("Are you sure you want to duplicate an existing cheque number?"),
                tr("The cheque number \"%1\" has already been assigned to another transaction.").arg(value.toString()),
                {tr("Duplicate"), tr("Cancel")}};
    return std::nullopt;
}

QString ChequeNumberColumn::sortKeyPath() const {
    // Cheque numbers sort by their numbers: "9" before "10".
    return QStringLiteral("chequeNumber.intValue");
}

// Dates are parsed by the shared date reader, not by the column's own formatter.
RegisterColumn::Reading DateColumn::read(const QString& text) const { return readDate(text); }

// Gives either a date with no error, or an empty value with a message quoting the trimmed text.
RegisterColumn::Reading DateColumn::readDate(const QString& text) {
    const QString trimmed = text.trimmed();
    const auto date = CalendarDateFormatter::shortSystemDateFormatter().dateFromString(
        trimmed, Clock::current().currentDateTime().date());
    if (!date)
        return {{}, tr("\"%1\" is not a date.").arg(trimmed)};
    return {*date, {}};
}

QVariant DateColumn::groupValue(GenericGroup* group, OutlineItem& item) const {
    // A group stands where its first member's date puts it, as the tree reads it: the row shows that date.
    if (!group || item.numberOfVisibleItems() == 0)
        return RegisterColumn::groupValue(group, item);
    // The walk holds its own pointer to the item, so the item lives as long as the walk may be
    // used.
    const OutlineItemPtr self = item.pointer();
    auto below = [self](const OutlineItemValueSource::Visitor& visit) {
        OutlineEnumerator e = self->depthFirstEnumerator();
        while (OutlineItemPtr next = e.nextObject())
            if (next->object().isValid() && !visit(next->object()))
                return;
    };
    // Asked with the key path the column sorts by, so the date shown and the group's place among
    // the rows come from the same reading.
    return group->outlineItemValueForKeyPath(below, sortKeyPath());
}

std::optional<bool> DateColumn::plainLegShowsText(LedgerTransaction& leg, double width, const QString& text) const {
    // The entry's date, as the key's accessor reads it.
    if (!m_entryDate || !isDate)
        return std::nullopt;
    // Goes through dateShowsText() so that plain legs share the remembered answer with the
    // ordinary way.
    return dateShowsText(leg.date(), &leg, width, text);
}

// Clearing the cell is ignored and the row keeps its date.
void DateColumn::commit(const QVariant& value, ManagedObject* leg, OutlineItem&) const {
    if (isEmptyValue(value))
        return;
    // Whole days are compared, so the time of day does not matter. Today itself is refused: if
    // today is day 2460000, that day fails and 2460001 is accepted.
    if (m_pane.ledgerViewType() == Host::ScheduledViewType &&
        value.toDateTime().date().toJulianDay() <= Clock::current().todayJulianDay()) {
        // The sheet is answered later, so its callback holds the identifier, the pane and the leg
        // rather than this column.
        const QString id = identifier;
        Host& pane = m_pane;
        pane.openSheet(
            {tr("Invalid Transaction Date"),
             tr("The date for a scheduled transaction must occur in the future. Please enter a future date."),
             {tr("OK"), tr("Cancel")}},
            [&pane, leg, id](int) { pane.reopenCell(leg, id); });
        // Nothing has been stored at this point. Either button reopens the cell, as the callback
        // does not look at which was pressed.
        return;
    }
    setIfAnswered(leg, value, identifier);
}

} // namespace wf

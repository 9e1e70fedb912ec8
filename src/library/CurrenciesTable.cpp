/*
 * Supplies a table of currencies with its columns, stored settings, captions and cell values, and
 * carries its edits to the store. Column definitions come from property lists in the resources,
 * while settings pass through read and write functions given by the caller. cellValue is the base
 * for the cells: an invalid answer means there is no such cell, which isEditable turns into a
 * refusal and setCellValue into a message. Adding, deleting and editing each check first, then
 * work in one undo step and let the context process its pending changes once that step is closed.
 */
#include "library/CurrenciesTable.h"

#include "foundation/CountText.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/Error.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"

#include <QLocale>
#include <QSet>
#include <cmath>

namespace wf {

namespace {

// Whatever does not come back as a list is logged and treated as an empty one, so callers go on
// with no entries.
QVariantList readList(const QString& path) {
    Error error;
    const QVariant list = PropertyList::readFile(path, &error);
    if (list.metaType() != QMetaType::fromType<QVariantList>()) {
        log::warning(QStringLiteral("The column list %1 could not be read.").arg(path));
        return {};
    }
    return list.toList();
}

bool flag(const QVariantMap& d, const QString& key) { return d.value(key).toBool(); }

// Asks for the stored type, not whether the value could be converted: the text "12" is no number
// here. A column width stored as text is therefore ignored, while readNumber goes on to parse it.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Numbers typed in the user's way, else in the C form.
std::optional<double> readNumber(const QVariant& value) {
    if (isNumber(value))
        return value.toDouble();
    const QString text = value.toString().trimmed();
    bool ok = false;
    // The user's locale has the first say, so where the comma is the decimal sign "1,5" reads as
    // 1.5. The C form is tried only when that fails.
    double number = QLocale().toDouble(text, &ok);
    if (!ok)
        number = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional(number) : std::nullopt;
}

// Limits what setCellValue accepts; a larger value already stored is still shown.
constexpr int MaximumDecimalPlaces = 10;

} // namespace

QList<CurrencyColumn> CurrenciesTable::columns() {
    return columnsFromList(readList(QStringLiteral(":/library/CurrenciesViewColumns.plist")));
}

QList<CurrencyColumn> CurrenciesTable::columnsFromList(const QVariantList& definitions) {
    QList<CurrencyColumn> columns;
    for (const QVariant& entry : definitions) {
        const QVariantMap d = entry.toMap();
        CurrencyColumn column;
        column.definition = TableColumnDefinition::fromDictionary(d);
        column.identifier = column.definition.identifier.value_or(QString());
        // Settings, sort keys and cells are all looked up by identifier, so an entry without one
        // would be out of reach.
        if (column.identifier.isEmpty())
            continue;
        column.title = column.definition.title.value_or(QString());
        // A missing flag reads as false: a column is sortable or visible only if its entry says
        // so.
        column.sortable = flag(d, QStringLiteral("sortable"));
        column.visible = flag(d, QStringLiteral("visible"));
        column.isOutlineColumn = flag(d, QStringLiteral("isOutlineColumn"));
        columns.append(column);
    }
    return columns;
}

QStringList CurrenciesTable::viewOptionsItems() {
    QStringList items;
    for (const QVariant& v : readList(QStringLiteral(":/library/CurrenciesViewOptionsColumns.plist")))
        items << v.toString();
    return items;
}

QStringList CurrenciesTable::allowedSortKeyPaths(const QList<CurrencyColumn>& columns) {
    QStringList allowed;
    for (const CurrencyColumn& column : columns)
        if (column.sortable)
            allowed << column.identifier;
    return allowed;
}

// Points into the caller's list, so it holds only while that list lives unchanged. Of two columns
// with the same identifier the first is found.
const CurrencyColumn* CurrenciesTable::column(const QList<CurrencyColumn>& columns, const QString& identifier) {
    for (const CurrencyColumn& column : columns)
        if (column.identifier == identifier)
            return &column;
    return nullptr;
}

// Each setting falls back on its own, so one bad entry does not spoil the rest. If "name" is a
// column and "other" is not, a stored [name, other, name] becomes [name], and [other] alone gives
// the default columns.
CurrencyColumnSettings CurrenciesTable::loadColumnSettings(const QList<CurrencyColumn>& columns, const Reader& read) {
    CurrencyColumnSettings settings;
    const QVariant stored = read(VisibleColumnsKey);
    // Takes either list type, as a settings store may return a string list in the form of a
    // general one.
    if (stored.metaType() == QMetaType::fromType<QVariantList>() ||
        stored.metaType() == QMetaType::fromType<QStringList>())
        for (const QVariant& v : stored.toList()) {
            const QString identifier = v.toString();
            if (v.metaType() != QMetaType::fromType<QString>() || !column(columns, identifier)) {
                log::note(QStringLiteral("Ignoring unknown column identifier \"%1\"").arg(identifier));
                continue;
            }
            if (!settings.shown.contains(identifier))
                settings.shown << identifier;
        }
    else if (stored.isValid())
        log::note(QStringLiteral("Ignoring unknown column identifier \"%1\"").arg(stored.toString()));
    // Keeps the table from opening without columns when nothing usable was stored.
    if (settings.shown.isEmpty())
        for (const CurrencyColumn& c : columns)
            if (c.visible)
                settings.shown << c.identifier;
    // The last shown column flagged for it becomes the outline column. A stored choice then
    // replaces it, but only if that column is shown too.
    for (const CurrencyColumn& c : columns)
        if (c.isOutlineColumn && settings.shown.contains(c.identifier))
            settings.outlineColumn = c.identifier;
    const QString outline = read(OutlineColumnKey).toString();
    if (settings.shown.contains(outline))
        settings.outlineColumn = outline;
    // Infinite and NaN widths are dropped, and a column without a usable width gets no entry.
    for (const CurrencyColumn& c : columns)
        if (const QVariant width = read(columnWidthKey(c.identifier));
            isNumber(width) && std::isfinite(width.toDouble()))
            settings.widths.insert(c.identifier, width.toDouble());
    // Left unset when no list was stored, which can be told apart from a stored empty list.
    const QVariant keys = read(SortKeysKey);
    if (keys.metaType() == QMetaType::fromType<QVariantList>() || keys.metaType() == QMetaType::fromType<QStringList>())
        settings.sortKeys = keys.toStringList();
    return settings;
}

// The shown columns are written in any case. An empty outline column, a missing width or an empty
// sort order is not, so a value stored earlier for it stays in place.
void CurrenciesTable::saveColumnSettings(const CurrencyColumnSettings& settings, const Writer& write) {
    write(QVariant(settings.shown), VisibleColumnsKey);
    if (!settings.outlineColumn.isEmpty())
        write(settings.outlineColumn, OutlineColumnKey);
    for (auto it = settings.widths.cbegin(); it != settings.widths.cend(); ++it)
        write(it.value(), columnWidthKey(it.key()));
    if (settings.sortKeys && !settings.sortKeys->isEmpty())
        write(QVariant(*settings.sortKeys), SortKeysKey);
}

// A click on the leading key reverses the direction, and this is tested before the allowed list.
// Another allowed column replaces just the first key, and the direction stays. From [name,
// enabled] ascending, a click on exchangeRate gives [exchangeRate, enabled] ascending, and a
// second one makes it descending.
CurrenciesTable::HeaderClick CurrenciesTable::clickHeader(const QString& identifier, const QStringList& allowed,
                                                          CurrencySortState& state) {
    if (!state.keys.isEmpty() && state.keys.first() == identifier) {
        state.ascending = !state.ascending;
        return HeaderClick::Reversed;
    }
    if (!allowed.contains(identifier))
        return HeaderClick::ReloadOnly;
    if (state.keys.isEmpty())
        state.keys = {identifier};
    else
        state.keys.first() = identifier;
    return HeaderClick::Resorted;
}

// The item count is the main switch: without it the other two counts are not shown either. Counts
// of zero are left out, so with all three switched on 12 items, 3 hidden and 0 selected read "12
// items, 3 hidden".
QString CurrenciesTable::statusCaption(const Reader& read, qint64 total, qint64 hidden, qint64 selected) {
    if (!read(ShowsItemCountKey).toBool())
        return {};
    QString caption = countText(total, tr("%1 item"), tr("%1 items"));
    if (read(ShowsHiddenCountKey).toBool() && hidden > 0)
        caption += tr(", %1 hidden").arg(groupedCount(hidden));
    if (read(ShowsSelectedCountKey).toBool() && selected > 0)
        caption += tr(", %1 selected").arg(groupedCount(selected));
    return caption;
}

// A total of zero returns before the division. The percentage is cut to a whole number, so 1 of 3
// shows 33. The product is formed in 64 bits because a 32-bit one would overflow from an index of
// 42,949,673 on.
QString CurrenciesTable::searchProgressCaption(quint32 index, quint32 total) {
    if (total == 0)
        return {};
    return tr("Searching %1 of %2 items... (%3%)")
        .arg(groupedCount(index), groupedCount(total))
        .arg(quint64(index) * 100 / total);
}

// Without the first test an empty search would match every text, since each string contains the
// empty one.
bool CurrenciesTable::matchesSearch(const QString& text, const QString& search) {
    return !search.isEmpty() && text.contains(search, Qt::CaseInsensitive);
}

// Numbering starts at 2 and follows without a space: after "untitled currency" comes "untitled
// currency2". Names of deleted currencies are free again, and names that differ only in case count
// as different.
QString CurrenciesTable::nextUniqueCurrencyName(const AccountingLibrary* library) {
    QSet<QString> names;
    if (library)
        for (Currency* currency : library->currencies())
            if (currency && !currency->isDeleted() && !currency->name().isEmpty())
                names.insert(currency->name());
    const QString base = tr("untitled currency");
    if (!names.contains(base))
        return base;
    for (int n = 2;; ++n)
        if (const QString name = base + QString::number(n); !names.contains(name))
            return name;
}

QString CurrenciesTable::deletionRefusalTitle() { return tr("Unable to delete currencies"); }

// Answers the first reason against the deletion, or none. Each check runs over the whole list
// before the next begins, so one blocked currency refuses them all, and accounts are named before
// the home currency and securities whatever the order of the selection.
std::optional<QString> CurrenciesTable::deletionRefusal(const QList<Currency*>& currencies) {
    const auto live = [](ManagedObject* o) { return o && !o->isDeleted(); };
    for (Currency* currency : currencies)
        if (currency)
            for (ManagedObject* account : currency->accounts())
                if (live(account))
                    return tr("There are accounts denominated in one or more of the selected currencies.");
    for (Currency* currency : currencies)
        if (currency && currency->isHomeCurrency())
            return tr("The home currency cannot be deleted.");
    for (Currency* currency : currencies)
        if (currency)
            for (ManagedObject* security : currency->objectsForKey(QStringLiteral("securities")))
                if (live(security))
                    return tr("There are securities quoted in one or more of the selected currencies.");
    return std::nullopt;
}

Currency* CurrenciesTable::addCurrency(ObjectContext* context, AccountingLibrary* library) {
    if (!context || !library)
        return nullptr;
    Currency* currency = nullptr;
    {
        // Creating, naming and adding to the library share this step, so a single Undo takes all
        // of it back.
        UndoManager::Step step(context->undoManager(), tr("Add Currency"), UndoManager::Step::Separate);
        currency = context->insert<Currency>(Currency::EntityName);
        currency->setName(nextUniqueCurrencyName(library));
        library->addCurrenciesObject(currency);
    }
    context->processPendingChanges();
    return currency;
}

// Asks deletionRefusal itself, so a refused list is left whole. The reason is not passed on; a
// caller that wants to show it has to ask beforehand.
void CurrenciesTable::deleteCurrencies(ObjectContext* context, const QList<Currency*>& currencies) {
    if (!context || currencies.isEmpty() || deletionRefusal(currencies))
        return;
    {
        UndoManager::Step step(context->undoManager(), tr("Delete"), UndoManager::Step::Separate);
        for (Currency* currency : currencies)
            if (currency && !currency->isDeleted())
                context->deleteObject(currency);
    }
    context->processPendingChanges();
}

// An invalid value means no currency or an unknown column. A known cell answers a valid value even
// when its text is empty, so it can still be edited.
QVariant CurrenciesTable::cellValue(const Currency* currency, const QString& identifier) {
    if (!currency)
        return {};
    if (identifier == Currency::Key::name)
        return currency->name();
    if (identifier == Currency::Key::currencyCode)
        return currency->currencyCode();
    if (identifier == Currency::Key::currencySymbol)
        return currency->currencySymbol();
    if (identifier == Currency::Key::currencySymbolPosition)
        // Any code but 'Rght' puts the symbol before the amount.
        return int(currency->currencySymbolPosition() == fourCC("Rght") ? fourCC("Rght") : fourCC("Left"));
    if (identifier == Currency::Key::decimalPlaces)
        return currency->decimalPlaces();
    if (identifier == Currency::Key::exchangeRate)
        return currency->exchangeRate();
    if (identifier == Currency::Key::enabled)
        return currency->enabled();
    if (identifier == HomeColumn)
        return currency->isHomeCurrency();
    return {};
}

// Numbers are written in the user's locale, which readNumber tries first when the text comes back.
// Fifteen significant digits are as many as a double is sure to preserve from decimal text.
QVariant CurrenciesTable::editingValue(const Currency* currency, const QString& identifier) {
    const QVariant value = cellValue(currency, identifier);
    if (!value.isValid())
        return value;
    if (identifier == Currency::Key::exchangeRate)
        return QLocale().toString(value.toDouble(), 'g', 15);
    if (identifier == Currency::Key::decimalPlaces)
        return QLocale().toString(value.toInt());
    return value;
}

bool CurrenciesTable::isEditable(const Currency* currency, const QString& identifier) {
    if (!currency || identifier == HomeColumn || !cellValue(currency, identifier).isValid())
        return false;
    // The home currency is the unit of every rate.
    return !(identifier == Currency::Key::exchangeRate && currency->isHomeCurrency());
}

// None means the value was set or was already there; otherwise the answer is a message to show.
// The branches only check the input and prepare the change, and the write happens in one place at
// the end, so a refused value never opens an undo step.
std::optional<QString> CurrenciesTable::setCellValue(ObjectContext* context, Currency* currency,
                                                     const QString& identifier, const QString& title,
                                                     const QVariant& value) {
    if (!context || !currency || currency->isDeleted() || !isEditable(currency, identifier))
        return tr("This cell cannot be changed.");
    // Each branch below either fills this or returns, so the call at the end does not meet an
    // empty function, which would throw.
    std::function<void()> change;
    QString shown = value.toString();
    if (identifier == Currency::Key::name || identifier == Currency::Key::currencyCode ||
        identifier == Currency::Key::currencySymbol) {
        const QString text = value.toString();
        if (text == cellValue(currency, identifier).toString())
            return std::nullopt;
        if (identifier == Currency::Key::name)
            change = [=] { currency->setName(text); };
        else if (identifier == Currency::Key::currencyCode)
            change = [=] { currency->setCurrencyCode(text); };
        else
            change = [=] { currency->setCurrencySymbol(text); };
    } else if (identifier == Currency::Key::currencySymbolPosition) {
        bool ok = false;
        const qint64 code = value.toLongLong(&ok);
        if (!ok || (code != qint64(fourCC("Left")) && code != qint64(fourCC("Rght"))))
            return tr("The symbol goes before or after the amount.");
        // cellValue reports any code but 'Rght' as 'Left', so choosing 'Left' for a currency with
        // some other code counts as unchanged.
        if (code == cellValue(currency, identifier).toLongLong())
            return std::nullopt;
        shown = code == qint64(fourCC("Rght")) ? tr("After Amount") : tr("Before Amount");
        change = [=] { currency->setCurrencySymbolPosition(FourCharCode(code)); };
    } else if (identifier == Currency::Key::decimalPlaces) {
        const std::optional<double> number = readNumber(value);
        // 2 and 2.0 pass, 2.5 and 11 do not, and NaN fails because it does not equal its own
        // floor. The range is tested before the conversions to int, which are undefined for a
        // double too large for one.
        if (!number || *number != std::floor(*number) || *number < 0 || *number > MaximumDecimalPlaces)
            return tr("Decimal places are a whole number from 0 to %1.").arg(MaximumDecimalPlaces);
        if (int(*number) == currency->decimalPlaces())
            return std::nullopt;
        shown = QString::number(int(*number));
        change = [=] { currency->setDecimalPlaces(int(*number)); };
    } else if (identifier == Currency::Key::exchangeRate) {
        const std::optional<double> number = readNumber(value);
        if (!number)
            return tr("\u201C%1\u201D is not a number.").arg(value.toString());
        // The model decides which numbers can be a rate, and its message is passed on as it is.
        // The home currency does not get this far, as isEditable has refused it.
        if (const QString problem = Currency::exchangeRateProblem(*number); !problem.isEmpty())
            return problem;
        if (*number == currency->exchangeRate())
            return std::nullopt;
        // The undo title gives the rate as the editor does, not in the form it was typed.
        shown = QLocale().toString(*number, 'g', 15);
        change = [=] { currency->setExchangeRate(*number); };
    } else if (identifier == Currency::Key::enabled) {
        const bool enabled = value.toBool();
        if (enabled == currency->enabled())
            return std::nullopt;
        shown = enabled ? tr("On") : tr("Off");
        change = [=] { currency->setEnabled(enabled); };
    } else {
        return tr("This cell cannot be changed.");
    }
    {
        // One arg call fills both places, so a name that contains "%1" or "%2" is not itself
        // filled in. The title "Name" and the value "Euro" give Name “Euro”.
        UndoManager::Step step(context->undoManager(), QStringLiteral("%1 \u201C%2\u201D").arg(title, shown),
                               UndoManager::Step::Separate);
        change();
    }
    context->processPendingChanges();
    return std::nullopt;
}

void CurrenciesTable::setComment(ObjectContext* context, Currency* currency, const QString& comment) {
    if (!context || !currency || currency->isDeleted() || currency->comment() == comment)
        return;
    {
        // Text equal to the present comment has returned above, so this step always holds a
        // change.
        UndoManager::Step step(context->undoManager(), tr("Comments"), UndoManager::Step::Separate);
        currency->setComment(comment);
    }
    context->processPendingChanges();
}

} // namespace wf

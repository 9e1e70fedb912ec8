/*
 * Turns accounts, categories and the ledger legs of one account into QIF text, one segment at a
 * time. objectsForSegment() puts a segment's objects in order and remembers the result,
 * willExternaliseObjects() writes the header, and externaliseObject() appends one record ended by
 * "^" per object. The header step also sets up the date formatter that the leg records then use.
 * Names of accounts go through one strict or plain spelling wherever they appear, so that a
 * transfer line matches the account record it points to.
 */
#include "translators/QIFWriter.h"

#include "foundation/CalendarDateFormatterEngine.h"
#include "model/AccountType.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>

namespace wf {

namespace {

// Sort position of an account type, lowest first. A type without a case here, Cash among them,
// gets 0 and so comes before Bank.
int typeRank(FourCharCode type) {
    switch (type) {
    case AccountType::Bank:
        return 1;
    case AccountType::Investment:
        return 2;
    case AccountType::Receivable:
        return 3;
    case AccountType::OtherAsset:
        return 4;
    case AccountType::CreditCard:
        return 5;
    case AccountType::CreditLine:
        return 6;
    case AccountType::Loan:
        return 7;
    case AccountType::Payable:
        return 8;
    case AccountType::OtherLiability:
        return 9;
    case AccountType::Equity:
        return 10;
    case AccountType::Income:
        return 11;
    case AccountType::Expense:
        return 12;
    default:
        return 0;
    }
}

bool isCategory(const LedgerAccount* account) {
    return account->type() == AccountType::Income || account->type() == AccountType::Expense;
}

// A value on one line: a memo must not be able to forge "^" or "!Type:" lines.
QString oneLine(const QString& value) {
    // Characters are swapped one for one, so the length stays the same and "\r\n" becomes two
    // blanks. Besides CR and LF this covers NEL, the Unicode line and paragraph separators,
    // vertical tab and form feed, which some readers also take as line ends.
    QString text = value;
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029 || u == 0x000B || u == 0x000C)
            c = QLatin1Char(' ');
    }
    return text;
}

// An empty value still writes its letter on a line of its own; callers that want no line must test
// for emptiness first.
void appendLine(QString& out, QChar letter, const QString& value) {
    out += letter;
    out += oneLine(value);
    out += QLatin1Char('\n');
}

// A variant that is no map, or has no name, gives an empty string, which matches none of the
// segment names.
QString segmentName(const QVariant& segment) { return segment.toMap().value(QIFWriter::SegmentNameKey).toString(); }

// Currencies are compared by pointer. With no other legs the answer is true.
bool inOneCurrency(const LedgerTransaction* leg, const QList<LedgerTransaction*>& others) {
    for (const LedgerTransaction* other : others)
        if (other->currency() != leg->currency())
            return false;
    return true;
}

// The other legs that the leg's record names. A leg in a currency other than the base sees the other legs at
// what they were worth on the day, which already holds their gains: a gain leg, a base-currency figure of book
// values, has no share in it.
QList<LedgerTransaction*> recordedLegs(LedgerTransaction* leg) {
    // A leg without a journal entry has no others, and its record then gets no split lines.
    JournalEntry* entry = leg->journalEntry();
    QList<LedgerTransaction*> others = entry ? entry->transactions() : QList<LedgerTransaction*>();
    others.removeAll(leg);
    // Gain legs stay in when the entry has a single currency or the leg is in the base currency,
    // because there their figures do count towards the leg's amount.
    if (!inOneCurrency(leg, others) && leg->currency() != leg->baseCurrency())
        others.removeIf([](const LedgerTransaction* other) { return other->isRealizedGainTransaction(); });
    return others;
}

// Each split's "$" figure, the negated amount of its leg. In a record of one currency the leg's own amount; else
// the leg as the record's leg sees it, in its currency and places, as the transfers table shows it. Figures
// rounded one by one can miss the record's amount by their rounding: in a balanced entry that goes to the last
// converted one, so that the splits add up to the record.
QList<Decimal> splitAmounts(LedgerTransaction* leg, const QList<LedgerTransaction*>& others, int places) {
    // The result runs parallel to the given legs: amounts[i] belongs to others[i]. For a leg of
    // 10.00 and converted legs seen as -3.333, -3.333 and -3.334, rounding to two places gives
    // 3.33 three times, a sum of 9.99; the remaining 0.01 makes the last figure 3.34.
    QList<Decimal> amounts;
    if (inOneCurrency(leg, others)) {
        for (const LedgerTransaction* other : others)
            amounts << other->amountValue().negated();
        return amounts;
    }
    const Currency* currency = leg->currency();
    Decimal sum;
    qsizetype lastConverted = -1;
    for (const LedgerTransaction* other : others) {
        const Decimal seen = other->amountRelativeToCurrency(currency).rounded(places, RoundingMode::Bankers);
        // The size is taken before the figure is appended, so it is the index that this leg's
        // figure is about to get.
        if (other->currency() != currency)
            lastConverted = amounts.size();
        amounts << seen.negated();
        sum = sum + seen.negated();
    }
    const Decimal rest = leg->amountValue().rounded(places, RoundingMode::Bankers) - sum;
    // An entry that does not balance keeps its difference: putting it into a split would pass a
    // real gap off as rounding. Legs already in the record's currency are not adjusted, since
    // their figures are exact amounts.
    if (!rest.isZero() && lastConverted >= 0 && leg->balanced())
        amounts[lastConverted] = amounts[lastConverted] + rest;
    return amounts;
}

} // namespace

QIFWriter::QIFWriter() = default;
QIFWriter::~QIFWriter() = default;

// The objects keep the order given here; sorting waits until objectsForSegment() is asked.
QVariantMap QIFWriter::segment(const QString& name, const QList<Object*>& objects) {
    QVariantList values;
    values.reserve(objects.size());
    for (Object* object : objects)
        values << objectValue(object);
    return {{SegmentNameKey, name}, {SegmentObjectsKey, values}};
}

uint32_t QIFWriter::numberOfObjectsForSegment(const QVariant& segment) {
    return uint32_t(segment.toMap().value(SegmentObjectsKey).toList().size());
}

// Both accounts must be non-null. With the same rank and the same name neither precedes the other,
// so a stable sort leaves them as they were.
bool QIFWriter::accountPrecedes(const LedgerAccount* a, const LedgerAccount* b) {
    const int ra = typeRank(a->type());
    const int rb = typeRank(b->type());
    if (ra != rb)
        return ra < rb;
    return a->name().compare(b->name(), Qt::CaseSensitive) < 0;
}

QVariantList QIFWriter::objectsForSegment(const QVariant& segment) {
    const QVariantMap map = segment.toMap();
    const QVariantList objects = map.value(SegmentObjectsKey).toList();
    const QString name = map.value(SegmentNameKey).toString();
    if (name != AccountsSegment && name != CategoriesSegment && name != TransactionsSegment)
        return objects;
    // The key is the address of the list's shared data, so copies of one segment find the same
    // entry without comparing objects. The entry holds a reference to that data: the address
    // cannot be reused by another list, and changing a caller's copy detaches it to a new address.
    const void* key = objects.constData();
    const auto found = m_sorted.constFind(key);
    if (found != m_sorted.cend() && found->source.size() == objects.size())
        return found->sorted;
    QVariantList sorted = objects;
    if (name == TransactionsSegment) {
        // Dates are read once, not in every comparison, and turned into instants through the program's zone
        // cache: a local date-time's own conversion asks the C library, which reads the zone file each time.
        QList<std::pair<qint64, qsizetype>> keys;
        keys.reserve(sorted.size());
        LocalInstants& instants = LocalInstants::shared();
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            const auto* leg = objectAs<LedgerTransaction>(sorted[i]);
            const QDateTime date = leg ? leg->entryDate() : QDateTime();
            // The second half of the pair is the position in the unsorted list. An object that is
            // no leg gets instant 0.
            keys.append({!leg ? 0 : date.isValid() ? instants.instantOf(date) : date.toMSecsSinceEpoch(), i});
        }
        // Only instants are compared, so legs of the same moment keep their given order: instants
        // 5, 3, 5 come out as positions 1, 0, 2.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QVariantList byDate;
        byDate.reserve(sorted.size());
        for (const auto& k : keys)
            byDate << sorted[k.second];
        sorted = byDate;
    } else {
        std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant& a, const QVariant& b) {
            const auto* x = objectAs<LedgerAccount>(a);
            const auto* y = objectAs<LedgerAccount>(b);
            return x && y && accountPrecedes(x, y);
        });
    }
    m_sorted.insert(key, Sorted{objects, sorted});
    return sorted;
}

// A null account and types without a QIF name, such as Income and Expense, give an empty string;
// accountRecord() then leaves out the "T" line.
QString QIFWriter::qifTypeForAccount(const LedgerAccount* account) {
    if (!account)
        return {};
    switch (account->type()) {
    case AccountType::Bank:
        return QStringLiteral("Bank");
    case AccountType::Cash:
        return QStringLiteral("Cash");
    case AccountType::CreditCard:
    case AccountType::CreditLine:
        return QStringLiteral("CCard");
    case AccountType::Investment:
        return QStringLiteral("Invst");
    case AccountType::OtherAsset:
    case AccountType::Receivable:
        return QStringLiteral("Oth A");
    case AccountType::Equity:
    case AccountType::OtherLiability:
    case AccountType::Payable:
        return QStringLiteral("Oth L");
    case AccountType::Loan:
        return QStringLiteral("Loan");
    default:
        return {};
    }
}

QString QIFWriter::strictAccountNameForName(const QString& name) {
    // The cut to 30 comes first, counted in UTF-16 units, so dropped characters are not made up
    // for from the rest of the name. "Café: Bar" becomes "Cafe# Bar": the decomposed accent is a
    // separate character above 0x7F and is left out. A name of one Cyrillic word ends up empty.
    QString text = name.left(30);
    text.replace(QLatin1Char(':'), QLatin1Char('#'));
    // Accents fall away with their letters kept; whatever has no ASCII form goes.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString ascii;
    ascii.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.unicode() < 0x80)
            ascii += c;
    return ascii;
}

// Letter case does not matter. An unset preference or any other word means the plain form.
bool QIFWriter::strictMode() const {
    return UserDefaults::standard().stringForKey(CompatibilityModeKey).toLower() == QStringLiteral("strict");
}

void QIFWriter::willExternaliseObjects(const QVariantList& objects, const QVariant& segment) {
    const QString name = segmentName(segment);
    // Built anew for each segment, so a date format changed since the last one takes effect here.
    m_dateFormatter = std::make_unique<CalendarDateFormatterEngine>(dateFormat());
    QString& out = externalRepresentation();
    if (name == AccountsSegment) {
        out += QStringLiteral("!Account\n");
    } else if (name == CategoriesSegment) {
        out += QStringLiteral("!Type:Cat\n");
    } else if (name == TransactionsSegment && !objects.isEmpty()) {
        // The header names the account of the last leg, which stands for the whole segment: the
        // legs passed together must belong to one account. With no legs there is no account to
        // name, and no header is written, whereas empty account and category segments still get
        // theirs.
        const auto* leg = objectAs<LedgerTransaction>(objects.last());
        const LedgerAccount* account = leg ? leg->account() : nullptr;
        out += QStringLiteral("!Account\n");
        out += accountRecord(account, strictMode());
        out += QStringLiteral("!Type:") + qifTypeForAccount(account) + QLatin1Char('\n');
    }
}

void QIFWriter::externaliseObject(const QVariant& object, const QVariant& segment) {
    externalRepresentation() += representationForObject(toObject(object), segmentName(segment));
}

// An object whose class does not fit the segment gives an empty string, so it adds nothing, not
// even a "^".
QString QIFWriter::representationForObject(Object* object, const QString& segmentName) {
    if (segmentName == AccountsSegment) {
        if (const auto* account = dynamic_cast<const LedgerAccount*>(object))
            return accountRecord(account, strictMode());
    } else if (segmentName == CategoriesSegment) {
        if (const auto* account = dynamic_cast<const LedgerAccount*>(object))
            return categoryRecord(account);
    } else if (segmentName == TransactionsSegment) {
        if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
            return transactionRecord(leg, strictMode());
    }
    return {};
}

// A null account still yields the closing "^", which keeps the "!Account" block in the
// transactions header complete.
QString QIFWriter::accountRecord(const LedgerAccount* account, bool strict) const {
    QString out;
    if (account) {
        if (!account->name().isEmpty())
            appendLine(out, QLatin1Char('N'), strict ? strictAccountNameForName(account->name()) : account->name());
        const QString type = qifTypeForAccount(account);
        if (!type.isEmpty())
            appendLine(out, QLatin1Char('T'), type);
        if (!account->accountDescription().isEmpty())
            appendLine(out, QLatin1Char('D'), account->accountDescription());
    }
    out += QStringLiteral("^\n");
    return out;
}

// The name is written in full even in strict mode, just as accountText() writes it, so that "L"
// and "S" lines match the category list.
QString QIFWriter::categoryRecord(const LedgerAccount* account) const {
    QString out;
    if (!account->name().isEmpty())
        appendLine(out, QLatin1Char('N'), account->name());
    if (!account->accountDescription().isEmpty())
        appendLine(out, QLatin1Char('D'), account->accountDescription());
    if (account->type() == AccountType::Expense)
        out += QStringLiteral("E\n");
    else if (account->type() == AccountType::Income)
        out += QStringLiteral("I\n");
    if (!account->accountNumber().isEmpty())
        appendLine(out, QLatin1Char('R'), account->accountNumber());
    out += QStringLiteral("^\n");
    return out;
}

// Square brackets tell a transfer to an account from a category: "[Savings]" against "Food". The
// account must not be null.
QString QIFWriter::accountText(const LedgerAccount* account, bool strict) const {
    if (isCategory(account))
        return account->name();
    return QLatin1Char('[') + (strict ? strictAccountNameForName(account->name()) : account->name()) + QLatin1Char(']');
}

QString QIFWriter::amountText(const Decimal& amount, int decimalPlaces) {
    MoneyFormatter& formatter = currencyFormatter();
    // The formatter is set up again only when the number of places changes; m_formatterPlaces
    // starts at -1, so the first amount sets it up. Code and symbol are cleared because a QIF
    // amount carries no currency.
    if (m_formatterPlaces != decimalPlaces) {
        m_formatterPlaces = decimalPlaces;
        formatter.setCurrencyCode(QString());
        formatter.setCurrencySymbol(QString());
        formatter.setDecimalPlaces(unsigned(std::max(0, decimalPlaces)));
    }
    return formatter.stringForObjectValue(QVariant::fromValue(amount));
}

QString QIFWriter::transactionRecord(LedgerTransaction* leg, bool strict) {
    QString out;
    const Currency* currency = leg->currency();
    const int places = currency ? currency->decimalPlaces() : 2;
    // representationForObject() can be called without the header step, which leaves no formatter
    // yet.
    if (!m_dateFormatter)
        m_dateFormatter = std::make_unique<CalendarDateFormatterEngine>(dateFormat());
    appendLine(out, QLatin1Char('D'), m_dateFormatter->stringFromDate(leg->entryDate()));
    const QString amount = amountText(leg->amountValue(), places);
    if (!amount.isEmpty()) {
        appendLine(out, QLatin1Char('T'), amount);
        appendLine(out, QLatin1Char('U'), amount);
    }
    if (leg->clearedDate().isValid())
        out += QStringLiteral("CX\n");
    // A record has one "N" line: the cheque number wins, and the reference number is used only
    // without one.
    if (!leg->chequeNumber().isEmpty())
        appendLine(out, QLatin1Char('N'), leg->chequeNumber());
    else if (!leg->refNum().isEmpty())
        appendLine(out, QLatin1Char('N'), leg->refNum());
    if (!leg->name().isEmpty())
        appendLine(out, QLatin1Char('P'), leg->name());
    if (!leg->memo().isEmpty())
        appendLine(out, QLatin1Char('M'), leg->memo());

    const QList<LedgerTransaction*> others = recordedLegs(leg);
    LedgerTransaction* other = nullptr;
    // A subordinate leg points to its primary leg's account and gets no splits; any other leg
    // points to the first of the legs it records.
    if (leg->subordinate())
        other = leg->primaryTransaction();
    else if (!others.isEmpty())
        other = others.first();
    if (other && other != leg) {
        const LedgerAccount* account = other->account();
        if (account && !account->name().isEmpty())
            appendLine(out, QLatin1Char('L'), accountText(account, strict));
        else
            out += QStringLiteral("L\n");
    }
    // A single other leg without a memo is told in full by the "L" line. With a memo it needs a
    // split, the only place its memo is written. A leg of -50 against Food 30 and Fuel 20 gets
    // "LFood", then splits of -30 and -20.
    if (!leg->subordinate() && !(others.size() == 1 && others.first()->memo().isEmpty())) {
        const QList<Decimal> amounts = splitAmounts(leg, others, places);
        for (qsizetype i = 0; i < others.size(); ++i) {
            const LedgerAccount* account = others[i]->account();
            if (account && !account->name().isEmpty())
                appendLine(out, QLatin1Char('S'), accountText(account, strict));
            else
                out += QStringLiteral("S\n");
            // Written even when the memo is empty, so a split has its three lines in a fixed
            // order.
            appendLine(out, QLatin1Char('M'), others[i]->memo());
            appendLine(out, QLatin1Char('$'), amountText(amounts[i], places));
        }
    }
    out += QStringLiteral("^\n");
    return out;
}

} // namespace wf

#pragma once
// The money a user can read, checked against the books: each figure shown is read in the currency its code or
// symbol names (else in the currency its place stands for), must carry exactly that currency's places, and must
// be a figure the books hold in that currency: a leg's amount or home worth, a balance over a run of an account's
// legs, or a total of balances in one currency.

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/store/ObjectContext.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace wf::test {

class ShownFigures {
public:
    // Figures by currency code.
    using Figures = QMap<QString, QSet<QString>>;
    static void put(Figures& figures, const QString& code, const Decimal& figure) { figures[code].insert(key(figure)); }

    explicit ShownFigures(AccountingLibrary* library) : m_home(library->homeCurrency()->currencyCode()) {
        for (Currency* c : library->currencies()) {
            m_places[c->currencyCode()] = c->decimalPlaces();
            m_rates[c->currencyCode()] = Decimal::fromDouble(c->exchangeRate());
        }
        for (LedgerAccount* account : library->accounts())
            addAccount(account);
        addTotals();
    }

    const QString& home() const { return m_home; }
    int places(const QString& code) const { return m_places.value(code, -1); }
    QString code(const LedgerAccount* account) const {
        return account && account->currency() ? account->currency()->currencyCode() : m_home;
    }

    // A figure the books hold besides those they hold now (one about to be imported, a budget's).
    void add(const QString& code, const Decimal& figure) { put(m_figures, code, figure); }
    // Its worth at home at today's rate, too.
    void addWithWorth(const QString& code, const Decimal& figure) {
        add(code, figure);
        add(m_home, worth(code, figure));
    }
    Decimal worth(const QString& code, const Decimal& figure) const {
        return figure.multiplying(m_rates.value(code, Decimal::one())).rounded(2, RoundingMode::Bankers);
    }
    // The running worth at home of the legs of several accounts in date order, as a register of them walks it.
    void addRunningWorths(const QSet<LedgerAccount*>& accounts) {
        QList<LedgerTransaction*> legs;
        for (LedgerAccount* account : accounts)
            legs << account->transactions();
        std::stable_sort(legs.begin(), legs.end(),
                         [](const LedgerTransaction* a, const LedgerTransaction* b) { return a->date() < b->date(); });
        QList<std::pair<QDate, Decimal>> worths;
        for (const LedgerTransaction* leg : legs)
            worths.push_back(
                {leg->date().date(), Decimal::fromDouble(leg->baseCurrencyAmount()).rounded(2, RoundingMode::Bankers)});
        addRunningSums(m_home, worths);
    }

    // The legs' amounts of an account in date order.
    QList<Decimal> amounts(const LedgerAccount* account) const { return m_amounts.value(account); }

    // An account's balance in its own currency, and its worth at home: what its legs were worth, nothing once
    // it holds nothing (any difference is a gain or loss booked apart).
    Decimal balance(const LedgerAccount* account) const {
        Decimal sum;
        for (const Decimal& amount : m_amounts.value(account))
            sum = sum + amount;
        return sum;
    }
    Decimal worthAtHome(const LedgerAccount* account) const {
        if (balance(account).isZero())
            return {};
        Decimal sum;
        for (const LedgerTransaction* leg : account->transactions())
            sum = sum + Decimal::fromDouble(leg->baseCurrencyAmount()).rounded(2, RoundingMode::Bankers);
        return sum;
    }

    // Every money figure in the text, each read as above; a fault for each that the books do not hold (or, when
    // given, that is not one of the figures of the object it stands for).
    void check(const QString& text, const QString& uncoded, const std::string& where,
               const Figures* only = nullptr) const {
        for (const QString& fault : faults(text, uncoded, only))
            ADD_FAILURE() << where << ": " << fault.toStdString();
    }

    // How many figures were read so far: a pane that shows none was not read at all.
    int figuresRead() const { return m_read; }

    QStringList faults(const QString& text, const QString& uncoded, const Figures* only = nullptr) const {
        // An amount: a code or symbol before or a code after, a sign or parentheses, grouped digits with places.
        static const QRegularExpression money(
            QStringLiteral("(?<![\\w/:.,])(?:([A-Z]{3})\\s?|([$\u20ac\u00a5\u00a3]|KD)\\s?)?\\(?-?\\s?"
                           "(\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?|\\d+\\.\\d+|\\d+)\\)?(?:\\s?([A-Z]{3})\\b)?"
                           "(?![\\w/:%]|\\.\\d|,\\d)"));
        QStringList out;
        for (auto it = money.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString code = m.captured(1).isEmpty() ? m.captured(4) : m.captured(1);
            if (!code.isEmpty() && !m_places.contains(code))
                continue; // a word in capitals, not a currency
            if (code.isEmpty() && !m.captured(2).isEmpty())
                code = symbolCode(m.captured(2));
            const QString digits = m.captured(3);
            // A bare count, a year or a page number: no places, no grouping, no currency.
            if (code.isEmpty() && !digits.contains(QLatin1Char('.')) && !digits.contains(QLatin1Char(',')))
                continue;
            if (code.isEmpty())
                code = uncoded;
            ++m_read;
            const qsizetype point = digits.indexOf(QLatin1Char('.'));
            const int shownPlaces = point < 0 ? 0 : int(digits.size() - point - 1);
            if (shownPlaces != places(code)) {
                out << QStringLiteral("\"%1\" shows %2 places for %3, which has %4")
                           .arg(text)
                           .arg(shownPlaces)
                           .arg(code)
                           .arg(places(code));
                continue;
            }
            const Decimal value = Decimal::fromString(QString(digits).remove(QLatin1Char(','))).value_or(Decimal());
            if (!(only ? *only : m_figures).value(code).contains(key(value)))
                out << QStringLiteral("\"%1\" is no figure the books hold %2in %3")
                           .arg(text, only ? QStringLiteral("for it ") : QString(), code);
        }
        return out;
    }

private:
    // A running balance over legs in date order. Legs of one day come in any order: after each, the sum of the
    // days before and any of that day's legs.
    void addRunningSums(const QString& code, const QList<std::pair<QDate, Decimal>>& legs) {
        Decimal before;
        for (qsizetype first = 0; first < legs.size();) {
            qsizetype end = first;
            while (end < legs.size() && legs[end].first == legs[first].first)
                ++end;
            const qsizetype count = end - first;
            for (quint32 set = 1; count < 12 && set < (1u << count); ++set) {
                Decimal sum = before;
                for (qsizetype i = 0; i < count; ++i)
                    if (set & (1u << i))
                        sum = sum + legs[first + i].second;
                add(code, sum);
            }
            for (qsizetype i = first; i < end; ++i)
                before = before + legs[i].second;
            first = end;
        }
    }

    static QString key(const Decimal& figure) {
        return QString::number(figure.abs().rounded(6, RoundingMode::Plain).toDouble(), 'f', 6);
    }
    QString symbolCode(const QString& symbol) const {
        if (symbol == QStringLiteral("$"))
            return m_home;
        if (symbol == QString(QChar(0x20ac)))
            return QStringLiteral("EUR");
        if (symbol == QString(QChar(0xa5)))
            return QStringLiteral("JPY");
        if (symbol == QStringLiteral("KD"))
            return QStringLiteral("KWD");
        return QStringLiteral("GBP");
    }

    void addAccount(LedgerAccount* account) {
        const QString code = this->code(account);
        QList<LedgerTransaction*> legs = account->transactions();
        std::stable_sort(legs.begin(), legs.end(),
                         [](const LedgerTransaction* a, const LedgerTransaction* b) { return a->date() < b->date(); });
        QList<Decimal> amounts, worths;
        for (const LedgerTransaction* leg : legs) {
            amounts << leg->amountValue().rounded(places(code), RoundingMode::Bankers);
            worths << Decimal::fromDouble(leg->baseCurrencyAmount()).rounded(2, RoundingMode::Bankers);
            if (const Currency* original = leg->originalCurrency())
                add(original->currencyCode(), Decimal::fromDouble(leg->originalAmount()));
            // Beside a leg of another currency, as that leg sees it at the entry's rate.
            for (const LedgerTransaction* other : leg->journalEntry()->transactions())
                if (other->currency() && other->currency() != leg->currency())
                    add(other->currency()->currencyCode(),
                        leg->amountRelativeToCurrency(other->currency())
                            .rounded(other->currency()->decimalPlaces(), RoundingMode::Bankers));
        }
        m_amounts.insert(account, amounts);
        QList<std::pair<QDate, Decimal>> dated;
        for (qsizetype i = 0; i < legs.size(); ++i)
            dated.push_back({legs[i]->date().date(), amounts[i]});
        addRunningSums(code, dated);
        // Every run of legs in date order: a leg, a running balance, a balance over a range of dates.
        for (qsizetype from = 0; from < legs.size(); ++from) {
            Decimal sum, worthSum;
            for (qsizetype to = from; to < legs.size(); ++to) {
                sum = sum + amounts[to];
                worthSum = worthSum + worths[to];
                addWithWorth(code, sum);
                // Legs that net to nothing are worth nothing: any difference is a gain or loss booked apart.
                add(m_home, sum.isZero() ? Decimal() : worthSum);
            }
        }
        Decimal balance, worthBalance;
        for (qsizetype i = 0; i < legs.size(); ++i) {
            balance = balance + amounts[i];
            worthBalance = worthBalance + worths[i];
        }
        m_balances << Balance{code, balance, balance.isZero() ? Decimal() : worthBalance, worth(code, balance)};
    }

    // Totals of any accounts' balances: in one currency, or at home as the legs' worths or at today's rate.
    void addTotals() {
        const qsizetype n = m_balances.size();
        if (n > 16)
            return;
        for (quint32 set = 1; set < (1u << n); ++set) {
            QMap<QString, Decimal> own;
            Decimal legWorths, todays;
            for (qsizetype i = 0; i < n; ++i)
                if (set & (1u << i)) {
                    own[m_balances[i].code] = own.value(m_balances[i].code) + m_balances[i].balance;
                    legWorths = legWorths + m_balances[i].legWorths;
                    todays = todays + m_balances[i].todays;
                }
            if (own.size() == 1)
                add(own.firstKey(), own.first());
            add(m_home, legWorths);
            add(m_home, todays);
        }
    }

    struct Balance {
        QString code;
        Decimal balance, legWorths, todays;
    };
    QString m_home;
    QMap<QString, int> m_places;
    QMap<QString, Decimal> m_rates;
    QMap<QString, QSet<QString>> m_figures;
    QMap<const LedgerAccount*, QList<Decimal>> m_amounts;
    QList<Balance> m_balances;
    mutable int m_read = 0;
};

// How a row is read: the currency of its figures without a code or symbol, and, where the row stands for one
// object of the books, the figures that object has.
struct RowReading {
    QString uncoded;
    std::optional<ShownFigures::Figures> only;
};
using RowReader = std::function<RowReading(const QAbstractItemModel&, const QModelIndex&)>;

// Every money text a user can read in the window: labels, fields, and the cells of the lists in sight.
// Fields whose figures are in a currency of their own (an empty code: no money, such as a rate) are told apart.
// Labels, fields and rows not read otherwise are in the uncoded currency given.
inline void checkShownFigures(const ShownFigures& figures, QWidget* window, const QString& uncoded,
                              const std::string& where, const RowReader& read = {},
                              const QHash<const QWidget*, QString>& fields = {}) {
    static const QRegularExpression notMoney(
        QStringLiteral("date|unit|share|price|rate|number|^#|^num|quantity|percent|%"),
        QRegularExpression::CaseInsensitiveOption);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            figures.check(label->text(), uncoded, where + " label");
        else if (auto* field = qobject_cast<QLineEdit*>(w); field && fields.value(field, uncoded) != QString())
            figures.check(field->text(), fields.value(field, uncoded), where + " field");
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || !view->model())
            continue;
        const QAbstractItemModel& model = *view->model();
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int r = 0; r < std::min(model.rowCount(parent), 200); ++r)
                for (int c = 0; c < model.columnCount(parent); ++c) {
                    const QModelIndex index = model.index(r, c, parent);
                    const QString header = model.headerData(c, Qt::Horizontal).toString();
                    if (!header.contains(notMoney)) {
                        const RowReading row = read ? read(model, index) : RowReading{uncoded};
                        figures.check(index.data().toString(), row.uncoded, where + " [" + header.toStdString() + "]",
                                      row.only ? &*row.only : nullptr);
                    }
                    if (c == 0 && depth < 4)
                        walk(index, depth + 1);
                }
        };
        walk(QModelIndex(), 0);
    }
}

} // namespace wf::test

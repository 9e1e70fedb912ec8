#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/LegValues.h"
#include "model/PlannedLeg.h"
#include "model/ScheduledTransaction.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/VariantNumber.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/Fixtures.h"
#include "support/RegisterBooks.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;
using wf::test::RegisterBooks;

namespace {

// Every account type's register, by the type's English name as its column definitions are named.
const struct {
    FourCharCode type;
    const char* name;
    bool trade = false;   // the fixture row buys shares
    bool foreign = false; // the account is kept in euros and the row was paid in pounds
} AccountTypes[] = {
    {AccountType::Bank, "Bank"},
    {AccountType::Bank, "Bank", false, true},
    {AccountType::Cash, "Cash"},
    {AccountType::CreditCard, "Credit Card"},
    {AccountType::CreditLine, "Credit Line"},
    {AccountType::Equity, "Equity"},
    {AccountType::Expense, "Expense"},
    {AccountType::Income, "Income"},
    {AccountType::Investment, "Investment"},
    {AccountType::Investment, "Investment", true},
    {AccountType::Loan, "Loan"},
    {AccountType::OtherAsset, "Other Asset"},
    {AccountType::OtherLiability, "Other Liability"},
    {AccountType::Payable, "Payable"},
    {AccountType::Receivable, "Receivable"},
};

// One register of an account of the type, showing one entry that pays 12.50 from it to Groceries.
struct FixtureRegister {
    ManualClock clock{QDateTime(QDate(2027, 3, 17), QTime(9, 0))};
    ScopedClock scoped{clock};
    RegisterBooks books;
    FakeLedgerView view;
    LedgerAccount* account;
    LedgerTransaction* leg;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    ManagedObject* planned = nullptr; // the row's memorized or scheduled leg

    explicit FixtureRegister(FourCharCode type, bool trade, bool foreign = false,
                             int viewType = LedgerTransactionsViewController::LedgerViewType) {
        account = books.account(QStringLiteral("Fixture"), type);
        if (foreign)
            account->setCurrency(currency(QStringLiteral("Euro"), QStringLiteral("EUR"), 1.5));
        leg = books.entry(account, books.groceries, -12.5, QDate(2027, 3, 15), QStringLiteral("Corner Shop"));
        leg->setMemo(QStringLiteral("weekly"));
        leg->setChequeNumber(QStringLiteral("101"));
        if (trade) {
            leg->setTransactionType(fourCC("TrSh"));
            auto* security = Security::insertNew(books.context, Security::Kind::Plain);
            security->setSymbol(QStringLiteral("ACME"));
            security->setLibrary(books.library);
            leg->investmentTransaction()->setSecurity(security);
            leg->investmentTransaction()->setUnits(5);
            leg->investmentTransaction()->setUnitPrice(2.5);
        }
        if (foreign) {
            leg->setOriginalCurrency(currency(QStringLiteral("Pound"), QStringLiteral("GBP"), 1.8));
            leg->setOriginalAmount(-10.4);
        }
        if (viewType != LedgerTransactionsViewController::LedgerViewType)
            planned = plannedPair(viewType);
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setLedgerViewType(viewType);
        pane->setAccounts({account});
        EXPECT_TRUE(pane->reloadWithTimeout(86400));
        EXPECT_TRUE(runEventLoopUntil([&] {
            auto& t = *pane->outlineController();
            return !t.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey);
        }));
    }
    Currency* currency(const QString& name, const QString& code, double rate) {
        auto* c = books.context->insert<Currency>(Currency::EntityName);
        c->setName(name);
        c->setCurrencyCode(code);
        c->setDecimalPlaces(2);
        c->setExchangeRate(rate);
        books.library->addCurrenciesObject(c);
        return c;
    }
    // The same payment memorized, or scheduled for next month: one leg from the account, one to Groceries.
    ManagedObject* plannedPair(int viewType) {
        const bool memorized = viewType == LedgerTransactionsViewController::MemorizedViewType;
        CalendarEvent* event = nullptr;
        if (!memorized) {
            event = books.context->insert<CalendarEvent>(CalendarEvent::EntityName);
            event->setValueForKey(QDateTime(QDate(2027, 4, 15), QTime(12, 0)), CalendarEvent::Key::date);
        }
        PlannedLeg* legs[2] = {};
        for (int i = 0; i < 2; ++i) {
            PlannedLeg* p = memorized ? static_cast<PlannedLeg*>(
                                            books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName))
                                      : books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
            p->setAccount(i == 0 ? account : books.groceries);
            p->setAmount(i == 0 ? -12.5 : 12.5);
            p->setName(QStringLiteral("Corner Shop"));
            if (memorized && i == 1)
                static_cast<TemplateTransaction*>(p)->setParentTransaction(static_cast<TemplateTransaction*>(legs[0]));
            if (!memorized)
                static_cast<ScheduledTransaction*>(p)->setCalendarEvent(event);
            legs[i] = p;
        }
        legs[0]->setMemo(QStringLiteral("weekly"));
        return legs[0];
    }
    OutlineItem& row() {
        return *pane->outlineController()->itemForObject(planned ? objectValue(planned) : objectValue(leg));
    }
    QString cell(const QString& identifier) {
        const LedgerTransactionsViewController::CellContent c = pane->prepareCell(identifier, row());
        QString text = QStringLiteral("\"%1\"").arg(c.text);
        if (c.checkBox)
            text += c.checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        if (!c.enabled)
            text += QStringLiteral(" disabled");
        if (!c.image.isEmpty())
            text += QStringLiteral(" image=") + c.image;
        return text;
    }
};

template <class Type> QString label(const Type& type) {
    return QLatin1String(type.name) + (type.trade ? QStringLiteral(" (trade)") : QString()) +
           (type.foreign ? QStringLiteral(" (foreign)") : QString());
}

// What is typed into a column of each kind to commit a value.
QString typedText(const LedgerTransactionsViewController::Column& column) {
    if (column.isDate)
        return QStringLiteral("3/16/27");
    if (column.isMoney)
        return QStringLiteral("7.25");
    if (column.identifier.contains(QLatin1String("ccount")))
        return QStringLiteral("Rent");
    if (column.identifier == QLatin1String("calendarEvent.frequency"))
        return QStringLiteral("Monthly");
    return QStringLiteral("42");
}

// Every column of every account type's register: the fixture row's cell, whether it is editable, and what the
// cell shows after a typed value is committed to it.
QStringList registerColumnsTable() {
    QStringList lines;
    for (const auto& type : AccountTypes) {
        FixtureRegister shown(type.type, type.trade, type.foreign);
        for (const LedgerTransactionsViewController::Column& column : shown.pane->tableColumns()) {
            const QString& id = column.identifier;
            const bool editable = shown.pane->shouldEditColumn(id, shown.row());
            QString line = QStringLiteral("%1 | %2 | %3 | %4")
                               .arg(label(type), id, shown.cell(id),
                                    editable ? QStringLiteral("editable") : QStringLiteral("read-only"));
            if (editable && !column.isCheckBox) {
                FixtureRegister edited(type.type, type.trade, type.foreign);
                const QString text = typedText(column);
                const auto result = edited.pane->editing().commitEditedText(edited.row(), id, text);
                line += QStringLiteral(" | typed \"%1\": ").arg(text);
                if (!result.accepted)
                    line += QStringLiteral("refused: ") + result.error;
                else if (!edited.view.alerts.isEmpty())
                    line += QStringLiteral("asks: ") + edited.view.alerts.first().title;
                else
                    line += edited.cell(id) + QStringLiteral(" amount=") + QString::number(edited.leg->amount());
            }
            lines << line;
        }
    }
    return lines;
}

} // namespace

// The register's columns as they behave today, recorded in a fixture so that rebuilding the register shows
// any change line by line. WF_RECORD_REGISTER_COLUMNS=1 writes the fixture afresh.
TEST(RegisterColumns, EveryColumnOfEveryAccountTypeBehavesAsRecorded) {
    const QStringList table = registerColumnsTable();
    const QString path = test::fixturePath(QStringLiteral("register/columns.txt"));
    if (qEnvironmentVariableIsSet("WF_RECORD_REGISTER_COLUMNS")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(table.join(QLatin1Char('\n')).toUtf8() + '\n');
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList recorded = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), recorded.size());
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].toStdString(), recorded[i].toStdString());
}

// A search reads each cell's text alone: it is the text the whole cell shows, in every column of every account type,
// unselected. The formatters a column keeps follow the user's date and currency formats as soon as they change.
TEST(RegisterColumns, ACellsTextAloneIsTheTextItShowsAndFollowsTheUsersFormats) {
    for (const auto& type : AccountTypes) {
        FixtureRegister shown(type.type, type.trade, type.foreign);
        for (const LedgerTransactionsViewController::Column& column : shown.pane->tableColumns())
            EXPECT_EQ(shown.pane->cellText(column.identifier, shown.row()).toStdString(),
                      shown.pane->prepareCell(column.identifier, shown.row()).text.toStdString())
                << label(type).toStdString() << " | " << column.identifier.toStdString();
    }
    FixtureRegister shown(AccountType::Bank, false);
    UserDefaults& defaults = UserDefaults::standard();
    struct Restore {
        UserDefaults& defaults;
        ~Restore() {
            defaults.removeObject(GlobalDefaultKey::DateFormatString);
            defaults.removeObject(GlobalDefaultKey::PositiveCurrencyFormatString);
        }
    } restore{defaults};
    const auto texts = [](FixtureRegister& r) {
        return (r.pane->prepareCell(QStringLiteral("date"), r.row()).text + QStringLiteral(" | ") +
                r.pane->prepareCell(QStringLiteral("creditAmount"), r.row()).text)
            .toStdString();
    };
    ASSERT_EQ(texts(shown), "Monday, March 15, 2027 | 12.50");
    defaults.setObject(QStringLiteral("%d.%m.%Y"), GlobalDefaultKey::DateFormatString);
    defaults.setObject(QStringLiteral("#,##0.00 $"), GlobalDefaultKey::PositiveCurrencyFormatString);
    FixtureRegister fresh(AccountType::Bank, false);
    EXPECT_EQ(texts(shown), texts(fresh)) << "as a register opened after the change shows them";
    EXPECT_NE(texts(shown), "Monday, March 15, 2027 | 12.50");
}

// Every editable cell of every account type's register: a typed value is read back from the books after the commit,
// or the commit is refused with its reason, or a question is asked. Nothing typed is dropped without a word.
TEST(RegisterColumns, EveryEditableCellCommitsWhatIsTypedOrSaysWhy) {
    using V = LedgerTransactionsViewController;
    for (const int viewType : {int(V::LedgerViewType), int(V::MemorizedViewType), int(V::ScheduledViewType)})
        for (const auto& type : AccountTypes) {
            if (viewType != V::LedgerViewType && (type.trade || type.foreign))
                continue;
            FixtureRegister shown(type.type, type.trade, type.foreign, viewType);
            for (const LedgerTransactionsViewController::Column& column : shown.pane->tableColumns()) {
                const QString& id = column.identifier;
                if (column.isCheckBox || !shown.pane->shouldEditColumn(id, shown.row()))
                    continue;
                SCOPED_TRACE(
                    (QString::number(viewType) + QStringLiteral(" ") + label(type) + QStringLiteral(" | ") + id)
                        .toStdString());
                FixtureRegister edited(type.type, type.trade, type.foreign, viewType);
                const QString text = typedText(column);
                const RegisterColumn::Reading typed = column.read(text);
                ASSERT_TRUE(typed.error.isEmpty()) << typed.error.toStdString();
                const auto result = edited.pane->editing().commitEditedText(edited.row(), id, text);
                if (!result.accepted) {
                    EXPECT_FALSE(result.error.isEmpty()) << "a refusal says why";
                    continue;
                }
                if (!edited.view.alerts.isEmpty()) {
                    EXPECT_FALSE(edited.view.alerts.first().message.isEmpty());
                    continue;
                }
                const QVariant stored = edited.pane->tableColumnWithIdentifier(id)->valueOf(edited.row());
                if (isNumberVariant(typed.value))
                    EXPECT_EQ(compareNumbers(stored, typed.value).value_or(2), 0)
                        << "stored " << stored.toString().toStdString();
                else if (typed.value.typeId() == QMetaType::QDateTime)
                    EXPECT_EQ(stored.toDateTime().date(), typed.value.toDateTime().date());
                else
                    EXPECT_EQ(stored.toString(), typed.value.toString());
            }
        }
}

// A buy's price and commission set the leg's amount again from units x price + fees + commission, and the entry
// stays balanced through its other leg.
TEST(RegisterColumns, ABuysPriceAndCommissionSetItsAmountAndBalanceTheEntry) {
    FixtureRegister r(AccountType::Investment, true);
    InvestmentTransaction* trade = r.leg->investmentTransaction();
    ASSERT_TRUE(
        r.pane->editing().commitEditedText(r.row(), QStringLiteral("investmentTransaction.unitPrice"), "50").accepted);
    EXPECT_EQ(trade->unitPrice(), 50.0);
    EXPECT_EQ(r.leg->amount(), 250.0);
    ASSERT_TRUE(r.pane->editing()
                    .commitEditedText(r.row(), QStringLiteral("investmentTransaction.commission"), "9.95")
                    .accepted);
    EXPECT_EQ(trade->commission(), 9.95);
    EXPECT_DOUBLE_EQ(r.leg->amount(), 259.95);
    ASSERT_TRUE(r.pane->editing()
                    .commitEditedText(r.row(), QStringLiteral("investmentTransaction.unitsPurchased"), "10")
                    .accepted);
    EXPECT_DOUBLE_EQ(r.leg->amount(), 509.95);
    double sum = 0;
    for (LedgerTransaction* l : r.leg->journalEntry()->transactions())
        sum += l->amount();
    EXPECT_NEAR(sum, 0, 1e-9);
    EXPECT_EQ(r.books.undoManager()->undoActionName(), QStringLiteral("Bought \u201C10\u201D"));
    // The price of a buy, like its units, is one undo step.
    r.books.undoManager()->undo();
    r.books.undoManager()->undo();
    r.books.context->processPendingChanges();
    EXPECT_EQ(trade->commission(), 0.0);
    EXPECT_EQ(r.leg->amount(), 250.0);
}

// A foreign-currency sale's base amount is what its lots cost, set by lot matching as the edit's step closes: its
// cell is read-only, and what is typed elsewhere on the row (its rate, so its proceeds) stays after the matching.
// A purchase's base amount is typed like any other, and the sale's cost follows it.
TEST(RegisterColumns, AForeignSalesBaseAmountIsTheCostOfItsLotsAndWhatIsTypedStays) {
    FixtureRegister r(AccountType::Bank, false, true);
    const QString base = LedgerTransaction::Key::baseCurrencyAmount;
    LedgerTransaction* sale = r.leg;
    ASSERT_DOUBLE_EQ(sale->unitsSold(), 12.5);
    EXPECT_FALSE(r.pane->shouldEditColumn(base, r.row()));
    LedgerTransaction* purchase = nullptr;
    {
        const UndoManager::Step step(r.books.undoManager(), QStringLiteral("Bought"));
        purchase = r.books.entry(r.account, r.books.groceries, 20, QDate(2027, 3, 1), QStringLiteral("Bureau"));
    }
    EXPECT_DOUBLE_EQ(sale->baseCurrencyAmount(), -18.75) << "12.50 of the lot bought at 1.5";
    OutlineItemPtr bought;
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return (bought = r.pane->outlineController()->itemForObject(objectValue(purchase))) != nullptr; }));
    ASSERT_TRUE(r.pane->shouldEditColumn(base, *bought));

    ASSERT_TRUE(r.pane->editing().commitEditedText(*bought, base, QStringLiteral("28")).accepted);
    EXPECT_EQ(purchase->baseCurrencyAmount(), 28.0);
    EXPECT_EQ(r.pane->prepareCell(base, *bought).text, QStringLiteral("28.00 CAD"));
    EXPECT_DOUBLE_EQ(sale->baseCurrencyAmount(), -17.5) << "12.50 at the lot's new cost of 1.4";

    ASSERT_TRUE(r.pane->editing()
                    .commitEditedText(r.row(), LedgerTransaction::Key::exchangeRate, QStringLiteral("1.6"))
                    .accepted);
    EXPECT_DOUBLE_EQ(sale->exchangeRate(), 1.6);
    EXPECT_DOUBLE_EQ(sale->cashValue(), -20.0);
    EXPECT_DOUBLE_EQ(sale->baseCurrencyAmount(), -17.5);
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 2.5);
    EXPECT_EQ(r.pane->prepareCell(LedgerTransaction::Key::exchangeRate, r.row()).text, QStringLiteral("1.60000"));
}

// A column keeps its answer for the kind of row it last asked about: rows of other kinds asked in turn (a leg,
// a memorized leg, an account) must each still get their own answer.
TEST(RegisterColumns, WhetherACellIsEditableFollowsTheKindOfEachRowAskedInTurn) {
    FixtureRegister r(AccountType::Bank, false, false, LedgerTransactionsViewController::MemorizedViewType);
    ASSERT_TRUE(r.planned);
    ManagedObject* const rows[] = {r.leg, r.planned};
    ManagedObject* const kinds[] = {r.leg, r.planned, r.account, r.leg, r.account, r.planned};
    int differing = 0;
    for (const LedgerTransactionsViewController::Column& column : r.pane->tableColumns()) {
        const QString& id = column.identifier;
        // Every kind of column, between the two kinds of row.
        for (ManagedObject* asked : rows)
            for (ManagedObject* between : rows) {
                const bool first = column.isEditable(asked);
                column.isEditable(between);
                EXPECT_EQ(column.isEditable(asked), first) << id.toStdString();
            }
        // The answer by the key alone, which most kinds of column start from, against any object.
        if (id.contains(QLatin1Char('.')))
            continue;
        for (ManagedObject* object : kinds)
            EXPECT_EQ(column.RegisterColumn::isEditable(object), answersKeyPath(object, id))
                << id.toStdString() << " of " << object->className().toStdString();
        differing += answersKeyPath(r.leg, id) != answersKeyPath(r.account, id);
    }
    // The register must have a column whose answer differs between the kinds, or this shows nothing.
    EXPECT_GT(differing, 0);
}

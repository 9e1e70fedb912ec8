// Every entity of calendars, date ranges, securities, budgets, scheduled and memorized transactions and groups
// saves and opens again in each store kind, relationships included.
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/Calendar.h"
#include "model/CalendarDateRange.h"
#include "model/CalendarEvent.h"
#include "model/GenericGroup.h"
#include "model/LedgerAccountBalance.h"
#include "model/LedgerTransactionGroup.h"
#include "model/ScheduledTransaction.h"
#include "model/ScheduledTransactionGroup.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "model/TemplateTransactionGroup.h"
#include "platform/store/FetchRequest.h"
#include "support/LedgerBooks.h"
#include "support/TemporaryDocument.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Fills the books with one linked graph. Accounts come before the legs that name them, and the two
// transactions come before the groups that hold them.
void buildBooks(LedgerBooks& books) {
    Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
    LedgerAccount* bank =
        books.account(books.ledger(QStringLiteral("General"), cad), QStringLiteral("Bank"), fourCC("Bank"), cad);
    LedgerAccount* rent = books.account(books.library->ledgers().first(), QStringLiteral("Rent"), fourCC("Expn"), cad);

    auto* calendar = books.context->insert<Calendar>(Calendar::EntityName);
    calendar->setName(QStringLiteral("Default"));
    books.library->addCalendarsObject(calendar);
    auto* event = books.context->insert<CalendarEvent>(CalendarEvent::EntityName);
    event->setCalendar(calendar);
    event->setDate(QDateTime(QDate(2008, 6, 10), QTime(10, 0), Qt::UTC));
    event->setFrequency(CalendarEvent::Monthly);
    event->setIterations(12);
    event->setExplanation(QStringLiteral("Rent"));
    auto* primary = books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
    primary->setCalendarEvent(event);
    primary->setAccount(bank);
    primary->setAmount(-1200);
    // Event and amount have to be set before this call. Without an event setTransferAccount() adds
    // no leg; with both, the split gains a leg of 1200 on Rent against -1200 on Bank, which gives
    // the two balanced legs expected after opening.
    primary->setTransferAccount(rent);

    auto* range = books.context->insert<CalendarDateRange>(CalendarDateRange::EntityName);
    range->setTitle(QStringLiteral("This Month"));
    range->setCalendarUnit(CalendarDateRange::Month);
    range->setDuration(1);
    range->setSortedIndex(3);
    books.library->addDateRangesObject(range);

    Security* stock = Security::insertNew(books.context.get(), Security::Kind::Stock);
    stock->setSymbol(QStringLiteral("ACME"));
    stock->setCurrency(cad);
    books.library->addSecuritiesObject(stock);

    auto* budget = books.context->insert<Budget>(Budget::EntityName);
    budget->setName(QStringLiteral("My Budget"));
    books.library->addBudgetsObject(budget);
    // Runs after the accounts exist and the budget has joined the library. The test expects 2
    // amounts, as many as the accounts made here, so look at that number again if accounts are
    // added.
    budget->insertMissingAmounts();

    auto* balance = books.context->insert<LedgerAccountBalance>(LedgerAccountBalance::EntityName);
    balance->setValue(10.5);
    balance->setAccount(bank);

    auto* memorized = books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    memorized->setName(QStringLiteral("Rent"));
    memorized->setAccount(bank);
    memorized->setAmount(-1200);
    memorized->setTransferAccount(rent);

    auto* legGroup = books.context->insert<LedgerTransactionGroup>(LedgerTransactionGroup::EntityName);
    legGroup->setName(QStringLiteral("Bills"));
    legGroup->setAccount(bank);
    auto* scheduledGroup = books.context->insert<ScheduledTransactionGroup>(ScheduledTransactionGroup::EntityName);
    scheduledGroup->addScheduledTransactionsObject(primary);
    auto* templateGroup = books.context->insert<TemplateTransactionGroup>(TemplateTransactionGroup::EntityName);
    templateGroup->addTemplateTransactionsObject(memorized);
    // The entity is picked by this string and not by the class, so BudgetGroup has to name an
    // entity of the model whose objects are GenericGroup.
    auto* budgetGroup = books.context->insert<GenericGroup>(QStringLiteral("BudgetGroup"));
    budgetGroup->setName(QStringLiteral("Household"));
    budgetGroup->setExpanded(true);
    budget->setValueForKey(objectValue(budgetGroup), QStringLiteral("budgetGroup"));
}

// Saves, closes and reopens the books once per store kind. A null lookup stops the test before it
// is dereferenced; that assertion leaves the whole function, so the remaining kinds are then not
// tried.
TEST(ScheduleEntitiesStorage, EveryEntitySurvivesEachStoreKind) {
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML}) {
        SCOPED_TRACE(int(kind));
        TemporaryDocument file;
        {
            // The books live in this inner block so that they are gone before the document opens
            // again; the checks below then see what was stored and not the objects that were
            // built. The document is declared outside and outlives them.
            LedgerBooks books;
            buildBooks(books);
            ASSERT_TRUE(file.save(*books.context, kind));
        }
        const auto reopened = file.reopen(LedgerBooks::model());
        ASSERT_TRUE(reopened);

        auto* event = onlyObject<CalendarEvent>(*reopened, CalendarEvent::EntityName);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->iterations(), 12);
        EXPECT_EQ(event->calendar()->name(), QStringLiteral("Default"));
        ASSERT_EQ(event->scheduledTransactions().size(), 2);
        // Either leg may come first. The explanation was set on the event, and
        // primaryTransaction() reaches the leg on Bank, whose transfer account is Rent; asked
        // directly, the subordinate leg would answer Bank.
        ScheduledTransaction* leg = event->scheduledTransactions().first();
        EXPECT_TRUE(leg->balanced());
        EXPECT_EQ(leg->explanation(), QStringLiteral("Rent"));
        EXPECT_EQ(leg->primaryTransaction()->transferAccount()->name(), QStringLiteral("Rent"));

        auto* range = onlyObject<CalendarDateRange>(*reopened, CalendarDateRange::EntityName);
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->calendarUnit(), CalendarDateRange::Month);
        EXPECT_EQ(range->sortedIndex().toInt(), 3);
        // buildBooks() gives the range a unit and a duration but no start date, so a valid date
        // does not come from a value set there.
        EXPECT_TRUE(range->startDate().isValid());

        auto* stock = onlyObject<Security>(*reopened, Security::EntityName);
        ASSERT_NE(stock, nullptr);
        // The fetch names the base entity Security, yet the object has to come back as the
        // narrower StockSecurity that insertNew() chose for Kind::Stock.
        EXPECT_EQ(stock->entity()->name(), QStringLiteral("StockSecurity"));
        EXPECT_EQ(stock->symbol(), QStringLiteral("ACME"));

        auto* budget = onlyObject<Budget>(*reopened, Budget::EntityName);
        ASSERT_NE(budget, nullptr);
        EXPECT_EQ(budget->budgetAmounts().size(), 2);
        auto* budgetGroup =
            dynamic_cast<GenericGroup*>(budget->primitive<ManagedObject*>(QStringLiteral("budgetGroup")));
        ASSERT_NE(budgetGroup, nullptr);
        EXPECT_TRUE(budgetGroup->expanded());

        // setTransferAccount() made a second template leg, so the fetch finds two and takes
        // whichever comes first; value(0) gives null on an empty result.
        auto* memorized = dynamic_cast<TemplateTransaction*>(
            reopened->executeFetch(FetchRequest(TemplateTransaction::EntityName)).value(0));
        ASSERT_NE(memorized, nullptr);
        // Leads from whichever leg was fetched to the primary, which is the leg that was put in
        // the group and has the other as its subordinate.
        TemplateTransaction* primary = memorized->journalEntry();
        EXPECT_EQ(primary->subordinateTransactions().size(), 1);
        EXPECT_TRUE(primary->balanced());
        EXPECT_NE(primary->primitive<ManagedObject*>(TemplateTransaction::Key::templateTransactionGroup), nullptr);

        auto* legGroup = onlyObject<LedgerTransactionGroup>(*reopened, LedgerTransactionGroup::EntityName);
        ASSERT_NE(legGroup, nullptr);
        EXPECT_EQ(legGroup->account()->name(), QStringLiteral("Bank"));
        EXPECT_EQ(legGroup->name(), QStringLiteral("Bills"));
        EXPECT_NE(onlyObject<LedgerAccountBalance>(*reopened, LedgerAccountBalance::EntityName), nullptr);
    }
}

} // namespace

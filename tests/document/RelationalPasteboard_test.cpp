/*
 * Checks how managed objects are copied into an archive and pasted back. A journal entry travels
 * as a full copy, while the accounts it refers to travel as proxies that hold just their primary
 * key and are looked up in the books pasted into. The first tests follow that path through
 * accounting books; the next feed hand-built or damaged archives to unarchive and paste. The last
 * two build small models from JSON, to test the copy rules and the taking back of a failed paste
 * apart from the accounting model.
 */
#include "document/AccountingDocument.h"
#include "foundation/RelationalPasteboard.h"
#include "foundation/RelationalPasteboardObject.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "support/DocumentBooks.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;
using wf::test::addAccount;

namespace {

// The entities a paste may bring in. AccountingLibrary is absent, and the case "entity not pasted
// here" below relies on that.
const QSet<QString> TransactionEntities{"JournalEntry", "LedgerTransaction", "LedgerAccount", "Journal", "Currency"};

// Books with the accounts named, and entries moving money between the first two.
struct Books {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ObjectContext& context() { return *document->managedObjectContext(); }
    LedgerAccount* account(const QString& name) { return addAccount(*document, name); }
    JournalEntry* entry(const QString& explanation, LedgerAccount* from, LedgerAccount* to, double amount) {
        auto* e = context().insert<JournalEntry>(JournalEntry::EntityName);
        e->setExplanation(explanation);
        e->setJournal(document->accountingLibrary()->generalJournal());
        // The two legs cancel out: an amount of 12.5 puts -12.5 on the first account and 12.5 on
        // the second.
        for (auto [account, value] : {std::pair{from, -amount}, std::pair{to, amount}}) {
            auto* leg = context().insert<LedgerTransaction>(LedgerTransaction::EntityName);
            leg->setAccount(account);
            leg->setAmount(value);
            e->addTransactionsObject(leg);
        }
        return e;
    }
    QList<ManagedObject*> all(const QString& entity) { return context().executeFetch(FetchRequest(entity)); }
};

TEST(RelationalPasteboardTest, SharedAccountsBecomeOneProxyHoldingOnlyPrimaryKeys) {
    Books books;
    LedgerAccount* cash = books.account("Cash");
    LedgerAccount* food = books.account("Food");
    LedgerAccount* rent = books.account("Rent");
    JournalEntry* lunch = books.entry("Lunch", cash, food, 12.5);
    JournalEntry* june = books.entry("June", cash, rent, 900);
    const QString id = books.document->documentIdentifier();

    // One context serves both copies below. It remembers which object was already copied, so the
    // second entry reuses the proxy made for Cash, and asking for lunch again returns the same
    // pointer.
    RelationalPasteboardContext context;
    context.setDocumentIdentifier(id);
    auto* first = RelationalPasteboardObject::pasteboardObjectForObject(lunch, context);
    RelationalPasteboardObject::pasteboardObjectForObject(june, context);
    EXPECT_EQ(RelationalPasteboardObject::pasteboardObjectForObject(lunch, context), first);
    RelationalPasteboardObject* proxy = context.copyOf(cash);
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->isProxy());
    EXPECT_EQ(proxy->properties().keys(), QStringList{"name"});
    EXPECT_EQ(proxy->userInfo().value(RelationalPasteboardObject::DocumentIdentifierKey).toString(), id);
    EXPECT_FALSE(first->properties().contains("comment")) << "missing values are not stored";
    EXPECT_EQ(first->requiredRelationshipKeys(), QStringList{"journal"});
    // copyOf gives back one object for cash and would not reveal a second proxy, so the whole list
    // is searched by name.
    int cashProxies = 0;
    for (const auto& object : context.objects())
        cashProxies += object->isProxy() && object->propertyValueForKey("name") == "Cash";
    EXPECT_EQ(cashProxies, 1);
}

TEST(RelationalPasteboardTest, PastingTwiceMakesTwoCopiesOnTheSameAccountsEachOneUndoStep) {
    Books books;
    LedgerAccount* cash = books.account("Cash");
    LedgerAccount* food = books.account("Food");
    JournalEntry* lunch = books.entry("Lunch", cash, food, 12.5);
    const QString id = books.document->documentIdentifier();
    const QByteArray data = RelationalPasteboard::archive({lunch}, id);
    // Changes still pending from building the books are processed first, then open groups are
    // closed and the stack is emptied, so that the undo at the end can reach nothing but the
    // pastes.
    books.context().processPendingChanges();
    UndoManager* undo = books.context().undoManager();
    // With grouping by event off, groups have to be opened explicitly, so the single undo below
    // shows that a paste forms a step of its own.
    undo->setGroupsByEvent(false);
    while (undo->groupingLevel() > 0)
        undo->endUndoGrouping();
    undo->removeAllActions();

    for (int round = 1; round <= 2; ++round) {
        Error error;
        auto pasted = RelationalPasteboard::paste(data, books.context(), TransactionEntities, id, &error);
        ASSERT_TRUE(pasted) << error.localizedDescription().toStdString();
        ASSERT_EQ(pasted->objects.size(), 1);
        auto* copy = dynamic_cast<JournalEntry*>(pasted->objects.first());
        ASSERT_TRUE(copy);
        // The entry must be a new object, while the accounts compared further down must be the
        // very same pointers as before, since proxies resolve to existing objects.
        EXPECT_NE(copy, lunch);
        EXPECT_EQ(copy->explanation(), "Lunch");
        EXPECT_EQ(copy->journal(), books.document->accountingLibrary()->generalJournal());
        QSet<LedgerAccount*> accounts;
        for (LedgerTransaction* leg : copy->transactions())
            accounts.insert(leg->account());
        EXPECT_EQ(accounts, (QSet<LedgerAccount*>{cash, food}));
        // The original plus one copy for each round: 2 entries after the first, 3 after the
        // second.
        EXPECT_EQ(books.all("JournalEntry").size(), 1 + round);
    }
    EXPECT_EQ(books.all("LedgerAccount").size(), 2);
    // Takes back the second paste alone: entries go from 3 to 2 and legs from 6 to 4, which leaves
    // the original and the first copy.
    undo->undo();
    EXPECT_EQ(books.all("JournalEntry").size(), 2);
    EXPECT_EQ(books.all("LedgerTransaction").size(), 4);
}

TEST(RelationalPasteboardTest, MissingOrAmbiguousAccountsSkipTheirLegs) {
    Books source;
    LedgerAccount* cash = source.account("Cash");
    LedgerAccount* food = source.account("Food");
    const QByteArray data =
        RelationalPasteboard::archive({source.entry("Lunch", cash, food, 12.5)}, source.document->documentIdentifier());

    Books target;
    target.account("Cash");
    target.account("food"); // names compare exactly
    Error error;
    // The proxy for "Food" finds nothing, because "food" differs in case. Its leg is left out and
    // reported in skipped, but the entry and its Cash leg still go in, so the paste as a whole
    // succeeds.
    auto pasted = RelationalPasteboard::paste(data, target.context(), TransactionEntities,
                                              target.document->documentIdentifier(), &error);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->objects.size(), 1);
    auto* entry = static_cast<JournalEntry*>(pasted->objects.first());
    ASSERT_EQ(entry->transactions().size(), 1);
    EXPECT_EQ(entry->transactions().first()->account()->name(), "Cash");
    ASSERT_EQ(pasted->skipped.size(), 1);
    EXPECT_TRUE(pasted->skipped.first().contains("account"));

    // Two accounts named Cash: neither is a safe guess.
    Books ambiguous;
    ambiguous.account("Cash");
    ambiguous.account("Cash");
    ambiguous.account("Food");
    pasted = RelationalPasteboard::paste(data, ambiguous.context(), TransactionEntities,
                                         ambiguous.document->documentIdentifier(), &error);
    ASSERT_TRUE(pasted);
    entry = static_cast<JournalEntry*>(pasted->objects.first());
    // The mirror image of the case before: two matches for Cash drop that leg, and the one match
    // for Food keeps the other.
    ASSERT_EQ(entry->transactions().size(), 1);
    EXPECT_EQ(entry->transactions().first()->account()->name(), "Food");
}

TEST(RelationalPasteboardTest, HostileArchivesFailWithAnError) {
    Books books;
    const ObjectModel& model = books.context().model();
    // The handmade pasteboard objects come from owner and are passed around as pointers, so it
    // stands outside the lambda and lives until the archives below have been written.
    RelationalPasteboardContext owner;
    // Builds a pasteboard object directly, without a managed object behind it, so an archive can
    // carry keys, value types and proxies chosen at will.
    auto object = [&](const QString& entity, QVariantMap properties, bool proxy = false) {
        RelationalPasteboardObject* o = owner.make(entity, proxy);
        o->setProperties(properties);
        return objectValue(o);
    };
    // A proxy that is valid in itself. It becomes wrong only by its place: as the value of
    // "journal", which wants another entity, or as a root.
    const QVariant account = object("LedgerAccount", {{"name", "Cash"}}, true);
    // The first two cases are not readable as archives; the others can be read but break a rule on
    // what an archive may hold. The large integer is 1099511627776, past what 32 bits hold, and is
    // cast to qint64 before the shift because shifting an int that far is undefined.
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"not an archive", QByteArray("hello")},
        {"truncated", RelationalPasteboard::archive({}, {}).left(6)},
        {"a string root", TypedStreamWriter::archive(QStringLiteral("x"))},
        {"a list of strings", TypedStreamWriter::archive(QVariantList{"x"})},
        {"unknown entity", TypedStreamWriter::archive(QVariantList{object("Nope", {})})},
        {"entity not pasted here", TypedStreamWriter::archive(QVariantList{object("AccountingLibrary", {})})},
        {"unknown key", TypedStreamWriter::archive(QVariantList{object("JournalEntry", {{"bogus", 1}})})},
        {"ignored key",
         TypedStreamWriter::archive(QVariantList{object("LedgerAccount", {{"transactions", QVariantList{}}})})},
        {"wrong type", TypedStreamWriter::archive(QVariantList{object("JournalEntry", {{"explanation", 5}})})},
        {"integer out of range",
         TypedStreamWriter::archive(QVariantList{object("JournalEntry", {{"journalEntryType", qint64(1) << 40}})})},
        {"proxy with a key that is not primary",
         TypedStreamWriter::archive(QVariantList{object(
             "JournalEntry",
             {{"transactions",
               QVariant::fromValue(TypedStreamSet{{object(
                   "LedgerTransaction", {{"account", object("LedgerAccount", {{"comment", "x"}}, true)}})}})}})})},
        {"relationship to the wrong entity",
         TypedStreamWriter::archive(QVariantList{object("JournalEntry", {{"journal", account}})})},
        {"a proxy at the root", TypedStreamWriter::archive(QVariantList{account})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        // unarchive gets the model but no context, so these archives have to be refused by what
        // they contain, without a look at the books.
        EXPECT_FALSE(RelationalPasteboard::unarchive(c.data, model, TransactionEntities, &error));
        EXPECT_TRUE(error);
        EXPECT_EQ(books.all("JournalEntry").size(), 0);
    }
}

TEST(RelationalPasteboardTest, DamagedBytesNeverCrash) {
    Books books;
    LedgerAccount* cash = books.account("Cash");
    LedgerAccount* food = books.account("Food");
    const QByteArray data =
        RelationalPasteboard::archive({books.entry("Lunch", cash, food, 1)}, books.document->documentIdentifier());
    // The fixed seed yields the same damaged archives on every run, so a failing round can be
    // repeated.
    QRandomGenerator random(12);
    for (int i = 0; i < 300; ++i) {
        QByteArray damaged = data;
        // Up to three bytes change: a position may be drawn twice, and a new byte may equal the
        // old one. A round can therefore leave the data usable, which is why a successful paste is
        // not counted as a failure.
        for (int n = 0; n < 3; ++n)
            damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        // Rounds 0, 7, 14 and so on up to 294 are cut short as well. The new length lies between 0
        // and one less than the full size, so an empty archive is possible too.
        if (i % 7 == 0)
            damaged.truncate(random.bounded(damaged.size()));
        Error error;
        // Counted afresh in each round, because a paste that succeeds leaves its entries in the
        // books for the rounds after it.
        const qsizetype entries = books.all("JournalEntry").size();
        // Declared outside the macro so that it can be read afterwards. If the call threw, it
        // would stay empty and the count would still be checked.
        std::optional<RelationalPasteboard::Pasted> pasted;
        EXPECT_NO_THROW(pasted =
                            RelationalPasteboard::paste(damaged, books.context(), TransactionEntities, {}, &error));
        if (!pasted)
            EXPECT_EQ(books.all("JournalEntry").size(), entries) << "a refused paste inserts nothing";
    }
}

// A model shaped for the copy rules themselves.
std::shared_ptr<const ObjectModel> ruleModel() {
    Error error;
    // The ignored list of Item has stray spaces and an empty element on purpose, to test how it is
    // split. The two relationships differ, apart from their names, only in that "part" is not
    // optional; the test below expects a proxy for "link" and a whole copy for "part". SpecialItem
    // adds "code" to the ignored keys, although it is the primary key it inherits.
    auto model = ObjectModel::fromJson(R"({
        "name": "PasteRules", "versionIdentifier": "1",
        "entities": [
            {"name": "Item", "userInfo": {"primaryKeys": "code", "ignoredPasteboardKeys": " secret , ,note"},
             "attributes": [{"name": "code", "type": "string"}, {"name": "secret", "type": "string"},
                            {"name": "note", "type": "string"}, {"name": "amount", "type": "decimal"}],
             "relationships": [
                {"name": "link", "destination": "Item", "deleteRule": "nullify"},
                {"name": "part", "destination": "Item", "optional": false, "deleteRule": "nullify"}]},
            {"name": "SpecialItem", "parent": "Item", "userInfo": {"ignoredPasteboardKeys": "code"},
             "attributes": [{"name": "extra", "type": "string"}]}
        ]})",
                                       "PasteRules", &error);
    EXPECT_TRUE(model) << error.localizedDescription().toStdString();
    return model;
}

TEST(RelationalPasteboardTest, CopyRulesFollowTheEntityLists) {
    auto model = ruleModel();
    ObjectContext context(model);
    // The sub-entity's own key comes first, then those of its parent, trimmed and without the
    // empty element.
    EXPECT_EQ(model->entity("SpecialItem")->userInfoValuesForKey("ignoredPasteboardKeys"),
              (QStringList{"code", "secret", "note"}));

    ManagedObject* special = context.insert("SpecialItem");
    special->setValueForKey("S1", "code");
    special->setValueForKey("hidden", "secret");
    special->setValueForKey("kept", "extra");
    special->setValueForKey(QVariant::fromValue(*Decimal::fromString(QStringLiteral("1.10"))), "amount");
    ManagedObject* shared = context.insert("Item");
    shared->setValueForKey("P", "code");
    // Reached first through a proxy relationship, then through one that copies whole: one full copy.
    special->setValueForKey(objectValue(shared), "link");
    special->setValueForKey(objectValue(shared), "part");

    RelationalPasteboardContext copy;
    auto* pasteboard = RelationalPasteboardObject::pasteboardObjectForObject(special, copy);
    EXPECT_FALSE(pasteboard->properties().contains("secret"));
    EXPECT_FALSE(pasteboard->properties().contains("code")) << "ignored by the sub-entity";
    EXPECT_EQ(pasteboard->propertyValueForKey("extra"), "kept");
    // Two objects, special and shared. The copy needed for "part" takes the place of a proxy
    // instead of joining it, so both relationships lead to one object.
    EXPECT_EQ(copy.objects().size(), 2u);
    EXPECT_FALSE(copy.copyOf(shared)->isProxy());
    EXPECT_EQ(RelationalPasteboardObject::nested(pasteboard->propertyValueForKey("link")),
              RelationalPasteboardObject::nested(pasteboard->propertyValueForKey("part")));

    Error error;
    // The set names only Item, yet the root is a SpecialItem: allowing an entity allows its
    // sub-entities as well.
    auto pasted =
        RelationalPasteboard::paste(RelationalPasteboard::archive({special}, {}), context, {"Item"}, {}, &error);
    ASSERT_TRUE(pasted) << error.localizedDescription().toStdString();
    ManagedObject* made = pasted->objects.value(0);
    ASSERT_TRUE(made);
    // The value survives, but its text does not keep the trailing zero: 1.10 reads back as "1.1".
    EXPECT_EQ(made->valueForKey("amount").value<Decimal>().toString(), "1.1");
    EXPECT_TRUE(made->valueForKey("secret").isNull());
    // shared is still in this context under the code "P", but a whole copy makes a new object
    // instead of looking up the old one. Both relationships must lead to that same new object.
    ManagedObject* part = objectAs<ManagedObject>(made->valueForKey("part"));
    ASSERT_TRUE(part);
    EXPECT_NE(part, shared);
    EXPECT_EQ(objectAs<ManagedObject>(made->valueForKey("link")), part);
}

// An item whose setter refuses one label, as a model's own checks may refuse what no archive check foresaw.
class RefusingItem : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    // The refusal is raised before the base class is called, so the refused value is not stored.
    // Other values pass through unchanged.
    void setValueForKey(const QVariant& value, const QString& key) override {
        if (key == QStringLiteral("label") && value.toString() == QStringLiteral("refused"))
            Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("The label \"refused\" is refused."));
        ManagedObject::setValueForKey(value, key);
    }
};

// A hostile paste is checked whole before anything goes in, and whatever fails later takes back all it made:
// every paste inserts all or nothing, and no exception leaves it.
TEST(RelationalPasteboardTest, HostilePastesInsertAllOrNothing) {
    Error modelError;
    auto model = ObjectModel::fromJson(R"({
        "name": "PasteHostile", "versionIdentifier": "1",
        "entities": [
            {"name": "Item", "className": "PasteRefusingItem", "userInfo": {"primaryKeys": "code"},
             "attributes": [{"name": "code", "type": "string"}, {"name": "label", "type": "string"},
                            {"name": "amount", "type": "decimal"}, {"name": "weight", "type": "double"}],
             "relationships": [
                {"name": "link", "destination": "Item", "deleteRule": "nullify"},
                {"name": "whole", "destination": "Item", "deleteRule": "cascade"}]}
        ]})",
                                       "PasteHostile", &modelError);
    ASSERT_TRUE(model) << modelError.localizedDescription().toStdString();
    // Ties the className in the JSON above to RefusingItem. The context takes a pointer to the
    // registry, which is declared first and is therefore destroyed after the context.
    EntityClassRegistry registry;
    registry.registerClass<RefusingItem>(QStringLiteral("PasteRefusingItem"));
    ObjectContext context(model, &registry);
    // The one item present before any paste. After each refusal it must again be the only one, and
    // it is also the match for the proxy with code "E".
    ManagedObject* existing = context.insert("Item");
    existing->setValueForKey("E", "code");

    RelationalPasteboardContext owner;
    auto item = [&](QVariantMap properties, bool proxy = false) {
        RelationalPasteboardObject* o = owner.make(QStringLiteral("Item"), proxy);
        o->setProperties(properties);
        return objectValue(o);
    };
    // A valid root placed first in each case, so that an error in the second root has to keep out,
    // or take back, an object that had nothing wrong with it. The amount is given as text, the
    // form which the decimal cases below spoil.
    const QVariant good = item({{"code", "A"}, {"amount", "1.50"}});
    // The error must contain the text in reason, which is the name of the offending key or, for
    // the last case, a word from the setter's own message. In the case with code "E" the proxy
    // does have a match in the context, so it is the relationship that rules it out, not a failed
    // lookup.
    const struct {
        const char* name;
        QVariantList roots;
        const char* reason;
    } cases[] = {
        {"a decimal that is no number", {good, item({{"code", "B"}, {"amount", "abc"}})}, "amount"},
        {"a decimal past the range", {good, item({{"code", "B"}, {"amount", "1e999"}})}, "amount"},
        {"a weight that is not finite", {good, item({{"code", "B"}, {"weight", qInf()}})}, "weight"},
        {"an existing object where a copy must be whole",
         {good, item({{"code", "B"}, {"whole", item({{"code", "E"}}, true)}})},
         "whole"},
        {"a setter that refuses, after two objects went in",
         {good, item({{"code", "B"}, {"link", item({{"code", "C"}})}, {"label", "refused"}})},
         "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        std::optional<RelationalPasteboard::Pasted> pasted;
        EXPECT_NO_THROW(
            pasted = RelationalPasteboard::paste(TypedStreamWriter::archive(c.roots), context, {"Item"}, {}, &error));
        EXPECT_FALSE(pasted);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromLatin1(c.reason)))
            << error.localizedDescription().toStdString();
        const QList<ManagedObject*> items = context.executeFetch(FetchRequest(QStringLiteral("Item")));
        ASSERT_EQ(items.size(), 1) << "nothing of a refused paste stays";
        EXPECT_EQ(items.first(), existing);
    }
    // The same archive without its hostile value goes in whole.
    Error error;
    auto pasted = RelationalPasteboard::paste(
        TypedStreamWriter::archive(QVariantList{good, item({{"code", "B"}, {"link", item({{"code", "C"}})}})}), context,
        {"Item"}, {}, &error);
    ASSERT_TRUE(pasted) << error.localizedDescription().toStdString();
    // The result lists the roots A and B only. C goes in through the link of B, so the context
    // ends with 4 items: E, A, B and C.
    EXPECT_EQ(pasted->objects.size(), 2);
    EXPECT_EQ(context.executeFetch(FetchRequest(QStringLiteral("Item"))).size(), 4);
}

} // namespace

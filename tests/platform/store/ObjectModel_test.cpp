/*
 * Checks that a JSON model description becomes a set of linked entity descriptions, and that a
 * faulty one is turned down with an error that says why. Good models come from a resource file or
 * a shared test helper, bad ones are short JSON texts run through one loop. Much of it concerns
 * slots, the integer positions of an entity's properties, on which parent, sub-entity and the
 * SlotLayout lookup in the last test have to agree. Entities are read through raw pointers taken
 * from the model, so each test keeps its model in scope while it uses them.
 */
#include "platform/core/Decimal.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/SlotLayout.h"
#include "platform/store/StoreError.h"
#include "platform/store/StringPool.h"
#include "support/StoreTestSupport.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

using namespace wf;

TEST(ObjectModel, LoadsTheDocumentModelFromTheResources) {
    Error error;
    auto model = ObjectModel::fromFile(QStringLiteral(":/model/AccountingDocument.json"), &error);
    ASSERT_TRUE(model) << error.localizedDescription().toStdString();
    EXPECT_EQ(model->name(), "AccountingDocument");
    EXPECT_EQ(model->versionIdentifier(), "3");
    const EntityDescription* currency = model->entity("Currency");
    ASSERT_TRUE(currency);
    EXPECT_EQ(currency->attribute("exchangeRate")->type(), AttributeType::Double);
    EXPECT_EQ(currency->attribute("currencySymbolPosition")->type(), AttributeType::Integer32);
    EXPECT_TRUE(currency->attribute("highlightColour")->isTransient());
    // A transient attribute has no place in a stored record, which the index -1 expresses. The
    // next check then requires it to be the one attribute missing from the stored list.
    EXPECT_EQ(currency->attribute("highlightColour")->recordIndex(), -1);
    EXPECT_EQ(currency->storedAttributes().size(), currency->attributes().size() - 1);
}

TEST(ObjectModel, SubEntitiesInheritPropertiesWithTheSameSlots) {
    auto model = test::testModel();
    const EntityDescription* item = model->entity("Item");
    const EntityDescription* entry = model->entity("Entry");
    const EntityDescription* note = model->entity("Note");
    ASSERT_TRUE(item && entry && note);
    EXPECT_TRUE(item->isAbstract());
    EXPECT_EQ(entry->parent(), item);
    // Inherited properties come first, with the parent's slots, so one slot array serves both.
    EXPECT_EQ(entry->property("name"), item->property("name"));
    EXPECT_EQ(entry->slotForKey("owner"), item->slotForKey("owner"));
    // The first property Entry adds takes the slot right after the inherited ones: with four in
    // Item, at 0 to 3, it would sit at 4.
    EXPECT_EQ(entry->slotForKey("total"), item->propertyCount());
    // Note is a sibling of Entry, so its own property gets the same number. A slot identifies a
    // property only together with its entity.
    EXPECT_EQ(note->slotForKey("text"), item->propertyCount());
    EXPECT_EQ(entry->slotForKey("nothing"), -1);
    // Slots have no gaps and follow the list order, so a slot can be used directly as an index
    // into properties().
    for (int i = 0; i < entry->propertyCount(); ++i)
        EXPECT_EQ(entry->properties()[size_t(i)]->slot(), i);
    // The vectors are compared in order: the entity itself comes first, then its descendants in
    // this sequence.
    EXPECT_EQ(item->selfAndDescendants(), (std::vector<const EntityDescription*>{item, note, entry}));
    EXPECT_TRUE(entry->isKindOf(item));
    EXPECT_FALSE(item->isKindOf(entry));

    const EntityDescription* book = model->entity("Book");
    EXPECT_EQ(book->className(), "TestBook");
    EXPECT_EQ(item->className(), EntityDescription::PlainClassName); // no class of its own: a plain object
    EXPECT_EQ(item->userInfo().value("pasteKeys"), "name");
    const RelationshipDescription* items = book->relationship("items");
    EXPECT_TRUE(items->isToMany());
    // Compares addresses: the inverse must be resolved to the very description Item holds, not to
    // another one of the same name.
    EXPECT_EQ(items->inverse(), item->relationship("owner"));
    EXPECT_TRUE(items->isDerivedFromInverse());
    EXPECT_FALSE(book->relationship("tags")->isDerivedFromInverse());
    EXPECT_EQ(items->deleteRule(), DeleteRule::Cascade);
    EXPECT_EQ(model->entity("Leg")->relationship("entry")->deleteRule(), DeleteRule::Deny);
    EXPECT_FALSE(model->entity("Leg")->relationship("entry")->isOptional());

    EXPECT_FALSE(book->attribute("title")->isOptional());
    EXPECT_EQ(book->attribute("title")->defaultValue(), "Untitled");
    // Defaults have to arrive in the attribute's own type, not as the JSON text, hence the
    // numeric, Decimal and date comparisons.
    EXPECT_EQ(book->attribute("count16")->defaultValue().toLongLong(), -7);
    EXPECT_EQ(book->attribute("amount")->defaultValue().value<Decimal>(),
              *Decimal::fromString(std::string_view("12.5")));
    // This many milliseconds after the Unix epoch is midnight UTC on 1 January 2001, so the local
    // time zone must not shift the parsed date.
    EXPECT_EQ(book->attribute("opened")->defaultValue().toDateTime().toMSecsSinceEpoch(), 978307200000);
}

TEST(ObjectModel, TwoModelsLoadSideBySide) {
    auto a = test::testModel();
    auto b = test::testModel();
    // Loading the same description twice must give separate entities, each pointing back to its
    // own model, so an entity cannot be matched across models by address.
    EXPECT_NE(a->entity("Book"), b->entity("Book"));
    EXPECT_EQ(a->entity("Book")->model(), a.get());
    EXPECT_EQ(b->entity("Book")->model(), b.get());
}

TEST(ObjectModel, RefusesInvalidModels) {
    struct Case {
        const char* what;
        const char* json;
        const char* reasonFragment;
    };
    // Each text is built around one fault, and the fragment shows which check caught it. 70000,
    // for example, exceeds the integer16 maximum of 32767; in the mismatch case b names a as its
    // inverse while a names c.
    const Case cases[] = {
        {"not JSON", "{", "not JSON"},
        {"no version", R"({"name":"M","entities":[]})", "versionIdentifier"},
        {"unknown key", R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","abstrct":true}]})", "abstrct"},
        {"unknown parent", R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","parent":"B"}]})",
         "unknown parent"},
        {"parent cycle",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","parent":"B"},{"name":"B","parent":"A"}]})",
         "own ancestor"},
        {"duplicate entity", R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A"},{"name":"A"}]})", "twice"},
        {"unknown type",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","attributes":[{"name":"x","type":"float"}]}]})",
         "unknown type"},
        {"bad default",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","attributes":[{"name":"x","type":"integer16","default":70000}]}]})",
         "default"},
        {"redeclared inherited property",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","attributes":[{"name":"x","type":"string"}]},
             {"name":"B","parent":"A","attributes":[{"name":"x","type":"string"}]}]})",
         "twice"},
        {"unknown destination",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","relationships":[{"name":"b","destination":"B"}]}]})",
         "unknown destination"},
        {"missing inverse",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]},
             {"name":"B"}]})",
         "does not have"},
        {"inverse mismatch",
         R"({"name":"M","versionIdentifier":"1","entities":[
             {"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"},{"name":"c","destination":"B"}]},
             {"name":"B","relationships":[{"name":"a","destination":"A","inverse":"c"}]}]})",
         "name each other"},
        {"unknown delete rule",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","relationships":[{"name":"b","destination":"A","deleteRule":"explode"}]}]})",
         "delete rule"},
        {"bad property name",
         R"({"name":"M","versionIdentifier":"1","entities":[{"name":"A","attributes":[{"name":"_serial","type":"string"}]}]})",
         "not a valid name"},
    };
    for (const Case& c : cases) {
        // A new Error per case, so that a code or path left by the previous one cannot satisfy the
        // checks.
        Error error;
        // The JSON is passed as bytes; the file name is there to be reported back in the error's
        // user info.
        EXPECT_FALSE(ObjectModel::fromJson(QByteArray(c.json), QStringLiteral("bad.json"), &error)) << c.what;
        EXPECT_EQ(error.code, StoreError::InvalidModel) << c.what;
        EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath), "bad.json") << c.what;
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.reasonFragment)))
            << c.what << ": " << error.localizedDescription().toStdString();
    }
    Error error;
    EXPECT_FALSE(ObjectModel::fromFile(QStringLiteral("/nonexistent/model.json"), &error));
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath), "/nonexistent/model.json");
}

// A layout remembers where the keys it was asked for live; text written anew at a remembered address (of any
// length, differing anywhere) must still find its own slot, or none.
TEST(SlotLayout, RememberedKeyAddressesNeverAnswerAnotherKeysSlot) {
    Error error;
    auto model = ObjectModel::fromFile(QStringLiteral(":/model/AccountingDocument.json"), &error);
    ASSERT_TRUE(model) << error.localizedDescription().toStdString();
    const EntityDescription* leg = model->entity("LedgerTransaction");
    ASSERT_TRUE(leg);
    // Declared before the layout that is given its address, so it is destroyed after it.
    StringPool strings;
    const SlotLayout layout(leg, nullptr, &strings);
    // For a property called "name" the list gets "name", "nam~" and "~ame": equal in length, so
    // neither the length nor a single end of the text is enough to tell them apart.
    QStringList texts;
    for (const PropertyDescription* p : leg->properties()) {
        texts << p->name();
        texts << p->name().left(p->name().size() - 1) + QLatin1Char('~'); // the last character differs
        texts << QLatin1Char('~') + p->name().mid(1);                     // the first differs
    }
    // One buffer serves all keys, so each lookup presents the same address with different text
    // behind it.
    char16_t buffer[128] = {};
    // The second round asks again after the layout has seen all the texts at this address.
    for (int round = 0; round < 2; ++round)
        for (const QString& text : texts) {
            // Must stop the test before the copy below, which would otherwise run past the buffer.
            ASSERT_LT(text.size(), 128);
            std::copy(text.utf16(), text.utf16() + text.size(), buffer);
            // fromRawData does not copy, so the key really points at the buffer. An ordinary
            // QString would bring its own address and miss the case under test.
            const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), text.size());
            // The entity's own lookup is the reference; for an altered name it gives -1 unless
            // another property happens to be called that.
            EXPECT_EQ(layout.slotForKey(key), leg->slotForKey(text)) << text.toStdString();
        }
}

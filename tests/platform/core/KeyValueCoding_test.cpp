/*
 * Checks reading and writing of properties by name, from single keys to dotted paths and
 * collection operators. Person and Employee publish their keys in static tables, each linked to
 * its parent's, and the virtual keyTable leads from an object to the table of its class. Object
 * methods handle keys of one object, while the free functions take a QVariant and so also walk
 * maps, lists and texts. Nil along a path gives nil, or is left out of a list, whereas an unknown
 * key raises an exception.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"
#include "support/Values.h"

#include <climits>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// The values are set explicitly because the key is read and written as an integer, so Blue has to
// be 2 for the test.
enum class Colour { Red = 1, Blue = 2 };

class Person : public Object {
public:
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int age() const { return m_age; }
    void setAge(int age) { m_age = age; }
    Person* partner() const { return m_partner; }
    void setPartner(Person* partner) { m_partner = partner; }
    Colour colour() const { return m_colour; }
    void setColour(Colour colour) { m_colour = colour; }

    QVariantMap info;
    QVariantList pets;

    // Built once, on first use, and shared by all objects of the class. The parent's table is
    // passed in, so inherited keys are found as well. A key given a getter alone, such as info or
    // initial, is read-only.
    static const KeyValueTable& staticKeyTable() {
        static const KeyTable<Person> table =
            KeyTable<Person>(&Object::staticKeyTable())
                .property("name", &Person::name, &Person::setName)
                .property("age", &Person::age, &Person::setAge)
                .property("partner", &Person::partner, &Person::setPartner)
                .property("colour", &Person::colour, &Person::setColour)
                .property("info", [](const Person& p) { return p.info; })
                .property(
                    "pets", [](const Person& p) { return p.pets; },
                    [](Person& p, const QVariant& v) { p.pets = v.toList(); })
                .property("initial", [](const Person& p) { return p.m_name.left(1); });
        return table;
    }
    // A subclass with keys of its own must override this as well as hide staticKeyTable; otherwise
    // its objects would answer only to the keys of Person.
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

private:
    QString m_name;
    int m_age = 0;
    // Not owned: a partner has to live for as long as it may be reached through this pointer.
    Person* m_partner = nullptr;
    Colour m_colour = Colour::Red;
};

class Employee : public Person {
public:
    double salary() const { return m_salary; }
    void setSalary(double salary) { m_salary = salary; }
    // Kept as a Decimal and not as a double, so that sums over this key can be checked for exact
    // digits.
    Decimal bonus;

    // Clears the salary to its default; other scalars keep the base behaviour.
    void setNilValueForKey(const QString& key) override {
        // Reached when nil is set for salary. The value -1 differs from the initial 0, so a test
        // can tell a handled nil from a salary never set.
        if (key == QLatin1String("salary"))
            return setSalary(-1);
        Person::setNilValueForKey(key);
    }

    static const KeyValueTable& staticKeyTable() {
        static const KeyTable<Employee> table =
            KeyTable<Employee>(&Person::staticKeyTable())
                .property("salary", &Employee::salary, &Employee::setSalary)
                .property("bonus", [](const Employee& e) { return e.bonus; })
                // Overrides an inherited key.
                .property("initial", [](const Employee& e) { return QStringLiteral("E"); });
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

private:
    double m_salary = 0;
};

QVariant obj(Object* o) { return objectValue(o); }

} // namespace

TEST(KeyValueCoding, AccessorTableReadsAndWritesTypedValuesAlongTheHierarchy) {
    Employee ann;
    Person bob;
    ann.setValueForKey(QStringLiteral("Ann"), "name");
    ann.setValueForKey(41, "age");
    ann.setValueForKey(QStringLiteral("52"), "age"); // converted like any QVariant
    ann.setValueForKey(1234.5, "salary");
    ann.setValueForKey(obj(&bob), "partner");
    // The enum is passed as its integer, 2, and is read back as the same integer further down.
    ann.setValueForKey(int(Colour::Blue), "colour");

    EXPECT_EQ(ann.name(), "Ann");
    EXPECT_EQ(ann.age(), 52);
    EXPECT_EQ(ann.salary(), 1234.5);
    EXPECT_EQ(ann.partner(), &bob);
    EXPECT_EQ(ann.colour(), Colour::Blue);
    EXPECT_EQ(toObject(ann.valueForKey("partner")), &bob);
    EXPECT_EQ(ann.valueForKey("colour").toInt(), 2);
    // The entry of the subclass wins over the inherited one: ann answers "E" as an Employee, while
    // bob, a plain Person, answers with the first letter of his name.
    EXPECT_EQ(ann.valueForKey("initial").toString(), "E");
    bob.setName("Bob");
    EXPECT_EQ(bob.valueForKey("initial").toString(), "B");

    // An object of the wrong class or nil clears an object key.
    ann.setValueForKey(obj(&ann), "partner");
    EXPECT_EQ(ann.partner(), &ann);
    ann.setValueForKey(QVariant(), "partner");
    EXPECT_EQ(ann.partner(), nullptr);
    // Nil for a non-scalar key is stored as that type's empty value.
    ann.setValueForKey(QVariant(), "name");
    EXPECT_TRUE(ann.name().isEmpty());
}

TEST(KeyValueCoding, UndefinedAndReadOnlyKeysRaiseUnknownKey) {
    Person person;
    Employee employee;
    try {
        person.valueForKey("salary"); // a subclass's key is not the base's
        // Reached only if nothing was raised. The try block is written out because the full text
        // of the reason is checked too, not just the name.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), ExceptionName::UndefinedKey);
        EXPECT_EQ(e.reason(), "[<Person> valueForUndefinedKey:]: this class is not key value "
                              "coding-compliant for the key salary.");
    }
    // Writing a key that has no setter is refused under the same exception name as a key that does
    // not exist.
    EXPECT_EQ(raisedName([&] { employee.setValueForKey(3, "initial"); }), ExceptionName::UndefinedKey);
    EXPECT_EQ(raisedName([&] { employee.setValueForKey(3, "nothing"); }), ExceptionName::UndefinedKey);
    EXPECT_EQ(raisedName([&] { valueForKey(QVariant(QStringLiteral("text")), "length"); }),
              ExceptionName::UndefinedKey);
}

TEST(KeyValueCoding, NilForAScalarGoesToSetNilValueForKey) {
    Employee e;
    e.setAge(30);
    e.setSalary(10);
    // Employee handles nil only for salary and passes age on to the base, which raises. The setter
    // is not reached, so age stays 30.
    EXPECT_EQ(raisedName([&] { e.setValueForKey(QVariant(), "age"); }), ExceptionName::InvalidArgument);
    EXPECT_EQ(e.age(), 30);
    e.setValueForKey(QVariant(), "salary");
    EXPECT_EQ(e.salary(), -1);
    EXPECT_EQ(raisedName([&] { Object().setNilValueForKey("x"); }), ExceptionName::InvalidArgument);
}

TEST(KeyValueCoding, KeyPathsWalkObjectsMapsAndListsAndAnswerNilOnAnyNil) {
    Person ann, bob, cid;
    ann.setName("Ann");
    bob.setName("Bob");
    cid.setName("Cid");
    ann.setPartner(&bob);
    bob.info = {{"city", "Bern"}, {"address", QVariantMap{{"zip", 3000}}}};
    ann.pets = {obj(&bob), QVariant(), obj(&cid)};
    // The last map has no kind, so the path partner.pets.kind gives two results for three pets.
    bob.pets = {QVariantMap{{"kind", "cat"}}, QVariantMap{{"kind", "dog"}}, QVariantMap{}};

    const QVariant root = obj(&ann);
    // A list on the path applies the rest of the path to its elements and collects the answers.
    // For pets.name the elements are bob, nil and cid, which gives Bob and Cid. For
    // pets.partner.name neither bob nor cid has a partner, so the answer is an empty list, not
    // nil.
    const struct {
        const char* path;
        QVariant expected;
    } cases[] = {
        {"name", "Ann"},
        {"partner.name", "Bob"},
        {"partner.info.city", "Bern"},
        {"partner.info.address.zip", 3000},
        {"partner.info.missing.zip", QVariant()},
        {"partner.partner.name", QVariant()},           // nil object midway
        {"partner.partner.partner.info.x", QVariant()}, // nil stays nil to the end
        {"pets.name", QVariantList{"Bob", "Cid"}},      // nil elements left out
        {"partner.pets.kind", QVariantList{"cat", "dog"}},
        {"pets.partner.name", QVariantList{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueForKeyPath(root, c.path), c.expected) << c.path;
    EXPECT_EQ(ann.valueForKeyPath("partner.info.city"), "Bern");
    // Nil comes in two forms, an invalid QVariant here and a wrapped null object below, and a path
    // answers nil for both.
    EXPECT_FALSE(valueForKeyPath(QVariant(), "a.b").isValid());
    EXPECT_FALSE(valueForKeyPath(objectValue(nullptr), "a.b").isValid());
}

TEST(KeyValueCoding, ATextAnswersIntValueWithItsLeadingInteger) {
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "-12abc" gives -12. A text that does not start with a number gives 0, and one too
    // large for an int gives INT_MAX instead of wrapping round.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"10", 10}, {" 9", 9}, {"-12abc", -12}, {"+7", 7}, {"A12", 0}, {"", 0}, {"99999999999", INT_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(valueForKeyPath(QVariantMap{{"number", QString::fromLatin1(c.text)}}, "number.intValue"),
                  QVariant(c.expected))
            << c.text;
    // A text answers intValue but is no general key-value object, so other keys raise.
    EXPECT_THROW(valueForKey(QString("10"), "length"), Exception);
}

TEST(KeyValueCoding, CollectionOperators) {
    Person a, b, c;
    a.setName("a");
    b.setName("b");
    c.setName("c");
    a.setAge(20);
    b.setAge(35);
    c.setAge(35);
    const QVariantList people{obj(&a), obj(&b), obj(&c)};
    // The nil among the amounts and the group without members are there to show that operators
    // pass over missing values.
    const QVariantMap data{
        {"people", people},
        {"amounts", QVariantList{0.1, 0.2, QVariant(), 0.4}},
        {"ints", QVariantList{1, 2, 3, 4}},
        {"mixed", QVariantList{1, 2.5}},
        {"empty", QVariantList{}},
        {"words", QStringList{"pear", "apple", "fig"}},
        {"groups", QVariantList{QVariantMap{{"members", QVariantList{obj(&a), obj(&b)}}},
                                QVariantMap{{"members", QVariantList{obj(&b), obj(&c)}}}, QVariantMap{}}},
        {"rows", QVariantList{QVariantList{1, 2}, QVariantList{2, 3}}},
    };
    const QVariant root(data);
    const struct {
        const char* path;
        QVariant expected;
    } cases[] = {
        {"people.@count", 3},
        {"empty.@count", 0},
        {"missing.@count", QVariant()},
        {"people.@sum.age", qlonglong(90)},
        {"ints.@sum", qlonglong(10)},
        {"amounts.@sum", 0.7}, // decimal addition: exactly 0.7, not 0.7000000000000001
        {"mixed.@sum", 3.5},
        {"empty.@sum", qlonglong(0)},
        {"people.@avg.age", 30.0},
        {"empty.@avg", QVariant()},
        {"people.@max.age", 35},
        {"people.@min.age", 20},
        {"words.@max", "pear"},
        {"words.@min", "apple"},
        {"empty.@max", QVariant()},
        {"people.@max.name", "c"},
        {"people.@unionOfObjects.age", QVariantList{20, 35, 35}},
        {"people.@distinctUnionOfObjects.age", QVariantList{20, 35}},
        {"groups.@distinctUnionOfSets.members.name", QVariantList{"a", "b", "c"}},
        {"groups.@unionOfArrays.members.name", QVariantList{"a", "b", "b", "c"}},
        {"rows.@unionOfArrays", QVariantList{1, 2, 2, 3}},
        {"rows.@distinctUnionOfArrays", QVariantList{1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueForKeyPath(root, c.path), c.expected) << c.path;

    // Distinct unions of objects keep one of each object.
    const QVariantList members = valueForKeyPath(root, "groups.@distinctUnionOfSets.members").toList();
    ASSERT_EQ(members.size(), 3);
    // The groups hold a, b and b, c. The second b is dropped, so b stays in the middle.
    EXPECT_EQ(toObject(members[1]), &b);

    // An unknown operator counts as an undefined key, while a known one raises InvalidArgument for
    // values it cannot use: objects without an order for @max, and words for @sum.
    EXPECT_EQ(raisedName([&] { valueForKeyPath(root, "people.@median.age"); }), ExceptionName::UndefinedKey);
    EXPECT_EQ(raisedName([&] { valueForKeyPath(root, "people.@max"); }), ExceptionName::InvalidArgument);
    EXPECT_EQ(raisedName([&] { valueForKeyPath(root, "words.@sum"); }), ExceptionName::InvalidArgument);
}

TEST(KeyValueCoding, SumAndAverageOfDecimalsStayDecimal) {
    Employee x, y;
    x.bonus = dec("0.10");
    y.bonus = dec("1234567890123456789.25");
    const QVariant list = QVariantList{obj(&x), obj(&y), 3};

    // The operator may begin the path and then works on the list itself. The exact total has 21
    // digits, more than a double can hold, so a detour through double would show in the
    // comparison.
    const QVariant sum = valueForKeyPath(QVariantList{obj(&x), obj(&y)}, "@sum.bonus");
    ASSERT_EQ(sum.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(sum.value<Decimal>(), dec("1234567890123456789.35"));

    // A Decimal among plain numbers turns the whole sum into a Decimal.
    const QVariant mixed = valueForKeyPath(QVariantList{QVariant::fromValue(x.bonus), 2, 0.5}, "@sum");
    // The type is checked first, because value() would also convert a plain number. The sum is
    // 0.10 + 2 + 0.5 = 2.6.
    ASSERT_EQ(mixed.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(mixed.value<Decimal>(), dec("2.6"));

    const QVariant avg =
        valueForKeyPath(QVariantList{QVariant::fromValue(Decimal(1)), QVariant::fromValue(Decimal(2))}, "@avg");
    ASSERT_EQ(avg.metaType(), QMetaType::fromType<Decimal>());
    // The average is (1 + 2) / 2; integer division would give 1.
    EXPECT_EQ(avg.value<Decimal>(), dec("1.5"));
    EXPECT_EQ(valueForKeyPath(QVariantList{obj(&x), obj(&y)}, "@max.bonus").value<Decimal>(), y.bonus);
}

TEST(KeyValueCoding, SetValueForKeyPathReachesTheLastObject) {
    Person ann, bob, cid;
    ann.setPartner(&bob);
    ann.pets = {obj(&bob), obj(&cid)};
    ann.setValueForKeyPath(QStringLiteral("Bob"), "partner.name");
    EXPECT_EQ(bob.name(), "Bob");
    // Both pets get the value: bob, who is also the partner, and cid.
    setValueForKeyPath(obj(&ann), 7, "pets.age"); // every element of a list
    EXPECT_EQ(bob.age(), 7);
    EXPECT_EQ(cid.age(), 7);
    // The partner of cid is nil, so there is no object to set age on, and the call returns without
    // raising.
    setValueForKeyPath(obj(&cid), 1, "partner.age"); // nil along the path: nothing happens
    // Maps can be read by key but not written through the free function, so this raises even for a
    // key that is not there yet.
    EXPECT_EQ(raisedName([&] { setValueForKey(QVariantMap{}, 1, "x"); }), ExceptionName::UndefinedKey);
}

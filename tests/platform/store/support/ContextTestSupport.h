/*
 * Gives tests an entity class whose setters run through SetterOrder, together with the model and
 * class registry it is used with and two helpers for reading results. The key table leads keyed
 * access to the typed accessors, which in turn read and write the object's primitive values, while
 * the conventions and the validator meet on the key "legs". Tables, conventions, model, registry
 * and trace are function-local statics: they are built on first use and shared by all tests of the
 * process, so what one test appends to the trace is still there for the next.
 */
#pragma once

// The small model of tests/fixtures/context/ContextModel.json and its one entity class, shared by the tests of
// managed objects, the object context and the entity conventions.

#include "platform/core/KeyValueTable.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"
#include "platform/store/Validation.h"
#include "support/Fixtures.h"

#include <QColor>
#include <QStringList>
#include <memory>

namespace wf::test {

// An account entity with the conventions: cached number and marked, an archived colour, nil defaults, a
// posting name setter with both hooks, and a validator of its legs whose error it recovers by deleting itself.
// Its note, colour and parent and children are seldom held, so every test of accounts goes through their part.
class TestAccount : public ManagedObject {
public:
    using ManagedObject::ManagedObject;

    // The colour counts as two keys, the value itself and the archived companion that
    // conventions() pairs with it, so both are listed.
    static QStringList seldomKeys() {
        return {QStringLiteral("note"), QStringLiteral("highlightColour"), QStringLiteral("highlightColourData"),
                QStringLiteral("parent"), QStringLiteral("children")};
    }

    // What the hooks and observers of a test saw, in order.
    static QStringList& trace() {
        static QStringList t;
        return t;
    }

    // Chained to ManagedObject's table, so the keys of the base class stay reachable through this
    // one. Keys without a typed accessor here, such as "note" and "legs", have no entry of their
    // own.
    static const KeyValueTable& staticKeyTable() {
        static const KeyTable<TestAccount> table =
            KeyTable<TestAccount>(&ManagedObject::staticKeyTable())
                .property(QStringLiteral("name"), &TestAccount::name, &TestAccount::setName, KeyNotification::Manual)
                .property(QStringLiteral("number"), &TestAccount::number, &TestAccount::setNumber,
                          KeyNotification::Manual)
                .property(QStringLiteral("marked"), &TestAccount::marked, &TestAccount::setMarked,
                          KeyNotification::Manual)
                .property(QStringLiteral("ratio"), &TestAccount::ratio, &TestAccount::setRatio, KeyNotification::Manual)
                .property(QStringLiteral("highlightColour"), &TestAccount::highlightColour,
                          &TestAccount::setHighlightColour, KeyNotification::Manual);
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

    // The recovery entry matches the error that validateValue() makes: code UnusableObject on key
    // "legs". Change the code or the key in one place and the other must follow.
    const EntityConventions& conventions() const override {
        static const EntityConventions c =
            EntityConventions()
                .cached({QStringLiteral("number"), QStringLiteral("marked")})
                .companion(QStringLiteral("highlightColour"), QStringLiteral("highlightColourData"),
                           ArchivedCompanion::Kind::Colour)
                .nilDefault(QStringLiteral("number"), 0)
                .nilDefault(QStringLiteral("marked"), false)
                .nilIgnored(QStringLiteral("ratio"))
                .recovers(Validation::UnusableObject, QStringLiteral("legs"))
                .reportsMembership(QStringLiteral("legs"));
        return c;
    }

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name) {
        SetterOrder::set(this, QStringLiteral("name"), name, Posting::Update, &TestAccount::willSetName,
                         &TestAccount::didSetName);
    }
    int number() const { return primitive<int>(QStringLiteral("number")); }
    // Negative numbers are stored as 0, so -5 becomes 0 while 7 stays 7. The hooks are lambdas
    // here and member functions in setName(), which exercises both forms.
    void setNumber(int number) {
        SetterOrder::set(
            this, QStringLiteral("number"), number, Posting::None,
            [](int proposed) { return proposed < 0 ? 0 : proposed; }, [this](int) { ++didSetNumberCalls; });
    }
    bool marked() const { return primitive<bool>(QStringLiteral("marked")); }
    void setMarked(bool marked) { SetterOrder::set(this, QStringLiteral("marked"), marked, Posting::Update); }
    double ratio() const { return primitive<double>(QStringLiteral("ratio")); }
    void setRatio(double ratio) { SetterOrder::set(this, QStringLiteral("ratio"), ratio, Posting::None); }
    QColor highlightColour() const { return primitive<QColor>(QStringLiteral("highlightColour")); }
    // An invalid QColor becomes an empty QVariant, that is nil; wrapped as it is, it would make a
    // valid variant holding an unusable colour.
    void setHighlightColour(const QColor& colour) {
        SetterOrder::set(this, QStringLiteral("highlightColour"), colour.isValid() ? QVariant(colour) : QVariant(),
                         Posting::None);
    }

    // Every leg must have an amount.
    bool validateValue(const QString& key, QVariant* value, Error* error) override {
        if (key != QStringLiteral("legs"))
            return ManagedObject::validateValue(key, value, error);
        // Stops at the first leg whose amount is nil. An account without legs passes, since a nil
        // or empty value gives an empty list.
        for (const QVariant& leg : value->toList())
            if (!objectAs<ManagedObject>(leg)->primitiveValueForKey(QStringLiteral("amount")).isValid()) {
                setError(error, Validation::unusableObject(this, key, QStringLiteral("Inaccessible account %@"),
                                                           {name()}, QStringLiteral("One of its legs has no amount")));
                return false;
            }
        return true;
    }

    // Raised by the did-hook of setNumber(), so a test can tell whether a write went through the
    // setter.
    int didSetNumberCalls = 0;

private:
    // The returned text takes the place of the proposed one: " Cash " goes on as "Cash".
    QString willSetName(const QString& proposed) {
        trace().append(QStringLiteral("will-hook"));
        return proposed.trimmed();
    }
    void didSetName(const QString& old) { trace().append(QStringLiteral("did-hook from ") + old); }
};

inline std::shared_ptr<const ObjectModel> contextModel() {
    Error error;
    static std::shared_ptr<const ObjectModel> model =
        ObjectModel::fromFile(fixturePath(QStringLiteral("context/ContextModel.json")), &error);
    return model;
}

// Filled inside the initialiser, so the class is registered once however often this is called, and
// the returned pointer stays valid until the process ends.
inline const EntityClassRegistry* testRegistry() {
    static EntityClassRegistry registry = [] {
        EntityClassRegistry r;
        r.registerClass<TestAccount>(QStringLiteral("TestAccount"));
        return r;
    }();
    return &registry;
}

// Notifications of one name (any sender unless given), kept in order.
struct NotificationLog {
    // The callback holds this, so a log has to stay where it was constructed; a copy's observation
    // would not append to the copy.
    explicit NotificationLog(const QString& name, const void* sender = nullptr)
        : observation(name, sender, [this](const Notification& n) { seen.append(n); }) {}
    // Declared before the observation on purpose: members are destroyed in reverse order, so the
    // list still exists until the observation is gone.
    QList<Notification> seen;
    NotificationObservation observation;
};

// Keeps the order and any duplicates of the list; a nil value gives an empty result.
inline QList<ManagedObject*> objects(const QVariant& list) {
    QList<ManagedObject*> result;
    for (const QVariant& v : list.toList())
        result.append(objectAs<ManagedObject>(v));
    return result;
}

} // namespace wf::test

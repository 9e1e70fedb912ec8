#pragma once

#include "platform/store/ArchivedCompanion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace wf {

// What an entity class declares once about its keys, for the behaviour every entity shares (ManagedObject):
//
//   const EntityConventions& Currency::conventions() const {
//       static const EntityConventions c = EntityConventions()
//           .cached({"decimalPlaces", "enabled"})           // 0/NO at insert, loaded at fetch, written at save
//           .companion("highlightColour", "highlightColourData", ArchivedCompanion::Kind::Colour)
//           .nilDefault("enabled", false)                   // setNilValueForKey calls the key's setter with it
//           .nilIgnored("exchangeRate")                     // clearing it does nothing
//           .recovers(10001, "transactions");               // attemptRecoveryFromError deletes the object
//       return c;
//   }
class EntityConventions {
public:
    struct Companion {
        QString valueKey; // the transient value
        QString dataKey;  // its archived form, stored
        ArchivedCompanion::Kind kind;
    };
    struct NilDefault {
        QString key;
        QVariant value; // invalid: the key is ignored
        bool ignored = false;
    };
    struct Recovery {
        int code;
        QString key;
    };

    EntityConventions& cached(const QStringList& keys) {
        m_cached += keys;
        return *this;
    }
    EntityConventions& companion(const QString& valueKey, const QString& dataKey, ArchivedCompanion::Kind kind) {
        m_companions.append({valueKey, dataKey, kind});
        m_companionDataKeys.append(dataKey);
        return *this;
    }
    // Keys are tried in the order they are declared; the first match wins.
    EntityConventions& nilDefault(const QString& key, const QVariant& value) {
        m_nilDefaults.append({key, value, false});
        return *this;
    }
    EntityConventions& nilIgnored(const QString& key) {
        m_nilDefaults.append({key, {}, true});
        return *this;
    }
    EntityConventions& recovers(int code, const QString& key) {
        m_recoveries.append({code, key});
        return *this;
    }
    // To-many keys whose membership changes the entity reports with the insert and remove notifications;
    // undo and redo of their membership post them too.
    EntityConventions& reportsMembership(const QString& key) {
        m_membership.append(key);
        return *this;
    }
    // Sums the context keeps of summedKeys (numbers) over the live objects of the entity, one per object that
    // the to-one groupKey names (ObjectContext::keptSum): summed as a book opens, brought up to date by every
    // change, undo and redo included, never stored. With them the objects of each group are counted, and counted
    // again for each of countedKeys (attributes or to-ones) where it holds a value.
    EntityConventions& keepsSums(const QString& groupKey, const QStringList& summedKeys,
                                 const QStringList& countedKeys = {}) {
        m_sumGroupKey = groupKey;
        m_summedKeys = summedKeys;
        m_countedKeys = countedKeys;
        return *this;
    }
    // The assertion raised when an error handed to attemptRecoveryFromError has no validation key; "%@" is
    // replaced by a description of the error.
    EntityConventions& missingKeyAssertion(const QString& format) {
        m_missingKeyAssertion = format;
        return *this;
    }

    const QStringList& cachedKeys() const { return m_cached; }
    const QList<Companion>& companions() const { return m_companions; }
    // The companions' data keys, in the same order.
    const QStringList& companionDataKeys() const { return m_companionDataKeys; }
    const QList<NilDefault>& nilDefaults() const { return m_nilDefaults; }
    const QList<Recovery>& recoveries() const { return m_recoveries; }
    const QString& missingKeyAssertion() const { return m_missingKeyAssertion; }
    const QStringList& membershipKeys() const { return m_membership; }
    const QString& sumGroupKey() const { return m_sumGroupKey; }
    const QStringList& summedKeys() const { return m_summedKeys; }
    const QStringList& countedKeys() const { return m_countedKeys; }

private:
    QStringList m_cached;
    QList<Companion> m_companions;
    QStringList m_companionDataKeys;
    QList<NilDefault> m_nilDefaults;
    QList<Recovery> m_recoveries;
    QStringList m_membership;
    QString m_sumGroupKey;
    QStringList m_summedKeys;
    QStringList m_countedKeys;
    QString m_missingKeyAssertion = QStringLiteral("NSError userInfo is incomplete: %@");
};

} // namespace wf

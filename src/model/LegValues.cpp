/*
 * Shared operations on legs of whichever kind: testing whether a key path can be read, renaming a
 * leg with its relatives, copying values between legs, and turning an entry into a memorized
 * transaction. memorizeLeg copies through copyLeg, which asks answersKeyPath about both sides
 * before it touches a key, so legs with different properties can be copied to one another. Results
 * go straight into the objects passed in; between calls only the constant key list is kept.
 */
#include "model/LegValues.h"

#include "model/CalendarEvent.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"

namespace wf {

// For "account.currency" the first round looks for "account" on the object, the second for
// "currency" on the account it holds. The object itself must not be null.
bool answersKeyPath(const ManagedObject* object, const QString& keyPath) {
    // Cells ask for every row: the path is walked in place, without a list of its keys.
    qsizetype from = 0;
    for (;;) {
        const qsizetype dot = keyPath.indexOf(QLatin1Char('.'), from);
        // A length of -1 takes the rest of the string, so the last key needs no case of its own.
        const QString key = keyPath.mid(from, dot < 0 ? -1 : dot - from);
        if (!object->keyTable().find(key) && !(object->entity() && object->entity()->property(key)))
            return false;
        if (dot < 0)
            return true;
        // A value that is no object (a text's intValue) answers by key-value coding.
        object = objectAs<ManagedObject>(object->valueForKey(key));
        if (!object)
            return true;
        from = dot + 1;
    }
}

void renameWithRelatedLegs(ManagedObject* object, const QString& name) {
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object)) {
        if (JournalEntry* entry = leg->journalEntry())
            for (LedgerTransaction* other : entry->transactions())
                other->setName(name);
        else
            leg->setName(name);
    } else if (auto* memorized = dynamic_cast<TemplateTransaction*>(object)) {
        memorized->setName(name);
        if (TemplateTransaction* parent = memorized->parentTransaction())
            parent->setName(name);
        for (TemplateTransaction* sub : memorized->subordinateTransactions())
            sub->setName(name);
    } else if (auto* scheduled = dynamic_cast<ScheduledTransaction*>(object); scheduled && scheduled->calendarEvent()) {
        for (ScheduledTransaction* s : scheduled->calendarEvent()->scheduledTransactions())
            s->setValueForKey(name, PlannedLeg::Key::name);
    } else if (object) {
        // A scheduled leg without a calendar event also ends up here and is renamed alone.
        object->setValueForKey(name, PlannedLeg::Key::name);
    }
}

// copyLeg sets values in list order, so the account is in place before the amount.
const QStringList& legCopyKeys() {
    static const QStringList keys{"account",         "amount",           "attachments", "chequeAddressLines",
                                  "highlightColour", "keywords",         "marked",      "memo",
                                  "originalAmount",  "originalCurrency", "refNum",      "transactionType"};
    return keys;
}

void copyLeg(const ManagedObject* from, ManagedObject* to) { copyLeg(from, to, legCopyKeys()); }

void copyLeg(const ManagedObject* from, ManagedObject* to, const QStringList& keys) {
    for (const QString& key : keys) {
        if (!answersKeyPath(from, key) || !answersKeyPath(to, key))
            continue;
        const QVariant value = from->valueForKey(key);
        // A nil value is skipped, not written: the target keeps what it had under that key.
        if (!value.isValid() || value.isNull())
            continue;
        if (value.typeId() == QMetaType::QVariantList && value.toList().isEmpty())
            continue;
        to->setValueForKey(value, key);
    }
}

void memorizeLeg(LedgerTransaction* leg, TemplateTransaction* memorized) {
    ObjectContext* context = memorized->managedObjectContext();
    if (JournalEntry* entry = leg->journalEntry())
        memorized->setExplanation(entry->explanation());
    for (TemplateTransaction* sub : memorized->subordinateTransactions()) {
        sub->setParentTransaction(nullptr);
        sub->setAccount(nullptr);
        context->deleteObject(sub);
    }
    // A leg without an entry stands for itself, and the memorized transaction then gets no
    // subordinates.
    const QList<LedgerTransaction*> legs =
        leg->journalEntry() ? leg->journalEntry()->transactions() : QList<LedgerTransaction*>{leg};
    for (LedgerTransaction* l : legs) {
        // A gain leg is the lot matching's, never the user's: a new trade gets its own.
        if (l == leg) {
            // This test comes first, so the chosen leg is copied even if it is itself a realized
            // gain. From an entry of three legs, one of them another leg's gain, the result is the
            // memorized transaction and one subordinate.
            copyLeg(l, memorized);
        } else if (!l->isRealizedGainTransaction()) {
            auto* sub = context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
            copyLeg(l, sub);
            memorized->addSubordinateTransactionsObject(sub);
        }
    }
}

} // namespace wf

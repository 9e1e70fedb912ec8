/*
 * Fits the general LegGroup code to memorized transactions. The class passes itself and its leg
 * type to the base, forwards its own accessor names to the base's general ones, and supplies the
 * property keys through private static functions. A change to how groups hold their members
 * therefore belongs in the base, while a change of key belongs here.
 */
#pragma once

#include "model/LegGroup.h"

namespace wf {

class TemplateTransaction;

// A group of an account's memorized transactions. Moving it to another account moves its sub-groups and its
// templates; setting the same account again does nothing; the move is posted.
class TemplateTransactionGroup : public LegGroup<TemplateTransactionGroup, TemplateTransaction,
                                                 GroupAccountChange::PostedWhenChanged, Posting::None> {
    using Base =
        LegGroup<TemplateTransactionGroup, TemplateTransaction, GroupAccountChange::PostedWhenChanged, Posting::None>;

public:
    // Extends the base's keys, so that Key::account and the other inherited names can still be
    // reached through this Key.
    struct Key : Base::Key {
        static inline const PropertyKey templateTransactionGroup{QStringLiteral("templateTransactionGroup")};
        static inline const PropertyKey templateTransactionGroups{QStringLiteral("templateTransactionGroups")};
        static inline const PropertyKey templateTransactions{QStringLiteral("templateTransactions")};
    };
    static inline const QString EntityName = QStringLiteral("TemplateTransactionGroup");

    using Base::Base;

    // From here on the names match the property keys, and each method forwards to the base:
    // addTemplateTransactionsObject(leg), for example, is addLeg(leg).
    TemplateTransactionGroup* templateTransactionGroup() const { return parentGroup(); }
    void setTemplateTransactionGroup(TemplateTransactionGroup* parent) { setParentGroup(parent); }
    QList<TemplateTransactionGroup*> templateTransactionGroups() const { return groups(); }
    void setTemplateTransactionGroups(const QList<TemplateTransactionGroup*>& groups) { setGroups(groups); }
    void addTemplateTransactionGroupsObject(TemplateTransactionGroup* group) { addGroup(group); }
    void removeTemplateTransactionGroupsObject(TemplateTransactionGroup* group) { removeGroup(group); }
    QList<TemplateTransaction*> templateTransactions() const { return legs(); }
    void setTemplateTransactions(const QList<TemplateTransaction*>& legs) { setLegs(legs); }
    void addTemplateTransactionsObject(TemplateTransaction* leg) { addLeg(leg); }
    void removeTemplateTransactionsObject(TemplateTransaction* leg) { removeLeg(leg); }

    // None: memorized transactions have no base amounts.
    Currency* baseCurrency() const { return nullptr; }

private:
    // The base needs this to call the key functions below, which are private so that other code
    // uses Key instead.
    friend Base;
    // The three functions are static, so the base can ask for a key without a group at hand. The
    // keys are static too, so the returned references do not depend on the life of any group.
    static const QString& parentKey() { return Key::templateTransactionGroup; }
    static const QString& groupsKey() { return Key::templateTransactionGroups; }
    static const QString& legsKey() { return Key::templateTransactions; }
};

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"
#include "uikit/OutlineItem.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace wf {

class AccountingDocument;
class Currency;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;
class Object;

// What the register's columns share in reading rows. Private to the register.
namespace registercolumn {

QString tr(const char* text);
// A leg of exactly the entered kind, known without a search of the class tree.
LedgerTransaction* plainLeg(Object* object);
ManagedObject* managed(const QVariant& value);
bool isGroupRow(const OutlineItem& item);
std::optional<Decimal> toDecimal(const QVariant& v);
double doubleOf(const QVariant& v);
// The currency of any kind of leg, or of a group's account; null for anything else.
Currency* currencyOf(ManagedObject* object);
// Whether the accounts are kept in more than one currency: their figures then add up at their home worth only.
bool mixCurrencies(const QList<LedgerAccount*>& accounts);
// The currency a register's figures of accounts in several currencies are in.
Currency* homeCurrencyOf(AccountingDocument* document);
// The sum of the key over the group's legs (entered legs only if asked).
Decimal sumOfRows(OutlineItem& group, const QString& key, bool enteredLegsOnly);

} // namespace registercolumn
} // namespace wf

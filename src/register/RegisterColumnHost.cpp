/*
 * Gives register columns three things that need no register instance: the keys that can be
 * completed, a preference looked up on each call rather than cached, and the text of a cell's
 * value.
 */
#include "register/RegisterColumnHost.h"

#include "platform/core/Decimal.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>

namespace wf {

const QStringList& RegisterColumnHost::completionKeys() {
    static const QStringList keys{
        "amount",   "account",        "attachments",      "chequeAddressLines", "journalEntry.explanation",
        "keywords", "originalAmount", "originalCurrency", "transactionType"};
    return keys;
}

bool RegisterColumnHost::autocreatesAccounts() {
    return UserDefaults::standard().boolForKey(QStringLiteral("AutocreateAccountsEnabled"));
}

QString RegisterColumnHost::textOf(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    // Most cells hold text, taken as it is without a conversion.
    if (value.metaType() == QMetaType::fromType<QString>())
        return *static_cast<const QString*>(value.constData());
    // Handled apart because QVariant's toString gives an empty string for a type it has no
    // conversion for.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    // The ISO form does not depend on the user's locale.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    return value.toString();
}

} // namespace wf

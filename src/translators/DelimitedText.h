#pragma once

#include "foundation/Formatter.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace wf {

class Translator;

// What the delimited-text reader and writer share: the scripting dictionary that names the columns of each
// record class, and the formatter each column's type calls for.
namespace DelimitedText {

// The suite ("Wrenfold.scriptSuite") and its terminology ("Wrenfold.scriptTerminology").
const QVariantMap& scriptSuite();
const QVariantMap& scriptTerminology();

// The record class of a relation: "accounts" LedgerAccount, "currencies" Currency, "entries"
// LedgerTransaction; empty for any other.
QString recordClassForRelation(const QString& relation);
// The suite's attribute keys of a record class, sorted, and the type of one ("" when it has none).
QStringList attributeKeysForClass(const QString& recordClass);
QString typeOfAttribute(const QString& recordClass, const QString& key);

// The first character in the most significant byte.
quint32 fourCharCodeNumberFromString(const QString& text);

// The formatters of the columns whose keys are attributes of the class; dates read with dateFormat.
QHash<QString, std::shared_ptr<Formatter>>
formattersForKeys(const QString& recordClass, const QStringList& keys, const Translator& translator,
                  const std::function<QString(const QString& key)>& dateFormat, bool readsNaturalLanguage);

} // namespace DelimitedText

} // namespace wf

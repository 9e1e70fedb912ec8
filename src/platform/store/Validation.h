#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace wf {

class ManagedObject;

// The validation errors of the object layer and of the entities. Each carries the object (an object value)
// under ErrorKey::ValidationObject and the key under ErrorKey::ValidationKey.
class Validation {
public:
    enum Code : int {
        MultipleErrors = 1560,
        MissingMandatoryProperty = 1570,
        RelationshipDeniedDelete = 1600,
        NumberTooLarge = 1610,
        NumberTooSmall = 1620,
        // An entity found one of its objects unusable; recovered by deleting the object.
        UnusableObject = 10001,
    };

    // 1570: a required attribute or to-one relationship has no value.
    static Error missingValue(ManagedObject* object, const QString& key);
    // 1610 (too large, or not a number) or 1620 (too small): a number an integer attribute cannot hold, with the
    // number as the validation value.
    static Error numberOutOfRange(ManagedObject* object, const QString& key, const QVariant& value, bool small);
    // 1600: a deleted object still has objects in a relationship whose delete rule is deny.
    static Error deniedDelete(ManagedObject* object, const QString& key);
    // 10001 in the accounting domain. descriptionFormat and reason are English texts looked up in the default
    // strings table; each "%@" of the description is replaced by the next argument. The recovery suggestion is
    // the localized "Delete".
    static Error unusableObject(ManagedObject* object, const QString& key, const QString& descriptionFormat,
                                const QStringList& arguments, const QString& reason);

    // No error for none, the error itself for one, else 1560 with all of them (nested 1560s flattened) under
    // ErrorKey::DetailedErrors as a list of Error values.
    static Error combine(const QList<Error>& errors);
    // The errors an error stands for: the detailed ones of a 1560, else the error itself.
    static QList<Error> detailedErrors(const Error& error);
    // "%@" replaced in turn by the arguments.
    static QString substitute(const QString& format, const QStringList& arguments);
};

} // namespace wf

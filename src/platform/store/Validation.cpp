/*
 * Builds the error values for failed checks, and joins or splits groups of them. A description is
 * looked up in the strings table with its "%@" marks still in place and filled afterwards, so one
 * table entry serves all keys and values. Joining first splits each incoming error into its parts,
 * which keeps the result one flat list that splitting gives back.
 */
#include "platform/store/Validation.h"

#include "platform/core/StringsTable.h"
#include "platform/store/ManagedObject.h"

#include <QVariant>

namespace wf {

namespace {

Error objectError(const QString& domain, int code, ManagedObject* object, const QString& key,
                  const QString& description) {
    QVariantMap info{{ErrorKey::ValidationObject, objectValue(object)},
                     {ErrorKey::ValidationKey, key},
                     {ErrorKey::LocalizedDescription, description}};
    // Without an object there is nothing to read, and an invalid value leaves ValidationValue out
    // of the info altogether rather than storing an empty one.
    if (object) {
        const QVariant value = object->primitiveValueForKey(key);
        if (value.isValid())
            info.insert(ErrorKey::ValidationValue, value);
    }
    return Error(domain, code, info);
}

} // namespace

Error Validation::missingValue(ManagedObject* object, const QString& key) {
    return objectError(ErrorDomain::Cocoa, MissingMandatoryProperty, object, key,
                       substitute(localizedString(QStringLiteral("%@ is a required value.")), {key}));
}

Error Validation::numberOutOfRange(ManagedObject* object, const QString& key, const QVariant& value, bool small) {
    const QString format = small ? QStringLiteral("The value %@ of %@ is too small.")
                                 : QStringLiteral("The value %@ of %@ is too large or not a number.");
    // Not made by objectError, which would report what the object holds under the key; here the
    // refused number itself must be the validation value.
    return Error(ErrorDomain::Cocoa, small ? NumberTooSmall : NumberTooLarge,
                 {{ErrorKey::ValidationObject, objectValue(object)},
                  {ErrorKey::ValidationKey, key},
                  {ErrorKey::ValidationValue, value},
                  {ErrorKey::LocalizedDescription, substitute(localizedString(format), {value.toString(), key})}});
}

Error Validation::deniedDelete(ManagedObject* object, const QString& key) {
    return objectError(
        ErrorDomain::Cocoa, RelationshipDeniedDelete, object, key,
        substitute(localizedString(QStringLiteral("The object cannot be deleted while %@ is not empty.")), {key}));
}

Error Validation::unusableObject(ManagedObject* object, const QString& key, const QString& descriptionFormat,
                                 const QStringList& arguments, const QString& reason) {
    // The arguments fill the description only; the reason is looked up and used as it is, so a
    // "%@" in it would stay.
    return Error(ErrorDomain::AccountingValidation, UnusableObject,
                 {{ErrorKey::ValidationObject, objectValue(object)},
                  {ErrorKey::ValidationKey, key},
                  {ErrorKey::LocalizedDescription, substitute(localizedString(descriptionFormat), arguments)},
                  {ErrorKey::LocalizedFailureReason, localizedString(reason)},
                  {ErrorKey::LocalizedRecoverySuggestion, localizedString(QStringLiteral("Delete"))}});
}

QList<Error> Validation::detailedErrors(const Error& error) {
    if (error.isNull())
        return {};
    if (error.domain != ErrorDomain::Cocoa || error.code != MultipleErrors)
        return {error};
    QList<Error> errors;
    // Entries of another type are skipped, and a missing list reads as an empty one.
    for (const QVariant& v : error.userInfo.value(ErrorKey::DetailedErrors).toList())
        if (v.metaType() == QMetaType::fromType<Error>())
            errors.append(v.value<Error>());
    return errors;
}

Error Validation::combine(const QList<Error>& errors) {
    QList<Error> flat;
    // Null errors add nothing. One plain error and one 1560 holding two make a flat list of three.
    for (const Error& e : errors)
        flat += detailedErrors(e);
    if (flat.isEmpty())
        return {};
    // A sole error keeps its own domain and code instead of being wrapped in a 1560.
    if (flat.size() == 1)
        return flat.first();
    QVariantList detailed;
    for (const Error& e : flat)
        detailed.append(QVariant::fromValue(e));
    return Error(
        ErrorDomain::Cocoa, MultipleErrors,
        {{ErrorKey::DetailedErrors, detailed},
         {ErrorKey::LocalizedDescription, localizedString(QStringLiteral("Multiple validation errors occurred."))}});
}

QString Validation::substitute(const QString& format, const QStringList& arguments) {
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() && format[i + 1] == QLatin1Char('@')) {
            // Too few arguments leave empty text, and surplus ones are ignored. Only the format is
            // scanned, so a "%@" inside an argument is not replaced: "%@ of %@" with "%@" and
            // "count" gives "%@ of count".
            result += next < arguments.size() ? arguments[next] : QString();
            ++next;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

} // namespace wf

/*
 * Runs a subclass's reading of text and turns the exceptions it catches into a failure flag and a
 * description.
 */
#include "foundation/Formatter.h"

#include "platform/core/Exception.h"

namespace wf {

bool Formatter::getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    QVariant result;
    QString description;
    bool ok = false;
    if (text.isEmpty() && !readsEmptyText()) {
        ok = true;
    } else {
        try {
            ok = readObjectValue(&result, text, &description);
        } catch (const Exception& e) {
            ok = false;
            description = e.reason();
        } catch (const std::exception& e) {
            ok = false;
            description = QString::fromUtf8(e.what());
        }
    }
    // Either pointer may be null. A failed read clears *value even if the subclass had filled it;
    // success leaves *errorDescription untouched.
    if (value)
        *value = ok ? result : QVariant();
    if (errorDescription && !ok)
        *errorDescription = description;
    return ok;
}

} // namespace wf

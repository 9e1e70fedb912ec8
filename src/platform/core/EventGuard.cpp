/*
 * Logs a failure caught by a guard, then passes it to the optional handler, letting no exception
 * from logging or the handler escape.
 */
#include "platform/core/EventGuard.h"

#include "platform/core/Log.h"

namespace wf::detail {

namespace {
// Logging can only fail for want of memory; then there is nothing more to say safely.
void logError(const QString& name, const QString& reason, const QString& where) noexcept {
    // Building the text can throw too, and an exception leaving a noexcept function calls
    // std::terminate.
    try {
        QString text = name + QStringLiteral(": ") + reason;
        if (!where.isEmpty())
            text += QStringLiteral(" (in ") + where + QStringLiteral(")");
        log::error(text);
    } catch (...) {
    }
}
} // namespace

void reportGuardFailure(const GuardFailure& failure, const GuardFailureHandler& onFailure) noexcept {
    // Logged first, so the original failure is on record even if the handler throws or exits.
    logError(failure.name, failure.reason, failure.where);
    if (!onFailure)
        return;
    // Marks the second failure's origin: "tick" becomes "tick, failure handler".
    const QString where = failure.where + QStringLiteral(", failure handler");
    try {
        // What this throws is only logged, never handed back to onFailure, so a throwing handler
        // cannot recurse.
        onFailure(failure);
    } catch (const Exception& e) {
        logError(e.name(), e.reason(), where);
    } catch (const std::exception& e) {
        logError(QStringLiteral("std::exception"), QString::fromUtf8(e.what()), where);
    } catch (...) {
        logError(QStringLiteral("unknown exception"), QStringLiteral("not a std::exception"), where);
    }
}

} // namespace wf::detail

#pragma once

#include <QString>

namespace wf {

// Checks for a newer program. On Linux the distribution updates the program, so the checker here finds
// nothing to do and says so when asked from the menu.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;

    virtual void checkForUpdatesInBackground() {}
    // What the menu's check answers.
    virtual QString checkForUpdatesMessage() const {
        return QStringLiteral("Wrenfold is updated by your distribution's package manager.");
    }
};

} // namespace wf

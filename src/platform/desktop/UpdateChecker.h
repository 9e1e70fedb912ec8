#pragma once

#include <QString>

namespace wf {

// Checks for a newer program. On Linux the distribution updates the program, so the checker here finds
// nothing to do and says so when asked from the menu.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;

    // Whether the program can look for a newer version itself; a preference to do so at start-up means nothing
    // otherwise.
    virtual bool checksForUpdates() const { return false; }
    virtual void checkForUpdatesInBackground() {}
    // What the menu's check answers.
    virtual QString checkForUpdatesMessage() const {
        return QStringLiteral("Wrenfold is updated by your distribution's package manager.");
    }
};

} // namespace wf

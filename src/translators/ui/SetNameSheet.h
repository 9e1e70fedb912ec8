#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace wf {

// The words of the sheet that names a saved set (an import or export column layout, an export account set).
struct SetNameSheet {
    QString objectName;      // the sheet's
    QString fieldObjectName; // its name field's
    QString title;           // "Save Layout", "Rename Set", ...
    QString label;           // "Name of the column layout:"
    QString replaceQuestion; // asked when the name is taken; "%1" stands for the name

    // What the field first holds: what was typed before, the current name when renaming, else a copy's name.
    static QString firstName(bool renaming, const QString& typed, const QString& current, bool currentIsUserDefined);
};

// Asks for a set's name on the window, starting from `text`. An empty name or the current one changes nothing; a
// taken one is replaced only after the question, and No brings the sheet back with what was typed. `chosen` hears
// the name to keep, while the owner lives.
void runSetNameSheet(const SetNameSheet& words, QWidget* window, QObject* owner, const QString& text,
                     const QString& current, std::function<bool(const QString& name)> taken,
                     std::function<void(const QString& name)> chosen);

// Asks before a saved set is deleted, with the question given; `confirmed` runs on OK, while the owner lives.
void askToDeleteSet(const QString& question, QWidget* window, QObject* owner, std::function<void()> confirmed);

} // namespace wf

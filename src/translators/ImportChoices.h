#pragma once

#include "platform/core/FourCharCode.h"

#include <QString>

namespace wf {

class ManagedObject;

// What the copying of an import reads of the user's choices: the action and match chosen for each imported
// object, and the settings that say how copies and merges are made. A copy made becomes its original's match.
class ImportChoices {
public:
    virtual FourCharCode actionForObject(const ManagedObject* object) const = 0;
    virtual ManagedObject* selectedMatchForObject(const ManagedObject* object) const = 0;
    virtual void setSelectedMatch(ManagedObject* match, ManagedObject* object) = 0;
    virtual bool clearsImportedTransactions() const = 0;
    virtual bool autocompletesTransactions() const = 0;
    virtual FourCharCode attributeActionForRelation(const QString& relation) const = 0;
    virtual const QString& appendSeparator() const = 0;

protected:
    ~ImportChoices() = default;
};

} // namespace wf

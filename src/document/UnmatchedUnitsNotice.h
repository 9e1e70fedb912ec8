#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/store/ObjectId.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace wf {

class DocumentInteraction;
class ObjectContext;

// Tells the user, once a sale, that money was paid from a foreign-currency account before money came in to cover
// it: until it does, lot matching values those units at the sale's own rate, and says so at each match. The telling
// waits for the turn after the match, which may run inside an undo step or a save.
class UnmatchedUnitsNotice : public QObject {
    Q_OBJECT
public:
    static inline const QString TipIdentifier = QStringLiteral("UnmatchedForeignUnits");

    UnmatchedUnitsNotice(ObjectContext& context, DocumentInteraction*& interaction);

private:
    void noteUnmatched(const Notification& notification);
    void tell();

    ObjectContext& m_context;
    DocumentInteraction*& m_interaction;
    NotificationObservation m_observation;
    QSet<ObjectId> m_told;
    struct Pending {
        ObjectId sale;
        double units = 0;
    };
    QList<Pending> m_pending;
};

} // namespace wf

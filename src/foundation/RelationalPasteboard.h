#pragma once

#include "foundation/RelationalPasteboardContext.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace wf {

class ManagedObject;
class ObjectContext;
class ObjectModel;

// Copy and paste of object graphs through typed-stream archives: an array of pasteboard objects, with object
// ids (never addresses) for the proxies. Reading treats every byte as hostile: only pasteboard objects of the
// caller's entities, with the entity's own keys that are not ignored and values of the key's type, proxies
// holding primary keys only; anything else fails the whole archive with an Error.
class RelationalPasteboard {
public:
    static inline const QString LedgerTransactionsType = QStringLiteral("LedgerTransactions");

    // The archive of the objects' graphs; raises when a copied value cannot be archived.
    static QByteArray archive(const QList<ManagedObject*>& objects, const QString& documentIdentifier);

    struct Unarchived {
        std::unique_ptr<RelationalPasteboardContext> context;
        QList<RelationalPasteboardObject*> roots;
    };
    // allowedEntities: the entities the caller pastes (their sub-entities included).
    static std::optional<Unarchived> unarchive(const QByteArray& data, const ObjectModel& model,
                                               const QSet<QString>& allowedEntities, Error* error);

    struct Pasted {
        QList<ManagedObject*> objects; // one per root that was pasted, in the archive's order
        QStringList skipped;           // what was left out, and why
    };
    // Pastes the archive into the context as one undo group. With root entities given, a root of any other
    // entity is skipped (noted among the skipped, not pasted).
    static std::optional<Pasted> paste(const QByteArray& data, ObjectContext& context,
                                       const QSet<QString>& allowedEntities, const QString& documentIdentifier,
                                       Error* error, const QSet<QString>& rootEntities = {});
};

} // namespace wf

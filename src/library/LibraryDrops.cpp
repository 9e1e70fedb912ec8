/*
 * Carries legs and transaction groups dragged onto an account row into that account, as a move or
 * as a copy. While the drag hovers, validate picks the operation without changing anything; drop
 * then does the work and reports how many objects it placed. Pointers written by encodePointers
 * serve moves within one document, and the archive serves copies. Both paths end in moveTo, inside
 * one undo step for the whole drop.
 */
#include "library/LibraryDrops.h"

#include "foundation/CountText.h"
#include "foundation/RelationalPasteboard.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LedgerTransactionGroup.h"
#include "model/LegWorths.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TextFormat.h"
#include "platform/core/UndoManager.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "uikit/OutlineItem.h"

#include <QDataStream>
#include <QIODevice>

namespace wf {

namespace {

constexpr quint32 PointersMagic = 0x57464c50; // "WFLP"

// Null and deleted objects fail here, so drop can use this test alone to filter its lists.
bool isDroppable(const ManagedObject* object) {
    return object && !object->isDeleted() &&
           (dynamic_cast<const LedgerTransaction*>(object) || dynamic_cast<const LedgerTransactionGroup*>(object));
}

// Each leg keeps what it was worth, whatever the currencies of the two accounts.
void moveTo(ManagedObject* object, LedgerAccount* target) {
    // The worths are recorded while the object still has its old account and restored once the new
    // one is set; the order of these steps must stay.
    LegWorths worths;
    worths.record(object);
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        leg->setAccount(target);
    else if (auto* group = dynamic_cast<LedgerTransactionGroup*>(object))
        group->setAccount(target);
    worths.restore();
}

// For a move, a dragged group counts as one however many legs it has, since the count is of the
// objects placed.
QString actionName(LibraryDrops::Operation operation, int placed) {
    if (operation == LibraryDrops::Operation::Move)
        return countText(placed, localizedString(QStringLiteral("Move %1 Transaction")),
                         localizedString(QStringLiteral("Move %1 Transactions")));
    return countText(placed, localizedString(QStringLiteral("Copy %1 Transaction")),
                     localizedString(QStringLiteral("Copy %1 Transactions")));
}

} // namespace

bool LibraryDrops::canDropObject(const ManagedObject* dragged, const OutlineItem* container) {
    return container && objectAs<LedgerAccount>(container->object()) && isDroppable(dragged);
}

// Writes the magic, the count, then an entity name and a serial for each object, in drag order,
// which validate relies on when it looks at the last one. A six-letter entity name makes an entry
// of 24 bytes: 4 for the length, 12 for the text, 8 for the serial. The list must hold no null.
QByteArray LibraryDrops::encodePointers(const QList<ManagedObject*>& objects) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << PointersMagic << quint32(objects.size());
    for (ManagedObject* object : objects) {
        const ObjectId id = object->objectId();
        out << (id.entity ? id.entity->name() : QString()) << id.serial;
    }
    return data;
}

// All or nothing: one bad entry discards the whole list. A list that is returned is never empty,
// as a count of zero is refused, but it can hold deleted objects, which the caller has to skip.
std::optional<QList<ManagedObject*>> LibraryDrops::decodePointers(const QByteArray& data,
                                                                  const ObjectContext& context) {
    QDataStream in(data);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    // Each id takes at least 12 bytes: a count beyond the data is damage, not a reason to allocate.
    if (in.status() != QDataStream::Ok || magic != PointersMagic || count == 0 || count > quint32(data.size() / 12))
        return std::nullopt;
    QList<ManagedObject*> objects;
    for (quint32 i = 0; i < count; ++i) {
        QString entity;
        quint64 serial = 0;
        in >> entity >> serial;
        // The bound on the count is loose, so a short list is caught here. 32 bytes hold the
        // 8-byte header and one 24-byte entry, yet a count of 2 passes (32 / 12 = 2) and fails on
        // reading the second.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        const EntityDescription* description = context.model().entity(entity);
        ManagedObject* object = description ? context.objectWithId(ObjectId{description, serial}) : nullptr;
        // An object deleted since the drag began is skipped by the drop; one of another kind or of no object of
        // this document makes the list worthless.
        if (!object || (!object->isDeleted() && !isDroppable(object)))
            return std::nullopt;
        objects.append(object);
    }
    return objects;
}

LibraryDrops::Operation LibraryDrops::validate(const Drag& drag, const OutlineItem* container,
                                               const ObjectContext& context, const QString& documentIdentifier) {
    if (!drag.fromThisProgram || !drag.archiveDocument || !container || !objectAs<LedgerAccount>(container->object()))
        return Operation::None;
    // The pointers are only serials looked up in this context, so they mean nothing unless they
    // come from the same document.
    const bool sameDocument = drag.pointersDocument && *drag.pointersDocument == documentIdentifier;
    if (sameDocument) {
        const std::optional<QList<ManagedObject*>> objects = decodePointers(drag.pointers, context);
        if (objects && !objects->isEmpty()) {
            // The deciding object: the last one dragged.
            if (!objects->last()->isDeleted() && !canDropObject(objects->last(), container))
                return Operation::None;
            // A deleted last object also gets here. As drop leaves deleted objects out, an offered
            // move can still place nothing.
            return drag.copyModifier ? Operation::Copy : Operation::Move;
        }
    }
    // Another document's drag, or pointers that do not decode, can only be copied. The archive is
    // not read until the drop.
    return Operation::Copy;
}

LibraryDrops::Result LibraryDrops::drop(const Drag& drag, LedgerAccount* target, ObjectContext& context,
                                        const QString& documentIdentifier) {
    Result result;
    if (!drag.fromThisProgram || !drag.archiveDocument || !target || target->isDeleted())
        return result;
    const bool sameDocument = drag.pointersDocument && *drag.pointersDocument == documentIdentifier;
    std::optional<QList<ManagedObject*>> moved;
    // With the copy modifier the pointers are left unread. That case and a failed decode both
    // leave this empty and go on to the archive, so a drag within one document may end as a copy.
    if (sameDocument && !drag.copyModifier)
        moved = decodePointers(drag.pointers, context);
    if (moved) {
        result.operation = Operation::Move;
        QList<ManagedObject*> placed;
        for (ManagedObject* object : *moved)
            if (isDroppable(object))
                placed << object;
        // Returning before the step exists keeps a drag of deleted objects out of the undo list.
        // The operation is already set by then, so the placed count is what tells whether anything
        // moved.
        if (placed.isEmpty())
            return result;
        result.placed = int(placed.size());
        result.actionName = actionName(result.operation, result.placed);
        UndoManager::Step step(context.undoManager(), result.actionName);
        for (ManagedObject* object : placed)
            moveTo(object, target);
        return result;
    }
    result.operation = Operation::Copy;
    // Read first, so that an archive holding nothing to place opens no undo step.
    // Legs and groups, and what their graphs refer to: their entries, accounts, ledgers and currencies.
    const QSet<QString> allowed{LedgerTransaction::EntityName,  LedgerTransactionGroup::EntityName,
                                QStringLiteral("JournalEntry"), QStringLiteral("LedgerAccount"),
                                QStringLiteral("Ledger"),       QStringLiteral("Journal"),
                                QStringLiteral("Currency"),     QStringLiteral("Security")};
    Error error;
    const auto unarchived = RelationalPasteboard::unarchive(drag.archive, context.model(), allowed, &error);
    if (!unarchived) {
        log::error(QStringLiteral("Error: the dropped transactions could not be read: ") +
                   error.localizedDescription());
        return result;
    }
    if (unarchived->roots.isEmpty())
        return result;
    // Opened without a name, because the number of objects placed is known only after the paste,
    // which must itself fall inside the step.
    UndoManager::Step step(context.undoManager());
    const auto pasted = RelationalPasteboard::paste(drag.archive, context, allowed, documentIdentifier, &error);
    if (!pasted) {
        log::error(QStringLiteral("Error: the dropped transactions could not be read: ") +
                   error.localizedDescription());
        return result;
    }
    // The allowed entities include accounts, entries and currencies, so the pasted objects are
    // filtered: only legs and groups are put in the target and counted.
    for (ManagedObject* object : pasted->objects)
        if (isDroppable(object)) {
            moveTo(object, target);
            ++result.placed;
        }
    if (result.placed > 0) {
        result.actionName = actionName(result.operation, result.placed);
        step.setName(result.actionName);
    }
    return result;
}

} // namespace wf

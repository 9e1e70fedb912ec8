#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace wf {

class LedgerAccount;
class ManagedObject;
class ObjectContext;
class OutlineItem;

// Legs and groups dropped on an account of the source list: moved there, or copies made there. The dragged
// objects travel twice: as "LedgerTransactions" (archived graphs, which any copy reads) and, inside this program,
// as "LedgerTransactionPointers" (object ids, never addresses, never kept). Each travels with the identifier of the
// document that wrote it.
class LibraryDrops {
public:
    static inline const QString TransactionsType = QStringLiteral("LedgerTransactions");
    static inline const QString PointersType = QStringLiteral("LedgerTransactionPointers");

    enum class Operation { None, Move, Copy };

    // What a drag carries, as read from its data.
    struct Drag {
        bool fromThisProgram = false; // the drag's source is one of this program's widgets
        bool copyModifier = false;    // Ctrl held
        std::optional<QString> pointersDocument;
        QByteArray pointers;
        std::optional<QString> archiveDocument;
        QByteArray archive;
    };

    // A leg or a group onto an account.
    static bool canDropObject(const ManagedObject* dragged, const OutlineItem* container);
    // The pointer list of the objects, for a drag this program starts.
    static QByteArray encodePointers(const QList<ManagedObject*>& objects);
    // The objects the list names in the context (deleted ones included, which a drop skips); none when the list
    // does not read or any id names no leg or group there.
    static std::optional<QList<ManagedObject*>> decodePointers(const QByteArray& data, const ObjectContext& context);

    // What a drop on the row would do: nothing from another program or onto anything but an account; a move
    // within the same document unless Ctrl asks for a copy; a copy from another document of this program.
    static Operation validate(const Drag& drag, const OutlineItem* container, const ObjectContext& context,
                              const QString& documentIdentifier);

    struct Result {
        Operation operation = Operation::None;
        int placed = 0;     // objects moved or copied: deleted ones and other kinds are skipped
        QString actionName; // the undo action's name; empty when nothing was placed
    };
    // Moves or copies onto the account as one undo group named after the number placed; a damaged archive
    // changes nothing and logs one "Error: " line.
    static Result drop(const Drag& drag, LedgerAccount* target, ObjectContext& context,
                       const QString& documentIdentifier);
};

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"
#include "uikit/OutlineItem.h"

#include <functional>
#include <optional>
#include <vector>

// The sort of an item's children on values read once each, in two steps that give the order the insertion sort
// of OutlineItem::sort() would give.
namespace wf::OutlineSort {

// Children alike by every key form a class: the children's indices class by class, classes in sorted order.
struct Classes {
    std::vector<qsizetype> positions;
    std::vector<char> starts; // 1 where a class starts in positions
};

// A child's value for a key: read through its key path, or read typed (a number, a decimal or nil; the
// decimal is held by the reader). Neither: the typed reader did not know the child, and the sort gives up.
struct Value {
    enum Typed : quint8 { NotTyped, Nil, Integer, Decimal };
    const OutlineSortValue* value = nullptr;
    Typed typed = NotTyped;
    qint64 integer = 0;
    const wf::Decimal* decimal = nullptr;
};
using ValueReader = std::function<Value(qsizetype child, qsizetype key)>;

// Room a sort works in, kept by its owner from one sort to the next: the memory of a first sort is fresh, and
// fresh memory is dear (a page's first write costs more than the sorting done in it), a re-sort's is not.
struct Room {
    // classesByKeys' own; positions and starts lent to the classes it gives and taken back by the owner.
    struct Range {
        qsizetype begin, end, key;
    };
    std::vector<Range> pending;
    std::vector<qsizetype> positions;
    std::vector<char> starts;
    std::vector<std::pair<qint64, quint32>> numbered, radix;
    std::vector<qsizetype> nones;
    std::vector<qint64> integers;
    std::vector<char> isNone;
    // The caller's: the first key's values read up front, and the order they are read in; the next keys' values
    // read in the same pass.
    std::vector<quint8> kinds;
    std::vector<qint64> values;
    static constexpr int LaterKeys = 1;
    std::vector<quint8> laterKinds[LaterKeys];
    std::vector<qint64> laterValues[LaterKeys];
    std::vector<quint32> lines, byPlace, other;
    bool inUse = false; // a sort within a sort (a value read through key-value coding) works in room of its own
};
// A key's values of many children at once as typed integers, each an integer or none (none set), as the value
// reader would give them; false where the key has no such reader or a value is of another kind, and the values
// are then read one by one.
using IntegerReader =
    std::function<bool(qsizetype key, const qsizetype* children, qsizetype count, qint64* integers, char* none)>;

// Sorts the children one key at a time, reading the next key only for children alike so far (as
// OutlineItem::compare() reads it). None when a key's values may not order in one consistent way: values other
// than strings, dates and numbers, or values of two types; none also when a value could not be read.
// Works in the room given, else in its own.
std::optional<Classes> classesByKeys(qsizetype count, qsizetype keys, const ValueReader& valueOf,
                                     const IntegerReader& integersOf = {}, Room* room = nullptr);

// The children's order as the insertion sort gives it. It places a child after every child of a lower class and
// before every child of a higher one; among its own class it goes before the one its halving search meets
// first, which depends only on how many of each are already placed. That search is replayed on counts.
// The classes' positions are taken for it; their starts are left as they were.
std::vector<qsizetype> insertionOrder(Classes& classes);
std::vector<qsizetype> insertionOrder(Classes&& classes);

} // namespace wf::OutlineSort

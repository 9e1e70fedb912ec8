/*
 * Turns object graphs into comparable text by two routes, one over the live objects of a context
 * and one over store records, so that either can be checked against the other. Both routes write
 * an entity's stored attributes, then its to-one and then its to-many relationships, and share the
 * same helpers for values and serial lists. A change to the layout of one must be made in the
 * other, or equal graphs stop matching. The resulting lists go to a comparison that words the
 * first mismatch.
 */
#pragma once

// A canonical text of a whole object graph: one line per live object, in serial order, with every stored
// attribute (doubles by their bits, decimals, dates to the millisecond with their zone, data in hex, nil apart
// from empty) and every relationship by the serials it names (to-manys sorted). Two graphs are the same exactly
// when their dumps are equal, whichever store they came from.

#include "platform/core/Decimal.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectRecord.h"
#include "platform/store/RelationshipDescription.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace wf::test {

namespace graphdump {

// The prefix keeps types apart: the text "5" gives str:35 and the number 5 gives int:5. An empty
// string is still a valid variant, so it gives a bare "str:" and not nil.
inline QString valueText(const QVariant& v) {
    if (!v.isValid())
        return QStringLiteral("nil");
    // Decimal is a registered type without a constant of its own in QMetaType, so it is tested
    // before the switch.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return QStringLiteral("dec:") + v.value<Decimal>().toString();
    switch (v.typeId()) {
    // The bits separate values that compare equal or print alike: 1.0 gives dbl:3ff0000000000000,
    // while 0.0 gives dbl:0 and -0.0 gives dbl:8000000000000000.
    case QMetaType::Double: {
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("dbl:") + QString::number(bits, 16);
    }
    // Hex keeps spaces, equals signs and line breaks in the text from being taken for the layout
    // of the line.
    case QMetaType::QString:
        return QStringLiteral("str:") + QString::fromLatin1(v.toString().toUtf8().toHex());
    case QMetaType::QByteArray:
        return QStringLiteral("bin:") + QString::fromLatin1(v.toByteArray().toHex());
    // The offset is in seconds, so one second after the epoch at UTC+1 reads date:1000@3600. The
    // same instant with another offset counts as different.
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return QStringLiteral("date:%1@%2").arg(t.toMSecsSinceEpoch()).arg(t.offsetFromUtc());
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    // Remaining types are read as whole numbers, so an int and a 64-bit integer of the same value
    // dump alike.
    default:
        return QStringLiteral("int:") + QString::number(v.toLongLong());
    }
}

// Takes the list by value so that sorting leaves the caller's order alone; 12, 3, 7 gives [3,7,12]
// and an empty list gives [].
inline QString serials(std::vector<quint64> list) {
    std::sort(list.begin(), list.end());
    QStringList parts;
    for (quint64 s : list)
        parts.append(QString::number(s));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace graphdump

// The dump of the live objects of a context.
inline QStringList canonicalDump(const ObjectContext& context) {
    // Keyed by serial alone, so serials must be unique across entities: a repeated one would
    // replace the earlier line.
    std::map<quint64, QString> lines;
    for (const EntityDescription* entity : context.model().entities()) {
        if (entity->isAbstract())
            continue;
        FetchRequest request(entity->name());
        // Each object is to be met under its own entity only; met again under a parent, its line
        // would be overwritten with the parent's name and attributes.
        request.setIncludesSubentities(false);
        for (ManagedObject* o : context.executeFetch(request)) {
            QString line = QStringLiteral("%1 %2").arg(o->serial()).arg(entity->name());
            for (const AttributeDescription* a : entity->storedAttributes())
                line += QLatin1Char(' ') + a->name() + QLatin1Char('=') +
                        graphdump::valueText(o->primitiveValueForKey(a->name()));
            for (const RelationshipDescription* r : entity->toOneRelationships()) {
                // A deleted target reads as nil, just as deleted members are left out of the
                // to-many lists below, so no line names an object that is gone.
                auto* target = objectAs<ManagedObject>(o->primitiveValueForKey(r->name()));
                line += QLatin1Char(' ') + r->name() + QLatin1Char('=') +
                        (target && !target->isDeleted() ? QString::number(target->serial()) : QStringLiteral("nil"));
            }
            for (const RelationshipDescription* r : entity->toManyRelationships()) {
                std::vector<quint64> members;
                for (ManagedObject* m : o->objectsForKey(r->name()))
                    if (!m->isDeleted())
                        members.push_back(m->serial());
                line += QLatin1Char(' ') + r->name() + QLatin1Char('=') + graphdump::serials(members);
            }
            lines[o->serial()] = line;
        }
    }
    QStringList dump;
    for (const auto& [serial, line] : lines)
        dump.append(line);
    return dump;
}

// The dump of records as a store reads and writes them.
inline QStringList canonicalDump(const std::vector<ObjectRecord>& records) {
    std::map<quint64, QString> lines;
    for (const ObjectRecord& r : records) {
        const EntityDescription* entity = r.id.entity;
        QString line = QStringLiteral("%1 %2").arg(r.id.serial).arg(entity->name());
        // A record holds values by position, so the description's recordIndex picks the slot, and
        // the record must have been laid out for this same entity.
        for (const AttributeDescription* a : entity->storedAttributes())
            line += QLatin1Char(' ') + a->name() + QLatin1Char('=') +
                    graphdump::valueText(r.attributes[size_t(a->recordIndex())]);
        for (const RelationshipDescription* rel : entity->toOneRelationships()) {
            // Ids are written as the record holds them, without checking that their objects are
            // among the records.
            const ObjectId& id = r.toOne[size_t(rel->recordIndex())];
            line += QLatin1Char(' ') + rel->name() + QLatin1Char('=') +
                    (id.isNull() ? QStringLiteral("nil") : QString::number(id.serial));
        }
        for (const RelationshipDescription* rel : entity->toManyRelationships()) {
            std::vector<quint64> members;
            for (const ObjectId& id : r.toMany[size_t(rel->recordIndex())])
                members.push_back(id.serial);
            line += QLatin1Char(' ') + rel->name() + QLatin1Char('=') + graphdump::serials(members);
        }
        lines[r.id.serial] = line;
    }
    QStringList dump;
    for (const auto& [serial, line] : lines)
        dump.append(line);
    return dump;
}

// The first line where two dumps differ, or empty when they are the same.
inline QString firstDifference(const QStringList& expected, const QStringList& actual) {
    // Only the shared length is compared line by line. An object missing in the middle therefore
    // shows as a mismatch of two lines: serials 1, 2, 3 against 1, 3 report the line of 2 beside
    // that of 3.
    const qsizetype n = std::min(expected.size(), actual.size());
    for (qsizetype i = 0; i < n; ++i)
        if (expected[i] != actual[i])
            return QStringLiteral("expected\n  %1\nbut read\n  %2").arg(expected[i], actual[i]);
    // Reached only when the shorter dump equals the start of the longer one, so the counts are all
    // that is left to report.
    if (expected.size() != actual.size())
        return QStringLiteral("expected %1 objects, read %2").arg(expected.size()).arg(actual.size());
    return {};
}

} // namespace wf::test

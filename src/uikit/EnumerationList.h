#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace wf {

// The titled codes of an enumeration cell, read from {"titles": [...], "values": [...]}; a title "-" is a
// separator at that place (its value unused).
struct EnumerationList {
    struct Entry {
        QString title;
        int value = 0;
        bool separator = false;
    };
    QList<Entry> entries;

    // Nullopt, with a warning logged, when the arrays are missing, of another kind or of unequal length.
    static std::optional<EnumerationList> fromDictionary(const QVariantMap& definition);
    // The titles and codes without the separators, in order: what type-ahead completes.
    QStringList titles() const;
    QVariantList values() const;
    // The title of a code; a null string when no entry has it.
    QString titleForValue(int value) const;
};

} // namespace wf

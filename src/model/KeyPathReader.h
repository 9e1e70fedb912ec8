#pragma once

#include "platform/core/KeyValueTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <typeinfo>
#include <vector>

namespace wf {

// An object that answers any key of its own (a report record or group); unknown keys answer nil.
class OpenKeyedObject {
public:
    virtual ~OpenKeyedObject() = default;
    virtual QVariant valueForOpenKey(const QString& key) const = 0;
};

// Reads key paths that come from data (report templates): only keys an object declares (its class's key table
// or its entity's properties) are read, an unknown key gives nil instead of raising, collection operators ("@")
// are refused, paths are at most MaxParts keys long, and nothing is ever set.
class KeyPathReader {
public:
    static constexpr int MaxParts = 16;

    static QVariant valueForKeyPath(const QVariant& object, const QString& keyPath);
    static QVariant valueForKey(const QVariant& object, const QString& key);
    // The same over a path already split into its keys (checked with isAcceptable first).
    static QVariant valueForKeys(const QVariant& object, const QStringList& keys);
    // Whether a path is one this reader accepts at all (non-empty, no "@", no empty part, short enough).
    static bool isAcceptable(const QString& keyPath);
};

// A split key path read as KeyPathReader reads it, remembering at each step the accessor it found for the
// class last met there: a report reads the same path of thousands of objects of one or two classes.
class CachedKeyPath {
public:
    CachedKeyPath() = default;
    explicit CachedKeyPath(const QStringList& keys);
    QVariant read(const QVariant& object) const;

private:
    struct Step {
        QString key;
        mutable const std::type_info* type = nullptr; // of the object the accessor was found for
        mutable const KeyValueTable* table = nullptr;
        mutable const KeyValueTable::Accessor* accessor = nullptr;
    };
    std::vector<Step> m_steps;
};

} // namespace wf

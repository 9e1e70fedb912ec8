#pragma once
// Archives of the program's previous generation, written by our own typed-stream writer as the older program
// wrote them: each object its class and version, a property dictionary, and what its version wrote after it.

#include "platform/core/Object.h"
#include "platform/core/TypedStreamCodable.h"
#include "platform/core/TypedStreamWriter.h"

#include <QVariantMap>

#include <memory>
#include <vector>

namespace wf::test {

// An archive object as the older program wrote it: its class and version, a property dictionary, and what
// its version wrote after it.
class ArchiveObject : public Object, public TypedStreamCodable {
public:
    ArchiveObject(QString name, int version) : name(std::move(name)), version(version) {}
    QString name;
    int version;
    QVariantMap properties;
    QVariantList extra;
    QList<TypedStreamClass> archiveClassChain() const override {
        return {{name, version}, {QStringLiteral("NSObject"), 0}};
    }
    void encodeContent(TypedStreamWriter& writer) const override {
        writer.encodeObject(properties);
        for (const QVariant& v : extra)
            writer.encodeObject(v);
    }
};

inline qint64 code(const char* text) {
    return (qint64(quint8(text[0])) << 24) | (qint64(quint8(text[1])) << 16) | (qint64(quint8(text[2])) << 8) |
           qint64(quint8(text[3]));
}

struct Archive {
    std::vector<std::unique_ptr<ArchiveObject>> objects;
    ArchiveObject* make(const char* name, int version, QVariantMap properties = {}) {
        objects.push_back(std::make_unique<ArchiveObject>(QString::fromLatin1(name), version));
        objects.back()->properties = std::move(properties);
        return objects.back().get();
    }
    static QVariant ref(ArchiveObject* o) { return objectValue(o); }
};

} // namespace wf::test

#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace wf {

class AccountingDocument;
class ManagedObject;
class TypedStreamReader;
class VarnelUnarchiver;

// An object of a previous-generation archive. Each class that becomes an entity makes it in the target document
// on first asking and fills it from its property dictionary; the context owns the entity.
class LegacyObject : public Object {
public:
    explicit LegacyObject(QString className) : m_className(std::move(className)) {}
    QString className() const override { return m_className; }

    // The entity made for this object, made on the first call; raises "Attempt to access abstract importedObject
    // method." for a class that makes none.
    virtual ManagedObject* importedObjectInDocument(VarnelUnarchiver& unarchiver);
    // Fills the entity from the properties; nothing for a class that makes none.
    virtual ManagedObject* copyToDocument(VarnelUnarchiver& unarchiver, const QVariantMap& properties);

    ManagedObject* importedObject() const { return m_imported; }
    quint32 classVersion = 0;

protected:
    ManagedObject* m_imported = nullptr;

private:
    QString m_className;
};

// Reads a previous-generation document (a typed stream, either byte order, whose root is a KXContent) into an
// accounting document. Only the archive's own classes and the plain value classes are read; everything is
// bounded and checked, so a hostile file ends in an error, never a crash. A value of the wrong type for its key
// is skipped with a warning.
class VarnelUnarchiver {
public:
    VarnelUnarchiver(const QByteArray& data, AccountingDocument& target);
    ~VarnelUnarchiver();

    // Whether the bytes are a typed stream whose root object is of the class KXContent (read no further).
    static bool isPreviousGenerationArchive(const QByteArray& data);
    // Whether the file is a previous-generation document, by its content: no store of ours, and such an archive.
    static bool isPreviousGenerationFile(const QString& path);

    // Decodes the root, importing everything; false with the reason when the archive cannot be read.
    bool decodeRoot(Error* error);

    AccountingDocument& targetDocument() const { return m_target; }
    LegacyObject* content() const { return m_content; }
    void setContent(LegacyObject* content) { m_content = content; }
    // The first KeptWarnings warnings, which alone are logged one by one; the rest are only counted (a hostile
    // archive may hold a million wrong values), and their number is logged once at the end.
    static constexpr int KeptWarnings = 100;
    const QStringList& warnings() const { return m_warnings; }
    qsizetype warningCount() const { return m_warningCount; }
    void warn(const QString& line);
    int skippedInvestmentOrders = 0;

    // Property readers: the value of the key when it has the type, else none (a present value of another type
    // is warned about).
    QString text(const QVariantMap& p, const QString& key);
    std::optional<double> number(const QVariantMap& p, const QString& key);
    std::optional<bool> boolean(const QVariantMap& p, const QString& key);
    std::optional<QDateTime> date(const QVariantMap& p, const QString& key);
    std::optional<quint32> code(const QVariantMap& p, const QString& key);
    LegacyObject* object(const QVariantMap& p, const QString& key, const QString& className);
    QList<LegacyObject*> objects(const QVariantMap& p, const QString& key, const QString& className);

    // The class version the stream records for the class; 0 for one it does not know.
    quint32 classVersion(const QString& name) const;

private:
    LegacyObject* make(const QString& className);
    void registerClasses();

    QByteArray m_data;
    AccountingDocument& m_target;
    std::unique_ptr<TypedStreamReader> m_reader;
    std::vector<std::unique_ptr<LegacyObject>> m_objects;
    LegacyObject* m_content = nullptr;
    QStringList m_warnings;
    qsizetype m_warningCount = 0;
    bool decodeContent(Error* error);
    void logUnkeptWarnings() const;
};

} // namespace wf

/*
 * Holds what the store formats share: making a store of a given kind, telling a file's kind from
 * its first bytes, checking records against the model, and refusing to replace a file that has
 * changed. A checked write runs from writeRecords through writeWhole to
 * StoreFile::writeAtomically. The stamp that remember() keeps in m_known is what checkUnchanged
 * compares before a later replace, so a writer that skips remember() leaves the next comparison
 * with an outdated stamp. The fault injector is shared by all stores of the process.
 */
#include "platform/store/PersistentStore.h"

#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/BinaryStore.h"
#include "platform/store/SqliteStore.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"
#include "platform/store/XmlStore.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>

namespace wf {

namespace {
// A function-local static is made on first use, so the hook can be set at any time, whatever the
// order in which other statics are initialised.
PersistentStore::FaultInjector& faultInjector() {
    static PersistentStore::FaultInjector injector;
    return injector;
}

bool isIntegerType(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool valueFits(const QVariant& value, AttributeType type) {
    // An invalid QVariant stands for nil, which fits an attribute of any type.
    if (!value.isValid())
        return true;
    const QMetaType mt = value.metaType();
    switch (type) {
    case AttributeType::String:
        return mt.id() == QMetaType::QString;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        // A quint64 may hold values beyond the signed 64-bit range: 9223372036854775807 passes,
        // while one more is refused, as it would turn negative when read as a qint64.
        return isIntegerType(mt) && (mt.id() != QMetaType::ULongLong || value.toULongLong() <= quint64(INT64_MAX));
    case AttributeType::Boolean:
        return mt.id() == QMetaType::Bool;
    case AttributeType::Double:
        return mt.id() == QMetaType::Double;
    case AttributeType::Decimal:
        return mt == QMetaType::fromType<Decimal>();
    case AttributeType::Date:
        // A QVariant can be valid and still hold an invalid QDateTime. That is refused: a missing
        // date must be given as an invalid QVariant.
        return mt.id() == QMetaType::QDateTime && value.toDateTime().isValid();
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return mt.id() == QMetaType::QByteArray;
    }
    return false;
}

bool referenceFits(const ObjectId& id, const RelationshipDescription* r, const ObjectModel& model) {
    // The entity is tested first because the later terms dereference it. Models are compared by
    // address, so an entity of the same name from another loaded model does not fit. A destination
    // may be a parent entity, hence isKindOf and not equality.
    return id.entity && id.serial != 0 && id.entity->model() == &model && !id.entity->isAbstract() &&
           id.entity->isKindOf(r->destination());
}
} // namespace

PersistentStore::PersistentStore(std::shared_ptr<const ObjectModel> model) : m_model(std::move(model)) {}

PersistentStore::~PersistentStore() = default;

std::optional<StoreContents> PersistentStore::load(const QString& path, Error* error) {
    RecordsTarget target;
    StoreContents contents;
    // Records read before a failure stay in the local target and vanish with it, so the caller
    // gets the whole file or nothing.
    if (!loadInto(path, target, &contents.metadata, error))
        return std::nullopt;
    contents.records = target.takeRecords();
    return contents;
}

std::unique_ptr<PersistentStore> PersistentStore::create(StoreKind kind, std::shared_ptr<const ObjectModel> model) {
    switch (kind) {
    case StoreKind::Binary:
        return std::make_unique<BinaryStore>(std::move(model));
    case StoreKind::SQLite:
        return std::make_unique<SqliteStore>(std::move(model));
    case StoreKind::XML:
        return std::make_unique<XmlStore>(std::move(model));
    // An Unknown kind gives a null pointer, so the answer of detect() needs a test before the
    // store made from it is used.
    case StoreKind::Unknown:
        break;
    }
    return nullptr;
}

QString PersistentStore::kindName(StoreKind kind) {
    switch (kind) {
    case StoreKind::Binary:
        return QStringLiteral("Binary");
    case StoreKind::SQLite:
        return QStringLiteral("SQLite");
    case StoreKind::XML:
        return QStringLiteral("XML");
    case StoreKind::Unknown:
        break;
    }
    return {};
}

StoreKind PersistentStore::detect(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, file));
        return StoreKind::Unknown;
    }
    // The signatures and the XML root element are looked for in these first 4096 bytes only; the
    // rest of the file is not read.
    const QByteArray head = file.read(4096);
    if (head.startsWith(BinaryStore::magic()))
        return StoreKind::Binary;
    // The length 16 takes in the literal's closing zero byte, which belongs to the SQLite
    // signature of 15 characters. The application id is a big-endian 32-bit number at offset 68,
    // so the head must hold at least 68 + 4 = 72 bytes before it is read.
    if (head.startsWith(QByteArray("SQLite format 3", 16))) {
        // The application id in the header tells our databases from everyone else's.
        if (head.size() >= 72 && qFromBigEndian<quint32>(head.constData() + 68) == fourCC("WrfS"))
            return StoreKind::SQLite;
        setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile,
                                              QStringLiteral("it is a database of another program")));
        // The signature has settled that this is SQLite, so there is no point in trying the bytes
        // as XML.
        return StoreKind::Unknown;
    }
    // The head may end in the middle of a document. That does no harm, since the loop needs
    // nothing after the first start tag.
    QXmlStreamReader xml(head);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == XmlStore::rootElement() &&
                xml.attributes().value(QLatin1String("format")) == XmlStore::formatName())
                return StoreKind::XML;
            // Only the root element counts; a matching element deeper in some other document must
            // not make it a store.
            break;
        }
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::DTD)
            break;
    }
    setError(error, StoreError::readError(path, StoreError::FileReadCorruptFile,
                                          head.isEmpty() ? QStringLiteral("the file is empty")
                                                         : QStringLiteral("it is not a document store")));
    return StoreKind::Unknown;
}

void PersistentStore::setFaultInjector(FaultInjector injector) { faultInjector() = std::move(injector); }

bool PersistentStore::faultInjected(const QString& path) {
    const FaultInjector& injector = faultInjector();
    // The first operand keeps an unset hook from being called: calling an empty std::function
    // throws std::bad_function_call.
    return injector && injector(path);
}

void PersistentStore::remember(const QString& path, const FileStamp& stamp, qint64 saveCount) {
    m_known = {path, stamp, saveCount};
}

void PersistentStore::rememberOpened(const QString& path, int fd) {
    // If no stamp can be had, m_known keeps what it held before.
    if (const std::optional<FileStamp> stamp = StoreFile::stampOf(fd))
        remember(path, *stamp);
}

bool PersistentStore::writeRecords(const QString& path, bool replacing, const RecordSource& records,
                                   const std::function<bool(QIODevice&, QString*, bool*)>& write, Error* error) {
    QString reason;
    // This runs before any output: a record outside the concrete entities would never be met by a
    // writer going entity by entity, and would be missing from the file without an error.
    if (!checkGrouping(records, &reason)) {
        setError(error, StoreError::writeError(path, StoreError::InvalidRecord, reason));
        return false;
    }
    bool refused = false;
    const bool ok = writeWhole(
        path, replacing,
        [&](QIODevice& out, QString* why) {
            if (write(out, why, &refused))
                return true;
            // The reason is kept here because writeAtomically reports through its own error; the
            // refusal below needs the writer's words.
            reason = *why;
            return false;
        },
        error);
    // Set after writeWhole has returned, so that a record that does not fit is reported as
    // InvalidRecord and not as a failed write.
    if (refused)
        setError(error, StoreError::writeError(path, StoreError::InvalidRecord, reason));
    return ok;
}

bool PersistentStore::writeWhole(const QString& path, bool replacing,
                                 const std::function<bool(QIODevice&, QString*)>& write, Error* error) {
    // This early check spares writing a whole file that would be refused anyway. The same check
    // goes to writeAtomically as a callback, to catch a change made in the meantime.
    if (replacing && !checkUnchanged(path, error))
        return false;
    FileStamp written;
    const auto stillUnchanged = [&](Error* e) { return checkUnchanged(path, e); };
    if (!StoreFile::writeAtomically(path, write, error, &written,
                                    replacing ? std::function<bool(Error*)>(stillUnchanged) : nullptr))
        return false;
    // The file now carries the stamp of our own write. Without remembering it, the next save would
    // take that write for someone else's change and refuse.
    remember(path, written);
    return true;
}

bool PersistentStore::matchesKnown(const QString&, const FileStamp& now) const { return now == m_known.stamp; }

bool PersistentStore::isUnchanged(const QString& path) const {
    if (m_known.path.isEmpty() || path != m_known.path)
        return true;
    const std::optional<FileStamp> now = StoreFile::stampOf(path);
    // A known file that can no longer be stamped, for instance because it was deleted, counts as
    // changed.
    return now && matchesKnown(path, *now);
}

bool PersistentStore::checkUnchanged(const QString& path, Error* error) const {
    if (isUnchanged(path))
        return true;
    setError(error, StoreError::changedFileError(path));
    return false;
}

StoreMetadata PersistentStore::stampedMetadata(const StoreMetadata& metadata) const {
    // The three entries go into a copy, so the caller's metadata stays as it was. kind() is
    // virtual and gives the type of the concrete store.
    StoreMetadata m = metadata;
    m.insert(MetadataKey::StoreType, kindName(kind()));
    m.insert(MetadataKey::ModelName, m_model->name());
    m.insert(MetadataKey::ModelVersion, m_model->versionIdentifier());
    return m;
}

bool PersistentStore::checkRecord(const ObjectRecord& r, QString* reason) const {
    const EntityDescription* e = r.id.entity;
    // The order of the checks matters: the entity must be sound before its property lists are
    // used, and the vector sizes must match before recordIndex() indexes them. Here and in the
    // checks below, reason is written without a test, so it must not be null.
    if (!e || e->model() != m_model.get() || e->isAbstract() || r.id.serial == 0) {
        *reason = QStringLiteral("object %1 has no entity of the model, an abstract one or no serial").arg(r.id.serial);
        return false;
    }
    if (r.attributes.size() != e->storedAttributes().size() || r.toOne.size() != e->toOneRelationships().size() ||
        r.toMany.size() != e->toManyRelationships().size()) {
        *reason = QStringLiteral("object %1 of \"%2\" does not have the shape of its entity")
                      .arg(QString::number(r.id.serial), e->name());
        return false;
    }
    for (const AttributeDescription* a : e->storedAttributes()) {
        if (!valueFits(r.attributes[a->recordIndex()], a->type())) {
            *reason = QStringLiteral("the value of \"%1\" of object %2 of \"%3\" is not a %4")
                          .arg(a->name())
                          .arg(r.id.serial)
                          .arg(e->name(), AttributeDescription::typeName(a->type()));
            return false;
        }
    }
    auto badReference = [&](const RelationshipDescription* rel) {
        *reason = QStringLiteral("relationship \"%1\" of object %2 of \"%3\" points to an object that is not a \"%4\"")
                      .arg(rel->name())
                      .arg(r.id.serial)
                      .arg(e->name(), rel->destination()->name());
        return false;
    };
    for (const RelationshipDescription* rel : e->toOneRelationships()) {
        const ObjectId& target = r.toOne[rel->recordIndex()];
        // A null id is a to-one relationship without a target and passes. In a to-many list there
        // is no such case, so there a null id is refused by referenceFits.
        if (!target.isNull() && !referenceFits(target, rel, *m_model))
            return badReference(rel);
    }
    for (const RelationshipDescription* rel : e->toManyRelationships())
        for (const ObjectId& target : r.toMany[rel->recordIndex()])
            if (!referenceFits(target, rel, *m_model))
                return badReference(rel);
    return true;
}

bool PersistentStore::checkRecords(const RecordSource& records, QString* reason) const {
    return records.forEach([&](const ObjectRecord& r) { return checkRecord(r, reason); });
}

bool PersistentStore::checkGrouping(const RecordSource& records, QString* reason) const {
    size_t grouped = 0;
    for (const EntityDescription* e : m_model->concreteEntities())
        grouped += records.countOf(e);
    // Comparing counts avoids visiting the records. With 10 records of which the concrete entities
    // account for 6 + 3 = 9, one would be left out, and only then is the slower full check run.
    if (grouped == records.size())
        return true;
    // Some record belongs to no concrete entity of this model: the full check names it.
    if (checkRecords(records, reason))
        *reason = QStringLiteral("a record has no entity of the model");
    return false;
}

} // namespace wf

/*
 * Stores the objects of a model in one SQLite file: a table per concrete entity with a row per
 * object, a join table per stored to-many relationship, and a metadata table that also carries a
 * count of saves. Loading opens the file, checks it against the model, and feeds rows and then
 * members to a LoadTarget, which links them at the end. Saving either changes rows in place inside
 * one transaction or writes a new file beside the old one and puts it in its place. The file stamp
 * and save count remembered from the last load or save show whether the file has changed since.
 */
#include "platform/store/SqliteStore.h"

#include "platform/store/SqliteValues.h"

#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/BinaryCodec.h"
#include "platform/store/RecordDefaults.h"
#include "platform/store/SerialIndex.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreMetadataType.h"
#include "platform/store/StoreText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <unordered_map>

namespace wf {

namespace {

// Written into the file header by createSchema and compared by checkApplicationId. With another
// value here, the stores already written would be refused as belonging to another program.
constexpr int kApplicationId = int(fourCC("WrfS"));
const QString kMetadataTable = QStringLiteral("_metadata");
// The file's count of saves, bumped by every save, so that a save in place sees whether another copy of the
// program saved since this one read the file. Kept in the metadata table, never handed out with the metadata.
const QString kSaveCountKey = QStringLiteral("_saveCount");

// Failure carrying the reason, so that every helper below can just return false.
struct Failure {
    QString reason;
    int code = StoreError::FileReadCorruptFile;
    // Keeps the first reason and ignores later ones, so the helper closest to the trouble decides
    // what is reported. It returns false in either case, which lets a caller write "return
    // failure.set(...)". To use the same Failure for a fresh attempt, assign a new one first.
    bool set(const QString& why, int c) {
        if (reason.isEmpty()) {
            reason = why;
            code = c;
        }
        return false;
    }
};

// Owns one connection, from open until close or the destructor. Declare it before the Statements
// that use it, so that they are finalized first.
class Database {
public:
    ~Database() { close(); }
    bool open(const QString& path, int flags, Failure& failure, int code) {
        const QByteArray name = QFile::encodeName(path);
        // One connection per call on one thread: SQLite's own locking is not needed.
        const int rc = sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        // SQLite usually hands back a handle even when opening fails, and that handle holds the
        // detailed message. It stays in m_db, and the destructor closes it. Only without a handle
        // does the text come from the bare result code.
        if (rc != SQLITE_OK)
            return failure.set(m_db ? message() : QString::fromUtf8(sqlite3_errstr(rc)), code);
        // Results may now carry detail in their upper bits, so code that looks for a class of
        // errors must mask them with 0xff first. SQLITE_OK, SQLITE_ROW and SQLITE_DONE are
        // unaffected.
        sqlite3_extended_result_codes(m_db, 1);
        // A hostile file must not run code of its own when we read or write it.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        // Otherwise a quoted column that is missing reads as a text literal, filling every row with its name.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        return true;
    }
    // May be called again: the saves close explicitly to be done with the file before they stamp
    // or replace it, and the destructor then finds a null handle. With statements still alive,
    // sqlite3_close_v2 would put off the real closing until the last of them is finalized.
    void close() {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* handle() const { return m_db; }
    // SQLite's message, with the system's reason when a system call failed.
    QString message() const {
        QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
        // The low byte of an extended code is its primary code. SQLITE_IOERR_READ, 266, gives 266
        // & 0xff = 10, which is SQLITE_IOERR.
        const int primary = sqlite3_extended_errcode(m_db) & 0xff;
        const int systemError = sqlite3_system_errno(m_db);
        if (systemError && (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN))
            text += QStringLiteral(" (%1)").arg(StoreFile::systemReason(systemError));
        return text;
    }
    // Fixed statements only: never text from outside.
    bool exec(const QString& sql, Failure& failure, int code) {
        // The text may hold several statements separated by semicolons. They run in order up to
        // the first that fails, and those before it have taken effect unless a transaction around
        // them is rolled back.
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return failure.set(message(), code);
        return true;
    }

private:
    sqlite3* m_db = nullptr;
};

// Owns one prepared statement. It cannot be copied, since two owners would finalize the same
// statement.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }
    // Call it once per object: a second call would overwrite m_stmt without finalizing the first
    // statement. After a failure m_stmt is null, which get() shows and sqlite3_finalize accepts.
    bool prepare(Database& db, const QString& sql, Failure& failure, int code) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK)
            return failure.set(db.message(), code);
        return true;
    }
    sqlite3_stmt* get() const { return m_stmt; }
    // Runs a statement that answers no rows, then readies it for the next binding.
    bool run(Database& db, Failure& failure, int code) {
        // The result is kept before the reset, and the reset happens after a failure too. Clearing
        // the bindings means that a caller binds all parameters again for the next row; one it
        // leaves out is stored as NULL, not as the value of the row before.
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (rc != SQLITE_DONE)
            return failure.set(db.message(), code);
        return true;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Creating, writing, reading and checking the join tables all ask this one question, so that they
// agree on which tables exist. A relationship derived from its inverse has no table.
bool isStoredToMany(const RelationshipDescription* r) { return r->isToMany() && !r->isDerivedFromInverse(); }

// SQLite reads a truncated file without complaint as long as the pages it visits are there; the header's page
// count tells the truth when the header vouches for it.
bool checkLength(const QString& path, Failure& failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure.set(file.errorString(), StoreError::FileReadUnknown);
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return failure.set(QStringLiteral("the file is truncated"), StoreError::FileReadCorruptFile);
    const uchar* h = reinterpret_cast<const uchar*>(header.constData());
    // The field has 16 bits, so the largest page size, 65536, does not fit and is written as 1.
    const quint32 pageSize = qFromBigEndian<quint16>(h + 16) == 1 ? 65536u : qFromBigEndian<quint16>(h + 16);
    const quint32 changeCounter = qFromBigEndian<quint32>(h + 24);
    const quint32 pages = qFromBigEndian<quint32>(h + 28);
    const quint32 validFor = qFromBigEndian<quint32>(h + 92);
    // The page count can be relied on only if the change counter was equal when the count was
    // written; a writer that does not maintain the count leaves the two different. With 10 pages
    // of 4096 bytes the header promises 40960 bytes, so a file of 36864 is reported as truncated.
    // A file longer than promised passes.
    if (validFor == changeCounter && pages > 0 && qint64(pages) * pageSize > file.size())
        return failure.set(QStringLiteral("the file is truncated"), StoreError::FileReadCorruptFile);
    return true;
}

bool checkApplicationId(Database& db, Failure& failure) {
    Statement s;
    if (!s.prepare(db, QStringLiteral("PRAGMA application_id"), failure, StoreError::FileReadCorruptFile))
        return false;
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return failure.set(db.message(), StoreError::FileReadCorruptFile);
    // A database that never set an application id answers 0 and is refused as well.
    if (sqlite3_column_int(s.get(), 0) != kApplicationId)
        return failure.set(QStringLiteral("it is a database of another program"), StoreError::FileReadCorruptFile);
    return true;
}

// Inserts the entries into out as it goes, so after a failure out may hold some of them. The save
// count comes along like any other entry; the callers take it out.
bool readMetadataTable(Database& db, StoreMetadata& out, Failure& failure) {
    Statement s;
    if (!s.prepare(
            db, QStringLiteral("SELECT \"key\", \"type\", \"value\" FROM %1").arg(SqliteStore::quoted(kMetadataTable)),
            failure, StoreError::FileReadCorruptFile))
        return failure.set(QStringLiteral("its metadata is missing"), StoreError::FileReadCorruptFile);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = s.get();
        const QString key = SqliteValues::columnString(st, 0);
        const QString type = SqliteValues::columnString(st, 1);
        // Asked before the value is read, because reading a column as another type may convert it,
        // and its type is undefined from then on.
        const int storage = sqlite3_column_type(st, 2);
        QVariant value;
        bool ok = true;
        // Lists and maps are kept in the binary store's encoding.
        const auto kind = StoreMetadataType::fromName(type);
        if (type == QLatin1String("archive")) {
            const QByteArray bytes = SqliteValues::columnBlob(st, 2);
            BinaryCodec::Reader r(bytes.constData(), bytes.size());
            value = BinaryCodec::getVariant(r);
            // The bytes must decode without error and be used up exactly: anything left over after
            // the value counts as damage.
            ok = storage == SQLITE_BLOB && r.ok() && r.atEnd();
        } else if (!kind) {
            // An unknown type name fails the whole read instead of dropping the entry, which the
            // next save would otherwise lose for good.
            ok = false;
        } else {
            switch (*kind) {
            case StoreMetadataType::Null:
                ok = storage == SQLITE_NULL;
                break;
            case StoreMetadataType::Bool:
                ok = storage == SQLITE_INTEGER;
                value = sqlite3_column_int64(st, 2) != 0;
                break;
            case StoreMetadataType::Int:
                ok = storage == SQLITE_INTEGER;
                value = QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, 2));
                break;
            case StoreMetadataType::UInt: {
                // Kept as decimal text, because SQLite's integers are signed 64-bit numbers:
                // 18446744073709551615 would not fit in one.
                const auto u = StoreText::toUInt64(SqliteValues::columnString(st, 2));
                ok = storage == SQLITE_TEXT && u;
                value = QVariant::fromValue<qulonglong>(u.value_or(0));
                break;
            }
            case StoreMetadataType::Double: {
                const auto d = SqliteValues::columnDouble(st, 2);
                ok = bool(d);
                value = d.value_or(0);
                break;
            }
            case StoreMetadataType::String:
                ok = (storage == SQLITE_TEXT || storage == SQLITE_BLOB) &&
                     SqliteValues::columnAttribute(st, 2, AttributeType::String, value, SqliteStore::FormatVersion);
                break;
            case StoreMetadataType::Date:
                ok = storage == SQLITE_INTEGER;
                // Only the moment is stored, in milliseconds since 1970, so a date comes back in
                // UTC whatever zone it was saved in: 1000 reads as one second past midnight on 1
                // January 1970.
                value = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, 2), Qt::UTC);
                break;
            case StoreMetadataType::Data:
                ok = storage == SQLITE_BLOB;
                value = SqliteValues::columnBlob(st, 2);
                break;
            case StoreMetadataType::List:
            case StoreMetadataType::Map:
                // The writer stores lists and maps under the name "archive", so a row with one of
                // these names did not come from it.
                ok = false;
                break;
            }
        }
        if (!ok)
            return failure.set(QStringLiteral("its metadata holds a damaged value"), StoreError::FileReadCorruptFile);
        out.insert(key, value);
    }
    // The loop ends on any result that is not a row, and only SQLITE_DONE means that the table was
    // read to its end. Without this check a read error would pass for a shorter table.
    if (rc != SQLITE_DONE)
        return failure.set(db.message(), StoreError::FileReadCorruptFile);
    return true;
}

// The file's count of saves; 0 for a file saved before it was kept.
std::optional<qint64> readSaveCount(Database& db, Failure& failure) {
    Statement s;
    if (!s.prepare(
            db, QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = ?").arg(SqliteStore::quoted(kMetadataTable)),
            failure, StoreError::FileReadCorruptFile))
        return std::nullopt;
    SqliteValues::bindText(s.get(), 1, kSaveCountKey);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s.get(), 0);
    if (rc == SQLITE_DONE)
        return 0;
    failure.set(db.message(), StoreError::FileReadCorruptFile);
    return std::nullopt;
}

bool writeMetadataTable(Database& db, const StoreMetadata& metadata, Failure& failure) {
    const int code = StoreError::FileWriteUnknown;
    // The table is emptied and filled again, so keys that are gone from the metadata vanish from
    // the file. Call it inside a transaction, as both saves do: until the commit the old entries
    // can still come back.
    if (!db.exec(QStringLiteral("DELETE FROM %1").arg(SqliteStore::quoted(kMetadataTable)), failure, code))
        return false;
    Statement s;
    if (!s.prepare(db,
                   QStringLiteral("INSERT INTO %1 (\"key\", \"type\", \"value\") VALUES (?, ?, ?)")
                       .arg(SqliteStore::quoted(kMetadataTable)),
                   failure, code))
        return false;
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
        sqlite3_stmt* st = s.get();
        const QVariant& v = it.value();
        const auto kind = StoreMetadataType::of(v);
        QLatin1String type = kind ? StoreMetadataType::name(*kind) : QLatin1String("archive");
        // Declared outside the switch so that they outlive it: a binding may point into their
        // memory until run has stepped the statement.
        QString text;
        QByteArray bytes;
        // A value with no kind of its own takes the List branch, where the codec has the last word
        // on whether it can be stored.
        switch (kind.value_or(StoreMetadataType::List)) {
        // Nothing is bound: run cleared the bindings of the previous row, and an unbound parameter
        // is stored as NULL, as the reader expects for this type.
        case StoreMetadataType::Null:
            break;
        case StoreMetadataType::Bool:
            sqlite3_bind_int(st, 3, v.toBool() ? 1 : 0);
            break;
        case StoreMetadataType::Int:
            sqlite3_bind_int64(st, 3, v.toLongLong());
            break;
        case StoreMetadataType::UInt:
            text = QString::number(v.toULongLong());
            SqliteValues::bindText(st, 3, text);
            break;
        case StoreMetadataType::Double:
            SqliteValues::bindDouble(st, 3, v.toDouble());
            break;
        case StoreMetadataType::String:
            text = v.toString();
            SqliteValues::bindString(st, 3, text);
            break;
        case StoreMetadataType::Date:
            // An invalid date has no moment to store, and the number written for it would read
            // back as a real date. The save is refused instead.
            if (!v.toDateTime().isValid())
                return failure.set(QStringLiteral("the metadata holds an invalid date"), StoreError::InvalidRecord);
            sqlite3_bind_int64(st, 3, v.toDateTime().toMSecsSinceEpoch());
            break;
        case StoreMetadataType::Data:
            bytes = v.toByteArray();
            SqliteValues::bindBlob(st, 3, bytes);
            break;
        case StoreMetadataType::List:
        case StoreMetadataType::Map: {
            BinaryCodec::Writer w(bytes);
            if (!BinaryCodec::putVariant(w, v))
                return failure.set(QStringLiteral("the metadata holds a value of a type that cannot be stored"),
                                   StoreError::InvalidRecord);
            type = QLatin1String("archive");
            SqliteValues::bindBlob(st, 3, bytes);
            break;
        }
        }
        SqliteValues::bindText(st, 1, it.key());
        sqlite3_bind_text(st, 2, type.data(), int(type.size()), SQLITE_STATIC);
        if (!s.run(db, failure, code))
            return false;
    }
    return true;
}

// The columns of an entity's table after "_serial": stored attributes, then to-one relationships.
QStringList entityColumns(const EntityDescription* e) {
    QStringList columns;
    for (const AttributeDescription* a : e->storedAttributes())
        columns << SqliteStore::quoted(a->name());
    for (const RelationshipDescription* r : e->toOneRelationships())
        columns << SqliteStore::quoted(r->name());
    return columns;
}

// Binds the values in the order of entityColumns, attributes before to-one relationships; a change
// to one needs the same change in the other. first is the number of the first parameter: 2 for an
// insert, where the serial comes before, and 1 for an update. A null id is stored as NULL, which
// the reader takes as no object.
void bindRow(sqlite3_stmt* st, int first, const ObjectRecord& r) {
    int column = first;
    const auto& attributes = r.id.entity->storedAttributes();
    for (size_t i = 0; i < attributes.size(); ++i)
        SqliteValues::bindAttribute(st, column++, r.attributes[i], attributes[i]->type());
    for (const ObjectId& id : r.toOne) {
        if (id.isNull())
            sqlite3_bind_null(st, column++);
        else
            sqlite3_bind_int64(st, column++, qint64(id.serial));
    }
}

// Prepared statements of one save, made when first needed.
class Writer {
public:
    Writer(Database& db, Failure& failure) : m_db(db), m_failure(failure) {}

    bool insert(const ObjectRecord& r) {
        const EntityDescription* e = r.id.entity;
        Statement& s = statement(m_insert, e, [&] {
            // One mark for each column and one for the serial. An entity with the attributes a and
            // b and the relationship c gives the columns "_serial", "a", "b", "c" and four marks.
            QStringList marks(entityColumns(e).size() + 1, QStringLiteral("?"));
            return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(SqliteStore::quoted(e->name()),
                     (QStringList{SqliteStore::quoted(QLatin1String(SqliteStore::SerialColumn))} + entityColumns(e))
                         .join(QLatin1String(", ")),
                     marks.join(QLatin1String(", ")));
        });
        if (!s.get())
            return false;
        sqlite3_bind_int64(s.get(), 1, qint64(r.id.serial));
        bindRow(s.get(), 2, r);
        return s.run(m_db, m_failure, StoreError::FileWriteUnknown) && insertMembers(r);
    }

    bool update(const ObjectRecord& r) {
        const EntityDescription* e = r.id.entity;
        const QStringList columns = entityColumns(e);
        // An entity without columns has nothing to set, and an UPDATE with an empty SET list is
        // not valid SQL. Its to-many members are still rewritten below.
        if (!columns.isEmpty()) {
            Statement& s = statement(m_update, e, [&] {
                QStringList sets;
                for (const QString& c : columns)
                    sets << c + QStringLiteral(" = ?");
                return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                    .arg(SqliteStore::quoted(e->name()), sets.join(QLatin1String(", ")),
                         SqliteStore::quoted(QLatin1String(SqliteStore::SerialColumn)));
            });
            if (!s.get())
                return false;
            bindRow(s.get(), 1, r);
            // The serial is the last parameter: with 3 columns, bindRow fills 1 to 3 and the
            // serial is 4.
            sqlite3_bind_int64(s.get(), int(columns.size()) + 1, qint64(r.id.serial));
            if (!s.run(m_db, m_failure, StoreError::FileWriteUnknown))
                return false;
            // SQLite counts the rows matched, even if their values stay the same, so 0 means that
            // the row is missing. Without this check the change would be lost and the save would
            // still report success.
            if (sqlite3_changes(m_db.handle()) != 1)
                return m_failure.set(QStringLiteral("object %1 to update is not in the file").arg(r.id.serial),
                                     StoreError::InvalidRecord);
        }
        // The members are replaced as a whole: the owner's rows are deleted and the record's
        // present list is inserted, so the record must hold all of its members and not just the
        // new ones.
        return deleteMembers(r.id) && insertMembers(r);
    }

    bool remove(const ObjectId& id) {
        const EntityDescription* e = id.entity;
        Statement& s = statement(m_delete, e, [&] {
            return QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                .arg(SqliteStore::quoted(e->name()), SqliteStore::quoted(QLatin1String(SqliteStore::SerialColumn)));
        });
        if (!s.get())
            return false;
        sqlite3_bind_int64(s.get(), 1, qint64(id.serial));
        // Removes the rows in which this object is the owner. Rows that name it as a member of
        // another object stay until that owner is updated or removed.
        return s.run(m_db, m_failure, StoreError::FileWriteUnknown) && deleteMembers(id);
    }

private:
    template <class MakeSql>
    Statement& statement(std::unordered_map<const void*, std::unique_ptr<Statement>>& cache, const void* key,
                         MakeSql makeSql) {
        // Each kind of statement has its own cache, because insert, update and delete share the
        // entity as key. A statement whose preparation failed stays in the cache without a handle,
        // which is why the callers test get() before binding. The Statement is held by pointer, so
        // the reference returned survives later growth of the map.
        auto& slot = cache[key];
        if (!slot) {
            slot = std::make_unique<Statement>();
            slot->prepare(m_db, makeSql(), m_failure, StoreError::FileWriteUnknown);
        }
        return *slot;
    }

    bool insertMembers(const ObjectRecord& r) {
        for (const RelationshipDescription* rel : r.id.entity->toManyRelationships()) {
            if (!isStoredToMany(rel))
                continue;
            Statement& s = statement(m_insertMember, rel, [&] {
                return QStringLiteral("INSERT INTO %1 (\"_owner\", \"_member\") VALUES (?, ?)")
                    .arg(SqliteStore::quoted(SqliteStore::joinTableName(rel)));
            });
            if (!s.get())
                return false;
            for (const ObjectId& member : r.toMany[size_t(rel->recordIndex())]) {
                // The owner is bound again for each member, since run clears all bindings after a
                // row.
                sqlite3_bind_int64(s.get(), 1, qint64(r.id.serial));
                sqlite3_bind_int64(s.get(), 2, qint64(member.serial));
                if (!s.run(m_db, m_failure, StoreError::FileWriteUnknown))
                    return false;
            }
        }
        return true;
    }

    bool deleteMembers(const ObjectId& owner) {
        for (const RelationshipDescription* rel : owner.entity->toManyRelationships()) {
            if (!isStoredToMany(rel))
                continue;
            Statement& s = statement(m_deleteMembers, rel, [&] {
                return QStringLiteral("DELETE FROM %1 WHERE \"_owner\" = ?")
                    .arg(SqliteStore::quoted(SqliteStore::joinTableName(rel)));
            });
            if (!s.get())
                return false;
            sqlite3_bind_int64(s.get(), 1, qint64(owner.serial));
            if (!s.run(m_db, m_failure, StoreError::FileWriteUnknown))
                return false;
        }
        return true;
    }

    Database& m_db;
    Failure& m_failure;
    // Keyed by the address of the entity or the relationship, which must therefore stay in place
    // while the writer lives.
    std::unordered_map<const void*, std::unique_ptr<Statement>> m_insert, m_update, m_delete, m_insertMember,
        m_deleteMembers;
};

bool createSchema(Database& db, const ObjectModel& model, Failure& failure) {
    const int code = StoreError::FileWriteUnknown;
    QString sql = QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2; ")
                      .arg(kApplicationId)
                      .arg(SqliteStore::FormatVersion);
    // The value column has no declared type, so SQLite keeps each value in the storage class it
    // was bound with. readMetadataTable relies on that when it compares the storage with the type
    // name.
    sql += QStringLiteral("CREATE TABLE %1 (\"key\" TEXT PRIMARY KEY NOT NULL, \"type\" TEXT NOT NULL, \"value\"); ")
               .arg(SqliteStore::quoted(kMetadataTable));
    for (const EntityDescription* e : model.concreteEntities()) {
        // An INTEGER PRIMARY KEY is the row id itself, so updates and deletes by serial find their
        // row without a further index.
        QStringList columns{SqliteStore::quoted(QLatin1String(SqliteStore::SerialColumn)) +
                            QStringLiteral(" INTEGER PRIMARY KEY")};
        for (const AttributeDescription* a : e->storedAttributes())
            columns << SqliteStore::quoted(a->name()) + QLatin1Char(' ') + SqliteValues::columnType(a->type());
        for (const RelationshipDescription* r : e->toOneRelationships())
            columns << SqliteStore::quoted(r->name()) + QStringLiteral(" INTEGER");
        sql += QStringLiteral("CREATE TABLE %1 (%2); ")
                   .arg(SqliteStore::quoted(e->name()), columns.join(QLatin1String(", ")));
    }
    // One join table per stored to-many, made once for the entity that declares it.
    QSet<QString> made;
    for (const EntityDescription* e : model.concreteEntities())
        for (const RelationshipDescription* r : e->toManyRelationships()) {
            // The table is named after the entity that declares the relationship, so several
            // concrete entities that inherit it arrive at the same name. The set makes sure that
            // the table is created once.
            const QString table = SqliteStore::joinTableName(r);
            if (!isStoredToMany(r) || made.contains(table))
                continue;
            made.insert(table);
            // Both names are filled in by a single arg call, so that a "%2" inside a table name is
            // not taken for a placeholder. The index serves deleteMembers, which looks rows up by
            // owner on every update and removal.
            sql += QStringLiteral("CREATE TABLE %1 (\"_owner\" INTEGER NOT NULL, \"_member\" INTEGER NOT NULL); "
                                  "CREATE INDEX %2 ON %1 (\"_owner\"); ")
                       .arg(SqliteStore::quoted(table), SqliteStore::quoted(table + QStringLiteral("._owner")));
        }
    return db.exec(sql, failure, code);
}

// The first read failed. A hot journal that cannot be rolled back (the file or its folder may not be written)
// gets a reason of its own; anything else is damage.
bool recoveryFailure(Database& db, Failure& failure) {
    // Extended codes are needed here, because only they tell a journal that cannot be rolled back
    // from other read-only errors. I/O errors come in many extended forms, so they are compared by
    // their low byte.
    const int rc = sqlite3_extended_errcode(db.handle());
    if (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY || rc == SQLITE_READONLY ||
        rc == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_IOERR)
        return failure.set(QStringLiteral("a save of it was interrupted, and it cannot be repaired without "
                                          "permission to write it and its folder (%1)")
                               .arg(db.message()),
                           StoreError::FileReadNoPermission);
    return failure.set(db.message(), StoreError::FileReadCorruptFile);
}

// Opens a store to read it. A save that was killed or failed part-way leaves a hot journal beside the file: the
// first read through a connection that may write rolls it back, so the file is whole again before its length
// and its tables are looked at. After that the connection only reads.
bool openForReading(Database& db, const QString& path, Failure& failure, int& formatVersion) {
    if (!db.open(path, SQLITE_OPEN_READWRITE, failure, StoreError::FileReadUnknown))
        return false;
    {
        // The block ends the statement, and with it the read, before the file is looked at again
        // below.
        Statement s;
        if (!s.prepare(db, QStringLiteral("PRAGMA user_version"), failure, StoreError::FileReadCorruptFile))
            return recoveryFailure(db, failure);
        if (sqlite3_step(s.get()) != SQLITE_ROW)
            return recoveryFailure(db, failure);
        formatVersion = sqlite3_column_int(s.get(), 0);
    }
    Failure ignored;
    db.exec(QStringLiteral("PRAGMA query_only = 1"), ignored, 0);
    if (!checkLength(path, failure) || !checkApplicationId(db, failure))
        return false;
    // A file that never had a version set answers 0 and is refused, as is one written in a newer
    // format. Older formats from 1 on are accepted, and the version is handed out so that values
    // can be decoded accordingly.
    if (formatVersion < 1 || formatVersion > SqliteStore::FormatVersion)
        return failure.set(
            QStringLiteral("it was written in format %1, which this program does not know").arg(formatVersion),
            StoreError::IncompatibleModel);
    return true;
}

// The tables of a store and the columns of its entity tables. A file saved before the model gained an entity or
// a key lacks their tables and columns: those read as no objects and as the keys' defaults.
struct FileSchema {
    QSet<QString> tables;
    QHash<QString, QSet<QString>> columns; // by entity table

    // Every table must belong to the model.
    bool read(Database& db, const ObjectModel& model, Failure& failure) {
        QSet<QString> expected{kMetadataTable};
        for (const EntityDescription* e : model.concreteEntities()) {
            expected.insert(e->name());
            for (const RelationshipDescription* r : e->toManyRelationships())
                if (isStoredToMany(r))
                    expected.insert(SqliteStore::joinTableName(r));
        }
        Statement list;
        if (!list.prepare(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), failure,
                          StoreError::FileReadCorruptFile))
            return false;
        int rc;
        while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
            const QString name = SqliteValues::columnString(list.get(), 0);
            // SQLite reserves this prefix for tables of its own, such as sqlite_sequence, which
            // may appear in any database.
            if (name.startsWith(QLatin1String("sqlite_")))
                continue;
            // Refused rather than ignored: a later whole write creates only the tables of the
            // model, and the contents of this one would be lost.
            if (!expected.contains(name))
                return failure.set(QStringLiteral("it holds the table \"%1\", which the model does not have").arg(name),
                                   StoreError::IncompatibleModel);
            tables.insert(name);
        }
        if (rc != SQLITE_DONE)
            return failure.set(db.message(), StoreError::FileReadCorruptFile);
        Statement info;
        if (!info.prepare(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), failure,
                          StoreError::FileReadCorruptFile))
            return false;
        for (const EntityDescription* e : model.concreteEntities()) {
            if (!tables.contains(e->name()))
                continue;
            QSet<QString>& names = columns[e->name()];
            const QByteArray table = e->name().toUtf8();
            sqlite3_bind_text(info.get(), 1, table.constData(), int(table.size()), SQLITE_STATIC);
            while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
                names.insert(SqliteValues::columnString(info.get(), 0));
            // Reset before the next entity: a new name cannot be bound to a statement that is
            // still in use. rc already holds the result of the last step.
            sqlite3_reset(info.get());
            if (rc != SQLITE_DONE)
                return failure.set(db.message(), StoreError::FileReadCorruptFile);
        }
        return true;
    }

    bool hasColumn(const EntityDescription* e, const QString& column) const {
        // An entity without a table yields an empty set, so the answer is false.
        return columns.value(e->name()).contains(column);
    }

    // Whether the file has every table and column of the model.
    bool isComplete(const ObjectModel& model) const {
        // Call read first. It has already refused tables that the model lacks, so only the other
        // direction is checked here. savesChangesOnly uses the answer, since a row cannot be
        // written to a column that is not there.
        for (const EntityDescription* e : model.concreteEntities()) {
            if (!tables.contains(e->name()))
                return false;
            for (const AttributeDescription* a : e->storedAttributes())
                if (!hasColumn(e, a->name()))
                    return false;
            for (const RelationshipDescription* r : e->toOneRelationships())
                if (!hasColumn(e, r->name()))
                    return false;
            for (const RelationshipDescription* r : e->toManyRelationships())
                if (isStoredToMany(r) && !tables.contains(SqliteStore::joinTableName(r)))
                    return false;
        }
        return true;
    }
};

// Reads the objects of one store into records: a row per object from each entity's table, then the members
// of the to-many relationships from the join tables.
class TableReader {
public:
    TableReader(Database& db, Failure& failure, const ObjectModel& model, int formatVersion)
        : m_db(db), m_failure(failure), m_model(model), m_formatVersion(formatVersion) {}

    // Must come before the other methods: they look up tables and columns in m_schema, and with an
    // empty one they would skip every table and report success.
    bool checkTables() { return m_schema.read(m_db, m_model, m_failure); }

    // Serials are unique and positive, so the highest one bounds the count; unlike count(*) it costs no scan.
    bool reserve(LoadTarget& target, qint64 fileSize) {
        qint64 highest = 0;
        for (const EntityDescription* e : m_model.concreteEntities()) {
            if (!m_schema.tables.contains(e->name()))
                continue;
            Statement max;
            if (!max.prepare(m_db,
                             QStringLiteral("SELECT max(%1) FROM %2")
                                 .arg(SqliteStore::quoted(QLatin1String(SqliteStore::SerialColumn)),
                                      SqliteStore::quoted(e->name())),
                             m_failure, StoreError::FileReadCorruptFile))
                return false;
            if (sqlite3_step(max.get()) != SQLITE_ROW)
                return m_failure.set(m_db.message(), StoreError::FileReadCorruptFile);
            // The maximum of an empty table is NULL, which reads as 0 and leaves highest as it is.
            highest = std::max(highest, sqlite3_column_int64(max.get(), 0));
        }
        // The file size caps the estimate, so that one huge serial cannot ask for more memory than
        // the file could justify. A highest serial of 500 in a file of 40960 bytes reserves
        // min(500, 5120) = 500; a serial of a billion in the same file reserves 5120.
        target.reserve(size_t(std::min(highest, fileSize / 8)));
        return true;
    }

    bool readEntity(const EntityDescription* e, LoadTarget& target) {
        if (!m_schema.tables.contains(e->name()))
            return true;
        // Only the columns the file has; the result column of each read value, by record index.
        const auto& attributes = e->storedAttributes();
        const auto& toOnes = e->toOneRelationships();
        QStringList columns{SqliteStore::quoted(QLatin1String(SqliteStore::SerialColumn))};
        // -1 marks a value whose column the file lacks. With the attributes a, b and c, of which b
        // is missing, the query selects "_serial", "a", "c" and the positions are 1, -1, 2; the
        // first to-one relationship that is present follows at 3.
        std::vector<int> attributeColumn(attributes.size(), -1), toOneColumn(toOnes.size(), -1);
        RecordDefaults defaults(m_model);
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (m_schema.hasColumn(e, attributes[i]->name())) {
                attributeColumn[i] = int(columns.size());
                columns << SqliteStore::quoted(attributes[i]->name());
            } else {
                // Noted once per entity and handed to begin with each object, so the row loop can
                // simply pass over the attribute.
                defaults.setMissing(e, attributes[i]);
            }
        }
        for (size_t i = 0; i < toOnes.size(); ++i)
            if (m_schema.hasColumn(e, toOnes[i]->name())) {
                toOneColumn[i] = int(columns.size());
                columns << SqliteStore::quoted(toOnes[i]->name());
            }
        // The count lets the target make the entity's objects side by side.
        Statement count;
        if (!count.prepare(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(SqliteStore::quoted(e->name())),
                           m_failure, StoreError::FileReadCorruptFile))
            return false;
        if (sqlite3_step(count.get()) != SQLITE_ROW)
            return m_failure.set(m_db.message(), StoreError::FileReadCorruptFile);
        target.expect(e, size_t(std::max<sqlite3_int64>(sqlite3_column_int64(count.get(), 0), 0)));
        Statement select;
        if (!select.prepare(m_db,
                            QStringLiteral("SELECT %1 FROM %2")
                                .arg(columns.join(QLatin1String(", ")), SqliteStore::quoted(e->name())),
                            m_failure, StoreError::FileReadCorruptFile))
            return false;
        sqlite3_stmt* st = select.get();
        int rc;
        QVariant value;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const quint64 serial = quint64(sqlite3_column_int64(st, 0));
            target.begin(e, serial, defaults);
            for (size_t i = 0; i < attributes.size(); ++i) {
                if (attributeColumn[i] < 0)
                    continue;
                if (!SqliteValues::columnAttribute(st, attributeColumn[i], attributes[i]->type(), value,
                                                   m_formatVersion))
                    return m_failure.set(QStringLiteral("the value of \"%1\" of object %2 of \"%3\" is damaged")
                                             .arg(attributes[i]->name())
                                             .arg(serial)
                                             .arg(e->name()),
                                         StoreError::FileReadCorruptFile);
                target.setAttribute(int(i), value);
            }
            for (size_t i = 0; i < toOnes.size(); ++i) {
                if (toOneColumn[i] < 0)
                    continue;
                const int type = sqlite3_column_type(st, toOneColumn[i]);
                // NULL means no object, and the relationship is left unset. Any other type is
                // damage: SQLite would turn text into a number without complaint, and the object
                // would point at the wrong target.
                if (type == SQLITE_INTEGER)
                    target.setToOne(int(i), quint64(sqlite3_column_int64(st, toOneColumn[i])));
                else if (type != SQLITE_NULL)
                    return m_failure.set(QStringLiteral("relationship \"%1\" of object %2 is damaged")
                                             .arg(toOnes[i]->name())
                                             .arg(serial),
                                         StoreError::FileReadCorruptFile);
            }
        }
        if (rc != SQLITE_DONE)
            return m_failure.set(m_db.message(), StoreError::FileReadCorruptFile);
        return true;
    }

    // The members of each stored to-many go to their owner's record; the linker checks them afterwards.
    bool readJoinTables(LoadTarget& target) {
        std::optional<SerialIndex> owners;
        // A relationship inherited by several concrete entities is met once for each of them.
        // Without the set its table would be read repeatedly and its members added more than once.
        QSet<QString> read;
        for (const EntityDescription* e : m_model.concreteEntities())
            for (const RelationshipDescription* r : e->toManyRelationships()) {
                const QString table = SqliteStore::joinTableName(r);
                if (!isStoredToMany(r) || read.contains(table) || !m_schema.tables.contains(table))
                    continue;
                read.insert(table);
                // Built once, at the first table that needs it, from the serials of all objects
                // read so far. The entity tables must therefore have been read before, or their
                // objects would be missing as owners.
                if (!owners) {
                    owners.emplace(target.serials());
                    if (const quint64 twice = owners->firstRepeat())
                        return m_failure.set(QStringLiteral("two objects have the serial %1").arg(twice),
                                             StoreError::FileReadCorruptFile);
                }
                Statement select;
                if (!select.prepare(
                        m_db, QStringLiteral("SELECT \"_owner\", \"_member\" FROM %1").arg(SqliteStore::quoted(table)),
                        m_failure, StoreError::FileReadCorruptFile))
                    return false;
                int rc;
                while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
                    const quint64 owner = quint64(sqlite3_column_int64(select.get(), 0));
                    const quint32 at = owners->find(owner);
                    // The owner may be of an entity derived from the declaring one, hence isKindOf
                    // rather than equality. An object of an unrelated entity has no such
                    // relationship, and the record index would mean something else for it.
                    if (at == SerialIndex::None || !target.entityAt(at)->isKindOf(r->entity()))
                        return m_failure.set(QStringLiteral("table \"%1\" names the owner %2, which is missing")
                                                 .arg(table, QString::number(owner)),
                                             StoreError::FileReadCorruptFile);
                    target.addMember(at, r->recordIndex(), quint64(sqlite3_column_int64(select.get(), 1)));
                }
                if (rc != SQLITE_DONE)
                    return m_failure.set(m_db.message(), StoreError::FileReadCorruptFile);
            }
        return true;
    }

private:
    Database& m_db;
    Failure& m_failure;
    const ObjectModel& m_model;
    int m_formatVersion;
    FileSchema m_schema;
};

} // namespace

SqliteStore::SqliteStore(std::shared_ptr<const ObjectModel> model) : PersistentStore(std::move(model)) {}

QString SqliteStore::quoted(const QString& identifier) {
    // Quotes inside a name are doubled, as SQL requires: a"b becomes "a""b". Names from the model
    // go into SQL text through this method, because identifiers cannot be bound as parameters.
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString SqliteStore::joinTableName(const RelationshipDescription* relationship) {
    // Uses the declaring entity, not that of the object at hand, so objects of derived entities
    // share one table. A relationship books declared by Author gives Author.books. The name is
    // part of the file format.
    return relationship->entity()->name() + QLatin1Char('.') + relationship->name();
}

std::optional<StoreMetadata> SqliteStore::readMetadata(const QString& path, Error* error) {
    // Answers a missing path or a folder with the error of opening a file, before SQLite is
    // involved.
    if (!QFileInfo(path).isFile()) {
        QFile file(path);
        setError(error, StoreFile::openError(path, file));
        return std::nullopt;
    }
    Database db;
    Failure failure;
    StoreMetadata metadata;
    int formatVersion = 0;
    if (openForReading(db, path, failure, formatVersion) && readMetadataTable(db, metadata, failure)) {
        metadata.remove(kSaveCountKey);
        return metadata;
    }
    setError(error, StoreError::readError(path, failure.code, failure.reason));
    return std::nullopt;
}

// metadata must not be null. After a failure both it and target may be partly filled, so the
// caller has to discard them; the remembered file state changes only on success.
bool SqliteStore::loadInto(const QString& path, LoadTarget& target, StoreMetadata* metadata, Error* error) {
    QFile probe(path);
    if (!QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly)) {
        setError(error, StoreFile::openError(path, probe));
        return false;
    }
    // Taken before anything is read: a change made while reading then counts as one made since.
    const std::optional<FileStamp> stamp = StoreFile::stampOf(probe.handle());
    probe.close();
    Database db;
    Failure failure;
    int formatVersion = 0;
    if (!openForReading(db, path, failure, formatVersion) || !readMetadataTable(db, *metadata, failure)) {
        setError(error, StoreError::readError(path, failure.code, failure.reason));
        return false;
    }
    // Taken out so that it is not handed out with the metadata. If the file has none, the empty
    // variant converts to 0, the same answer as readSaveCount gives.
    const QVariant saveCount = metadata->take(kSaveCountKey);
    // Reading through a mapping saves a system call per page.
    db.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"), failure, StoreError::FileReadUnknown);
    // The mapping only saves time, so its failure must not stop the load. The reason is wiped
    // because set keeps the first one, which would otherwise hide a real failure later on.
    failure = Failure();

    TableReader reader(db, failure, model(), formatVersion);
    // The order matters: the schema first, as everything else asks it, then the objects, then the
    // members, whose owners must already be there, and the linking once all serials are known.
    bool ok = reader.checkTables() && reader.reserve(target, QFileInfo(path).size());
    for (const EntityDescription* e : model().concreteEntities())
        ok = ok && reader.readEntity(e, target);
    ok = ok && reader.readJoinTables(target);
    if (ok && !target.link(true, &failure.reason))
        ok = failure.set(failure.reason, StoreError::FileReadCorruptFile);
    if (!ok) {
        setError(error, StoreError::readError(path, failure.code, failure.reason));
        return false;
    }
    if (stamp)
        remember(path, *stamp, saveCount.toLongLong());
    return true;
}

// Opening the file rolls back what an interrupted save left behind, so the count compared is that
// of the last save that was committed. If the file cannot be read, the answer is false, and it
// counts as changed.
bool SqliteStore::matchesKnown(const QString& path, const FileStamp& now) const {
    // Saves in place keep the file: its identity and its count of saves tell whether another copy saved.
    if (!now.isSameFile(knownFile().stamp))
        return false;
    Database db;
    Failure failure;
    int formatVersion = 0;
    if (!openForReading(db, path, failure, formatVersion))
        return false;
    const std::optional<qint64> count = readSaveCount(db, failure);
    return count && *count == knownFile().saveCount;
}

// False is not an error: it sends save down the path of writing the whole file, also when the
// present one is missing or cannot be read.
bool SqliteStore::savesChangesOnly(const QString& path) const {
    // A file of an older format is written whole, in the current one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || detect(path) != StoreKind::SQLite)
        return false;
    const QByteArray header = file.read(100);
    // Bytes 60 to 63 of the header hold the user version, where createSchema puts the format
    // version. Only the current format qualifies, though openForReading below would accept older
    // ones too.
    if (header.size() != 100 || qFromBigEndian<qint32>(header.constData() + 60) != FormatVersion)
        return false;
    // A file that lacks tables or columns of the model is written whole, with them.
    Database db;
    Failure failure;
    FileSchema schema;
    int formatVersion = 0;
    return openForReading(db, path, failure, formatVersion) && schema.read(db, model(), failure) &&
           schema.isComplete(model());
}

bool SqliteStore::save(const QString& path, const StoreMetadata& metadata, const StoreChanges& changes,
                       const RecordSource& allRecords, Error* error) {
    // Checked before anything is written, and before choosing how to save.
    if (!checkUnchanged(path, error))
        return false;
    if (!savesChangesOnly(path))
        return writeWhole(path, metadata, allRecords, true, error);
    // The save count says something only about the file that was last loaded or saved. For any
    // other path there is nothing to compare with.
    const bool known = knownFile().path == path;
    const std::optional<FileStamp> before = StoreFile::stampOf(path);
    Failure failure;
    auto fail = [&] {
        setError(error, StoreError::writeError(path, failure.code, failure.reason));
        return false;
    };
    if (!checkRecords(changes.inserted, &failure.reason) || !checkRecords(changes.updated, &failure.reason)) {
        // checkRecords writes its reason straight into the failure, so the code has to be set by
        // hand; otherwise the default, meant for reading, would be reported.
        failure.code = StoreError::InvalidRecord;
        return fail();
    }
    // A deletion has no record for checkRecords to look at, so its entity is checked here.
    // Writer::remove uses the entity without a test of its own.
    for (const ObjectId& id : changes.deleted)
        if (!id.entity || id.entity->model() != &model() || id.entity->isAbstract()) {
            failure.set(QStringLiteral("a deleted object has no entity of the model"), StoreError::InvalidRecord);
            return fail();
        }

    Database db;
    // Opened without SQLITE_OPEN_CREATE: if the file has vanished in the meantime, the save fails
    // instead of leaving a new, empty database.
    if (!db.open(path, SQLITE_OPEN_READWRITE, failure, StoreError::FileWriteUnknown) ||
        !checkApplicationId(db, failure))
        return fail();
    // A rollback journal, deleted when the save commits: the book stays one self-contained file between saves
    // (a write-ahead log would hold the latest saves beside it until a checkpoint, lost to whoever copies the file
    // alone, and needs shared memory that network folders lack). A save stopped part-way leaves the journal, and
    // the next open rolls it back.
    if (!db.exec(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; BEGIN IMMEDIATE"), failure,
                 StoreError::FileWriteUnknown))
        return fail();
    // Checked again under the write lock: a save of another copy that committed since the check above wins.
    const std::optional<qint64> count = readSaveCount(db, failure);
    if (!count) {
        Failure ignored;
        db.exec(QStringLiteral("ROLLBACK"), ignored, 0);
        return fail();
    }
    // If this copy remembers 7 and the file now says 8, another copy has saved, and its work is
    // kept: the transaction is rolled back and the caller is told that the file changed. If the
    // file still says 7, this save writes 8.
    if (known && (*count != knownFile().saveCount || !before || !before->isSameFile(knownFile().stamp))) {
        Failure ignored;
        db.exec(QStringLiteral("ROLLBACK"), ignored, 0);
        setError(error, StoreError::changedFileError(path));
        return false;
    }
    StoreMetadata stamped = stampedMetadata(metadata);
    stamped.insert(kSaveCountKey, qlonglong(*count + 1));
    bool ok = writeMetadataTable(db, stamped, failure);
    {
        // Deletions go first, so that their serials are free before any insert. The block ends the
        // writer and finalizes its statements, which db.close() below needs to really close the
        // file.
        Writer writer(db, failure);
        for (size_t i = 0; ok && i < changes.deleted.size(); ++i)
            ok = writer.remove(changes.deleted[i]);
        for (size_t i = 0; ok && i < changes.inserted.size(); ++i)
            ok = writer.insert(changes.inserted[i]);
        for (size_t i = 0; ok && i < changes.updated.size(); ++i)
            ok = writer.update(changes.updated[i]);
    }
    // Placed when all rows are written but not committed, so a fault raised here takes the same
    // way back as a real failed write.
    if (ok && faultInjected(path))
        ok = failure.set(QStringLiteral("a write failed"), StoreError::FileWriteUnknown);
    if (ok && !db.exec(QStringLiteral("COMMIT"), failure, StoreError::FileWriteUnknown))
        ok = false;
    if (!ok) {
        // The rollback gets a Failure of its own, because the reason to report is already known.
        // Should it fail as well, closing the connection undoes the open transaction.
        Failure ignored;
        db.exec(QStringLiteral("ROLLBACK"), ignored, 0);
        return fail();
    }
    db.close();
    // Stamped after closing, when the file is in its final state. Together with the new count this
    // lets the next save recognize the file as its own.
    if (const std::optional<FileStamp> after = StoreFile::stampOf(path))
        remember(path, *after, *count + 1);
    return true;
}

bool SqliteStore::saveTo(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                         Error* error) {
    return writeWhole(path, metadata, allRecords, false, error);
}

// Writes everything to a temporary file beside the target and then swaps it in, so a failure on
// the way leaves the old file as it was. replacing is true when save rewrites the book it knows,
// which must not have changed since; saveTo passes false and replaces whatever is there.
bool SqliteStore::writeWhole(const QString& path, const StoreMetadata& metadata, const RecordSource& allRecords,
                             bool replacing, Error* error) {
    Failure failure;
    auto fail = [&] {
        setError(error, StoreError::writeError(path, failure.code, failure.reason));
        return false;
    };
    // One temporary name per target: what a killed save-as left is cleared here rather than piling up.
    const QString temporary = StoreFile::temporarySibling(path);
    StoreFile::removeTemporary(path);
    bool ok;
    {
        Database db;
        const QFileInfo folder(QFileInfo(path).absolutePath());
        ok = db.open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, failure,
                     folder.exists() && !folder.isWritable() ? StoreError::FileWriteNoPermission
                                                             : StoreError::FileWriteUnknown);
        // A new file has nothing to roll back: it is thrown away on failure and flushed before the rename.
        ok = ok && db.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN"), failure,
                           StoreError::FileWriteUnknown);
        StoreMetadata stamped = stampedMetadata(metadata);
        // Continues the count of the file it replaces, or starts at 1 for another path: a
        // remembered 7 becomes 8. The same sum is made again below for remember, and the two must
        // agree, or the next save would take its own file for a changed one.
        stamped.insert(kSaveCountKey, qlonglong((knownFile().path == path ? knownFile().saveCount : 0) + 1));
        ok = ok && createSchema(db, model(), failure) && writeMetadataTable(db, stamped, failure);
        if (ok) {
            Writer writer(db, failure);
            // Each record is checked as it is written: a refused one stops the write, and the old file stays.
            ok = allRecords.forEach([&](const ObjectRecord& r) {
                QString reason;
                if (!checkRecord(r, &reason))
                    return failure.set(reason, StoreError::InvalidRecord);
                return writer.insert(r);
            });
        }
        ok = ok && db.exec(QStringLiteral("COMMIT"), failure, StoreError::FileWriteUnknown);
        // Closed before the stamp and the swap, so that nothing still holds the temporary file
        // open. The writer's statements are gone by then, as its block has ended.
        db.close();
    }
    if (ok && faultInjected(path))
        ok = failure.set(QStringLiteral("a write failed"), StoreError::FileWriteUnknown);
    // Asked again as late as possible, because writing a large store takes time in which another
    // program may have saved.
    if (ok && replacing && !isUnchanged(path)) {
        StoreFile::removeTemporary(path);
        setError(error, StoreError::changedFileError(path));
        return false;
    }
    // Taken from the temporary file before it gets its final name, so the stamp belongs to what
    // was written here and not to a file that another program puts at the path right afterwards.
    const std::optional<FileStamp> written = ok ? StoreFile::stampOf(temporary) : std::nullopt;
    const qint64 count = (knownFile().path == path ? knownFile().saveCount : 0) + 1;
    QString reason;
    if (ok && !StoreFile::replace(temporary, path, &reason))
        ok = failure.set(reason, StoreError::FileWriteUnknown);
    if (!ok) {
        StoreFile::removeTemporary(path);
        return fail();
    }
    // Reached only after the swap succeeded. Remembering earlier would tie the path to a file that
    // never arrived there.
    if (written)
        remember(path, *written, count);
    return true;
}

} // namespace wf

// A save run in a process of its own, so that tests can kill it at a chosen write or make its writes fail:
//   wf_store_child <binary|sqlite|xml> <save|saveas|upgrade> <path> <entries> <kill-at> <file-size-limit>
// "save" writes test::editBook's changes in place into the book test::bookRecords wrote at path; "saveas" writes
// the edited book whole; "upgrade" opens the older document at path through the upgrade road and saves it in
// place (helpers/UpgradeSave.cpp), counting also the making of its backup and the step before the store's
// rename. With kill-at N > 0 the process kills itself before the Nth write, sync, truncation or
// removal that SQLite makes; with a file-size limit > 0, writes past it fail (EFBIG). Prints "ops N" (the file
// operations SQLite made) and, when the save fails, "error <description>"; exits 0 when saved, 2 when not.
#include "helpers/StoreChild.h"
#include "platform/store/PersistentStore.h"
#include "support/StoreTestSupport.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace wf;

namespace {

long g_operations = 0;
long g_killAt = 0;

void tick() { wf::test::storeChildTick(); }

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_counting;

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }

int fileClose(sqlite3_file* f) {
    const int rc = real(f)->pMethods->xClose(real(f));
    std::free(real(f));
    return rc;
}
int fileRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); }
int fileWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    tick();
    return real(f)->pMethods->xWrite(real(f), p, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    tick();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
    tick();
    return real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); }
int fileUnlock(sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); }
int fileCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

// Version 1: no shared memory and no memory mapping, which a rollback journal does not need.
const sqlite3_io_methods g_methods = {1,
                                      fileClose,
                                      fileRead,
                                      fileWrite,
                                      fileTruncate,
                                      fileSync,
                                      fileSize,
                                      fileLock,
                                      fileUnlock,
                                      fileCheckReservedLock,
                                      fileControl,
                                      fileSectorSize,
                                      fileDeviceCharacteristics};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<CountingFile*>(file);
    f->base.pMethods = nullptr;
    f->real = static_cast<sqlite3_file*>(std::calloc(1, size_t(g_real->szOsFile)));
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        std::free(f->real);
        return rc;
    }
    f->base.pMethods = &g_methods;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    tick();
    return g_real->xDelete(g_real, name, syncDir);
}

void installCountingVfs() {
    g_real = sqlite3_vfs_find(nullptr);
    g_counting = *g_real;
    g_counting.iVersion = std::min(g_real->iVersion, 2);
    g_counting.szOsFile = int(sizeof(CountingFile));
    g_counting.zName = "counting";
    g_counting.pNext = nullptr;
    g_counting.xOpen = vfsOpen;
    g_counting.xDelete = vfsDelete;
    sqlite3_vfs_register(&g_counting, 1);
}

} // namespace

void wf::test::storeChildTick() {
    if (++g_operations == g_killAt)
        std::raise(SIGKILL);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s kind save|saveas|upgrade path entries kill-at file-size-limit\n", argv[0]);
        return 64;
    }
    const QString kindName = QString::fromLocal8Bit(argv[1]);
    const StoreKind kind = kindName == QLatin1String("binary")   ? StoreKind::Binary
                           : kindName == QLatin1String("sqlite") ? StoreKind::SQLite
                                                                 : StoreKind::XML;
    const bool inPlace = std::strcmp(argv[2], "save") == 0;
    const QString path = QString::fromLocal8Bit(argv[3]);
    const int entries = std::atoi(argv[4]);
    g_killAt = std::atol(argv[5]);
    const long long limit = std::atoll(argv[6]);

    if (std::strcmp(argv[2], "upgrade") == 0) {
        installCountingVfs();
        QString reason;
        const bool saved = test::upgradeSave(kind, path, &reason);
        std::printf("ops %ld\n", g_operations);
        if (!saved)
            std::printf("error %s\n", reason.toUtf8().constData());
        std::fflush(stdout);
        return saved ? 0 : 2;
    }

    auto model = test::testModel();
    auto store = PersistentStore::create(kind, model);
    const test::BookEdit edit = test::editBook(*model, entries);
    installCountingVfs();
    if (limit > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &bound);
    }
    Error error;
    const bool saved = inPlace ? store->save(path, {}, {edit.inserted, edit.updated, edit.deleted}, edit.after, &error)
                               : store->saveTo(path, {}, edit.after, &error);
    std::printf("ops %ld\n", g_operations);
    if (!saved)
        std::printf("error %s\n", error.localizedDescription().toUtf8().constData());
    std::fflush(stdout);
    return saved ? 0 : 2;
}

#pragma once

#include "document/AccountingDocument.h"
#include "document/DocumentInteraction.h"
#include "platform/core/RemoteBackupService.h"
#include "platform/core/SecretStore.h"
#include "platform/store/ObjectContext.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace wf::test {

// A keyring in memory; it answers as the desktop's does.
class FakeSecretStore : public SecretStore {
public:
    QHash<QString, QByteArray> items; // by "service/account"
    bool isAvailable() const override { return true; }
    // A test that seeds or reads the items directly must build its key the same way: service
    // "backup" and account "me" give "backup/me".
    static QString keyOf(const QString& service, const QString& account) { return service + u'/' + account; }
    int findPassword(const QString& service, const QString& account, QByteArray* data) override {
        auto it = items.constFind(keyOf(service, account));
        // On a miss the caller's buffer is left as it was, so only the status tells a missing item
        // from an empty one.
        if (it == items.constEnd())
            return ItemNotFound;
        *data = *it;
        return Success;
    }
    int addPassword(const QString& service, const QString& account, const QByteArray& data) override {
        // Inserting replaces a value already under the key, so a second add also succeeds and the
        // later data wins.
        items.insert(keyOf(service, account), data);
        return Success;
    }
    int modifyPassword(const QString& service, const QString& account, const QByteArray& data) override {
        // Checked first because the insert below would otherwise create the item.
        if (!items.contains(keyOf(service, account)))
            return ItemNotFound;
        items.insert(keyOf(service, account), data);
        return Success;
    }
    int deletePassword(const QString& service, const QString& account) override {
        // The removal reports whether the key was there, so deleting the same item twice gives
        // Success, then ItemNotFound.
        return items.remove(keyOf(service, account)) ? Success : ItemNotFound;
    }
};

// Installs a store for the lifetime of a test and puts the previous one back.
template <class Service, class Fake> class Installed {
public:
    Installed() {
        auto fake = std::make_unique<Fake>();
        // Taken before the move: ownership passes to the service, but the object stays at the same
        // address, so the pointer holds while the fake is installed.
        m_fake = fake.get();
        m_previous = Service::install(std::move(fake));
    }
    // Nested installations must end in reverse order, or an earlier store is put back too soon.
    ~Installed() { Service::install(std::move(m_previous)); }
    Fake& operator*() { return *m_fake; }
    Fake* operator->() { return m_fake; }

private:
    Fake* m_fake;
    std::unique_ptr<Service> m_previous;
};

// Records what the document asked and answers as scripted.
class ScriptedInteraction : public DocumentInteraction {
public:
    // Holds requests in the order they came; errors, percentages and calendar events are kept
    // apart, so their place among these is not recorded.
    QStringList calls;
    bool optionKeyDown = false;
    bool resetAnswer = false;
    // Fills the context for the upgrade road; null answers "aborted".
    std::function<bool(const QString&, StoreKind, ObjectContext&)> upgrade;
    QList<Error> errors;
    QList<double> percentages;
    int listed = 0;

    void hideSplashWindow() override { calls << QStringLiteral("hideSplash"); }
    void showSetupAssistant(AccountingDocument&) override { calls << QStringLiteral("setup"); }
    void showPasswordVerification(AccountingDocument&) override { calls << QStringLiteral("password"); }
    void showMainWindow(AccountingDocument&) override { calls << QStringLiteral("main"); }
    bool isOptionKeyDown() override { return optionKeyDown; }
    bool confirmResetSettings(AccountingDocument&) override {
        calls << QStringLiteral("offerReset");
        return resetAnswer;
    }
    int runAlert(const Alert& alert) override {
        calls << QStringLiteral("alert:") + alert.title;
        // Whatever the alert offers, the first button is the answer; only the title is logged.
        return Alert::FirstButton;
    }
    bool runUpgradeAssistant(const QString& path, StoreKind kind, ObjectContext& context) override {
        calls << QStringLiteral("upgrade");
        // The hook is tested first because calling an empty std::function throws.
        return upgrade && upgrade(path, kind, context);
    }
    void showTip(const QString&, const QString&, const QString& identifier) override {
        calls << QStringLiteral("tip:") + identifier;
    }
    void presentError(const Error& error) override { errors << error; }
    QList<Error> errorFinder;
    void showErrorFinder(AccountingDocument&, const Error& error) override { errorFinder << error; }
    void listCalendarEvent(ManagedObject*) override { ++listed; }
    void showScheduledTransactionsMessages() override { calls << QStringLiteral("messages"); }
    void showBackupNeedsSavedDocument() override { calls << QStringLiteral("needsSave"); }
    // The callback is dropped uncalled, so whatever would follow the signup does not run.
    void showRemoteBackupSignup(std::function<void(bool)>) override { calls << QStringLiteral("signup"); }
    void showRemoteBackupProgress(double percentage, const QString&, double) override { percentages << percentage; }
    void remoteBackupDidEnd() override { calls << QStringLiteral("backupEnded"); }
};

// Writes the document's objects with exactly the given metadata, as an older release would have.
inline bool writeWithMetadata(AccountingDocument& document, const QString& path, StoreKind kind,
                              const StoreMetadata& metadata) {
    ObjectContext& context = *document.managedObjectContext();
    // Set on the document's own context, not on a copy, and not put back after the save.
    context.setMetadata(metadata);
    Error error;
    return context.saveTo(path, kind, &error);
}

// An upgrade assistant that copies the older store's objects as they are.
inline bool copyingUpgrade(const QString& path, StoreKind, ObjectContext& context) {
    Error error;
    // Only the result goes back to the caller; the error's details are dropped.
    return context.open(path, &error);
}

} // namespace wf::test

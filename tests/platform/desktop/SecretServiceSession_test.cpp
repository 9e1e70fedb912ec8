// The keyring against a real Secret Service: a private session bus with its own keyring daemon and a scratch
// login keyring in a temporary home. Skipped, saying why, where the daemons are not installed or do not start.
#include "platform/desktop/SecretServiceStore.h"
#include "support/PrivateKeyring.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace wf;

namespace {

class SecretServiceSession : public ::testing::Test {
protected:
    test::PrivateKeyring keyring;

    void SetUp() override {
        if (const std::optional<std::string> why = keyring.start())
            GTEST_SKIP() << *why;
    }
};

TEST_F(SecretServiceSession, AddFindModifyDeleteKeepEachDocumentsItemApart) {
    SecretServiceStore store;
    const QString service = QStringLiteral("Wrenfold");
    QByteArray data;
    EXPECT_EQ(store.findPassword(service, "first", &data), SecretStore::ItemNotFound);
    EXPECT_EQ(store.modifyPassword(service, "first", "x"), SecretStore::ItemNotFound) << "nothing to modify";
    EXPECT_EQ(store.deletePassword(service, "first"), SecretStore::ItemNotFound);

    ASSERT_EQ(store.addPassword(service, "first", "caf\xc3\xa9 one"), SecretStore::Success);
    ASSERT_EQ(store.addPassword(service, "second", "two"), SecretStore::Success);
    ASSERT_EQ(store.findPassword(service, "first", &data), SecretStore::Success);
    EXPECT_EQ(data, "caf\xc3\xa9 one");

    ASSERT_EQ(store.modifyPassword(service, "first", "changed"), SecretStore::Success);
    ASSERT_EQ(store.findPassword(service, "first", &data), SecretStore::Success);
    EXPECT_EQ(data, "changed");
    ASSERT_EQ(store.findPassword(service, "second", &data), SecretStore::Success);
    EXPECT_EQ(data, "two") << "one document's item never changes another's";
    EXPECT_EQ(store.findPassword(QStringLiteral("Other"), "first", &data), SecretStore::ItemNotFound);

    ASSERT_EQ(store.deletePassword(service, "first"), SecretStore::Success);
    EXPECT_EQ(store.findPassword(service, "first", &data), SecretStore::ItemNotFound);
    EXPECT_EQ(store.findPassword(service, "second", &data), SecretStore::Success);
}

} // namespace

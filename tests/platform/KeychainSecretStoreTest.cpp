/*
 * Saves a token with no session bus to reach, expects both the save and the read to fail, then
 * searches the test's home folder for the token's bytes.
 */
#include "platform/KeychainSecretStore.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

QCoro::Task<> saveAndRead(platform::KeychainSecretStore& store, Status& saved, std::optional<QByteArray>& read)
{
    saved = co_await store.save("SkelbruneTest", "refresh", "top-secret-token");
    read = co_await store.read("SkelbruneTest", "refresh");
}

} // namespace

// Without a Secret Service the token is not kept anywhere else, least of all in a plain file.
TEST(KeychainSecretStore, withoutASecretServiceNothingIsStoredInTheClear)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    platform::KeychainSecretStore store;
    // Starts as a success, so the check below passes only if the save really reported a failure.
    Status saved = Done{};
    std::optional<QByteArray> read;
    QCoro::waitFor(saveAndRead(store, saved, read));
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(read.has_value());
    // Hidden entries are included because settings and data folders such as .config begin with a
    // dot.
    QDirIterator files(TestEnvironment::home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("top-secret-token")) << file.fileName().toStdString();
    }
}

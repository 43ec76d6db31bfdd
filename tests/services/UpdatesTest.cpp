/*
 * Tests the Updates wrapper first against a fake controller that counts checks, then against a
 * FeedUpdateController that reads a signed feed from a local HTTP server. Updates asks a factory
 * for its controller and gives it a delegate; the controller reports back through that delegate,
 * which moves pending() and calls onChange. The LocalFeed fixture ties the server, a test key and
 * the recorded windows together, so a test first calls serve(), then builds a wrapper and waits on
 * the event loop for the outcome. The last part builds update windows directly and checks their
 * texts and the report of their closing.
 */
#include "services/Updates.h"

#include "platform/UpdateFramework.h"
#include "settings/UpdateWindow.h"
#include "support/AwaitTask.h"
#include "support/Gallery.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QTest>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>

using Outcome = platform::UpdateCheck::Outcome;

namespace {

// Starts no real check, so a test can tell from the count alone how often the wrapper passed a
// request on.
class FakeController final : public platform::UpdateController {
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

// Keeps what the factory saw: how often it ran, the last controller and the delegate to call back.
// The factory's lambda captures this object, so a driver must outlive the Updates built from it;
// tests declare it first.
struct FakeDriver {
    int made = 0;
    QPointer<FakeController> controller;
    platform::UpdateUserDriverDelegate* delegate = nullptr;

    Updates::MakeController factory()
    {
        return [this](platform::UpdateUserDriverDelegate& d) {
            ++made;
            delegate = &d;
            // The QPointer watches the controller without owning it and turns null once the
            // controller is deleted.
            controller = new FakeController;
            return controller.data();
        };
    }
};

} // namespace

TEST(Updates, WithoutASigningKeyThereIsNoControllerAndNothingPending)
{
    FakeDriver driver;
    // The first argument tells whether updates can be used at all. When it returns false, neither
    // start() nor a check by the user may reach the factory.
    Updates updates([] { return false; }, driver.factory());
    int changes = 0;
    updates.onChange = [&] { ++changes; };
    updates.start();
    updates.checkForUpdates();
    EXPECT_EQ(driver.made, 0);
    EXPECT_FALSE(updates.hasController());
    EXPECT_FALSE(updates.pending());
    EXPECT_EQ(changes, 0);
}

TEST(Updates, OneControllerAndPendingFollowsTheFramework)
{
    FakeDriver driver;
    Updates updates([] { return true; }, driver.factory());
    int changes = 0;
    std::optional<QString> seen;
    // Reads pending() inside the callback, so the test can see whether the new value is already
    // set when onChange runs.
    updates.onChange = [&] {
        ++changes;
        seen = updates.pending();
    };
    updates.start();
    // A second start and the check that follows must reuse the first controller, and starting
    // alone must not ask it for a check: made and checks both end at 1.
    updates.start();
    updates.checkForUpdates();
    EXPECT_EQ(driver.made, 1);
    ASSERT_TRUE(driver.controller);
    EXPECT_EQ(driver.controller->checks, 1);

    // From here the test plays the framework and calls the delegate in place of a real controller.
    platform::UpdateUserDriverDelegate& delegate = *driver.delegate;
    EXPECT_TRUE(delegate.supportsGentleScheduledUpdateReminders());
    EXPECT_FALSE(delegate.shouldHandleShowingScheduledUpdate({QStringLiteral("1.2"), {}}, true));
    delegate.willFinishUpdateSession();
    EXPECT_EQ(changes, 0) << "nothing pending: nothing to end";

    // With false as first argument the version becomes pending; with true, as for 1.3 below, the
    // framework shows the update itself and the pending 1.2 stays.
    delegate.willHandleShowingUpdate(false, {QStringLiteral("1.2"), {}});
    EXPECT_EQ(updates.pending(), QStringLiteral("1.2"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen, QStringLiteral("1.2")) << "onChange comes after the change";
    delegate.willHandleShowingUpdate(false, {QStringLiteral("1.2"), {}});
    EXPECT_EQ(changes, 1) << "the same version again calls nothing";
    delegate.willHandleShowingUpdate(true, {QStringLiteral("1.3"), {}});
    EXPECT_EQ(updates.pending(), QStringLiteral("1.2")) << "an update the framework shows itself";
    // The end of the session clears the pending version, which is the second change after the one
    // that set 1.2.
    delegate.willFinishUpdateSession();
    EXPECT_FALSE(updates.pending());
    EXPECT_EQ(changes, 2);
}

namespace {

// Lets a unique_ptr own an OpenSSL key, which has to be released with EVP_PKEY_free and not with
// delete.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A fixed Ed25519 test key: signs feeds and gives its public half in the configured form.
class TestKey {
public:
    TestKey()
    {
        // An Ed25519 private key is a 32-byte seed from which the public half is derived, so a
        // constant seed gives the same pair on each run.
        const QByteArray seed(32, '\x2a');
        m_key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(seed.constData()), 32));
    }

    [[nodiscard]] QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // The size goes in as the room in the buffer and comes back as the bytes written; 32 is
        // the full length of an Ed25519 public key.
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw.toBase64();
    }

    [[nodiscard]] QByteArray sign(const QByteArray& data) const
    {
        // An Ed25519 signature has 64 bytes, which become 88 characters of Base64.
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so OpenSSL wants a null digest here and the whole message
        // in one EVP_DigestSign call, not in pieces.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
        EVP_MD_CTX_free(context);
        // The trailing newline makes the signature look like a text file, so the reader has to
        // accept it.
        return signature.toBase64() + '\n';
    }

private:
    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
};

// Writes one item per version in the order given, so a test decides where the newest stands.
// Versions go into the XML unescaped and must hold no markup characters.
QByteArray feed(const QStringList& versions)
{
    QByteArray items;
    for (const QString& version : versions) {
        items += "<item><title>Version " + version.toUtf8() + "</title>"
                 "<appcast:releaseNotesLink>https://skelbrune.example/notes/" + version.toUtf8()
                 + "</appcast:releaseNotesLink>"
                 "<enclosure url=\"https://skelbrune.example/skelbrune-" + version.toUtf8() + ".tar.gz\" "
                 "appcast:shortVersionString=\"" + version.toUtf8() + "\" length=\"1\" type=\"application/octet-stream\"/>"
                 "</item>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:appcast=\"https://skelbrune.example/appcast\"><channel><title>Skelbrune</title>"
           + items + "</channel></rss>\n";
}

// The wrapper's callbacks capture the fixture. Tests hold the wrapper in a local variable, which
// goes away before the fixture's members do.
class LocalFeed : public testing::Test {
protected:
    // Serves `body` as the feed and, unless told otherwise, its signature.
    void serve(const QByteArray& body, std::optional<QByteArray> signature)
    {
        // The handler holds copies of the body and signature, since requests arrive after serve()
        // has returned. Another call to serve() puts a new handler in place.
        server.setHandler([body, signature](const LocalHttpServer::Request& request) {
            if (request.target == "/appcast.xml") {
                return LocalHttpServer::Response{200, body, "application/rss+xml"};
            }
            // Without a signature the request falls through to the 404 below, which is how a feed
            // with no signature file looks to the client.
            if (request.target == "/appcast.xml.sig" && signature) {
                return LocalHttpServer::Response{200, *signature, "text/plain"};
            }
            return LocalHttpServer::Response{404, {}, "text/plain"};
        });
    }

    platform::UpdateFeed config() const
    {
        // The running version is 0.1, so an item 0.3 is newer and a feed holding just 0.1 is up to
        // date.
        return {QUrl(server.url().toString() + "/appcast.xml"), key.publicKey(), QStringLiteral("0.1")};
    }

    // A wrapper whose controller reads the local feed; the windows it would show are recorded.
    std::unique_ptr<Updates> wrapper()
    {
        return std::make_unique<Updates>([] { return true; }, [this](platform::UpdateUserDriverDelegate& delegate) {
            auto* controller = new platform::FeedUpdateController(
                config(), delegate,
                [this](const platform::UpdateCheck& check, const QString&, std::function<void()> closed) {
                    windows.append(check);
                    // The window's closing is kept, not run, so the session stays open until the
                    // test calls close().
                    close = std::move(closed);
                });
            return controller;
        });
    }

    ManualClock clock;
    LocalHttpServer server;
    TestKey key;
    QList<platform::UpdateCheck> windows;
    std::function<void()> close;
};

} // namespace

TEST_F(LocalFeed, ANewerSignedVersionBecomesPendingWithoutAWindow)
{
    // The newest version stands in the middle, so taking the first or the last item would give the
    // wrong answer.
    const QByteArray body = feed({QStringLiteral("0.1"), QStringLiteral("0.3"), QStringLiteral("0.2")});
    serve(body, key.sign(body));
    const auto updates = wrapper();
    int changes = 0;
    updates->onChange = [&] { ++changes; };
    updates->start();
    // Feed and signature come over a real local connection, so the event loop has to run; 30 s is
    // just the upper bound of the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 30000));
    EXPECT_EQ(updates->pending(), QStringLiteral("0.3")) << "the newest item, wherever it stands";
    EXPECT_TRUE(windows.isEmpty());
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET") << "only the feed and its signature are fetched";
    }

    // A check the user asks for shows the framework's window; closing it ends the pending update.
    updates->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.isEmpty(); }, 30000));
    EXPECT_EQ(windows[0].outcome, Outcome::updateFound);
    EXPECT_EQ(windows[0].item.releaseNotes, QUrl(QStringLiteral("https://skelbrune.example/notes/0.3")));
    // Stands for the user closing the window. It ends the session, so onChange has run twice in
    // all: once for 0.3 becoming pending and once for its end.
    close();
    EXPECT_FALSE(updates->pending());
    EXPECT_EQ(changes, 2);
}

TEST_F(LocalFeed, AFeedThatFailsItsSignatureGivesOneSentenceAndNothingPending)
{
    const QByteArray body = feed({QStringLiteral("0.5")});
    QByteArray changed = body;
    // Changes the first "0.5", the one in the title, to "1.5". The feed keeps its length and stays
    // well-formed XML, so the signature is the one thing left to reject it.
    changed[changed.indexOf("0.5")] = '1';
    const struct {
        const char* name;
        QByteArray served;
        std::optional<QByteArray> signature;
    } cases[] = {
        {"one changed byte", changed, key.sign(body)},
        {"no signature", body, std::nullopt},
        {"a signature that is not one", body, QByteArray("not base64 at all!")},
    };
    for (const auto& c : cases) {
        serve(c.served, c.signature);
        // Serves as a delegate for the controller alone: it is not started and has no factory.
        Updates delegate([] { return false; }, {});
        platform::FeedUpdateController controller(config(), delegate, {});
        // Awaits the check itself, so its outcome can be read without a window callback.
        const auto check = AwaitTask::result(controller.check());
        ASSERT_TRUE(check) << c.name;
        EXPECT_EQ(check->outcome, Outcome::failed) << c.name;
        EXPECT_EQ(check->failure, QStringLiteral("The update feed's signature didn't match, so it wasn't used."))
            << c.name;
    }
    // Nothing of an unsigned feed reaches the wrapper.
    serve(changed, key.sign(body));
    const auto updates = wrapper();
    updates->start();
    updates->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.isEmpty(); }, 30000));
    EXPECT_EQ(windows.size(), 1) << "the user's check answers for the scheduled one";
    EXPECT_EQ(windows[0].outcome, Outcome::failed);
    // The failure is shown to the user who asked, but the version in the feed must not become
    // pending.
    EXPECT_FALSE(updates->pending());
}

TEST_F(LocalFeed, UpToDateAndUnreachable)
{
    const QByteArray body = feed({QStringLiteral("0.1")});
    serve(body, key.sign(body));
    const auto updates = wrapper();
    // No start() comes first: a check by the user has to create the controller by itself.
    updates->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.isEmpty(); }, 30000));
    EXPECT_EQ(windows.last().outcome, Outcome::upToDate);

    server.setStatus(500);
    updates->checkForUpdates();
    // The windows list keeps the first result, so the wait is for a second entry. The first window
    // was not closed, and the new check still has to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.size() == 2; }, 30000));
    EXPECT_EQ(windows.last().failure, QStringLiteral("Skelbrune couldn't reach the update feed."));
    EXPECT_FALSE(updates->pending());
}

namespace {

// Checks that a window can be drawn, and saves the picture as name.png when the gallery directory
// is set. Without that variable nothing is written and the checks still run.
void toGallery(UpdateWindow& window, const char* name)
{
    // Fits the window to its contents before the layout check and the grab, as it may not have
    // been shown yet.
    window.adjustSize();
    Gallery::settleAndCheck(window, QLatin1String(name));
    const QImage image = window.grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString gallery = qEnvironmentVariable("SKELBRUNE_GALLERY_DIR");
    if (!gallery.isEmpty()) {
        QDir().mkpath(gallery);
        image.save(gallery + '/' + QLatin1String(name) + ".png");
    }
}

} // namespace

TEST(Gallery, UpdateWindowShowsEachOutcomeAndClosingEndsTheSession)
{
    int closed = 0;
    {
        // The version ends in U+202E, which turns the text after it right to left. The headline is
        // expected without it, so a feed can't reorder the sentence.
        UpdateWindow found({Outcome::updateFound, {QStringLiteral("0.3\u202e"), QUrl("https://example.org/n")}, {}},
                           QStringLiteral("0.1"), [&] { ++closed; });
        EXPECT_EQ(found.headline(), QStringLiteral("Skelbrune 0.3 is available."));
        EXPECT_TRUE(found.detail().contains(QStringLiteral("package manager")));
        toGallery(found, "update-window-new-version");
        found.show();
        found.close();
        // A second close, and then the destruction at the end of the block, must not report again;
        // the count is checked after both.
        found.close();
        EXPECT_EQ(closed, 1);
    }
    EXPECT_EQ(closed, 1) << "closing is reported once";

    UpdateWindow upToDate({Outcome::upToDate, {QStringLiteral("0.1"), {}}, {}}, QStringLiteral("0.1"), [&] { ++closed; });
    EXPECT_EQ(upToDate.headline(), QStringLiteral("Skelbrune 0.1 is up to date."));
    toGallery(upToDate, "update-window-up-to-date");

    // Has no version and no close callback: a failed check brings just its sentence, which becomes
    // the detail text.
    UpdateWindow failed({Outcome::failed, {}, QStringLiteral("The update feed's signature didn't match, so it wasn't used.")},
                        QStringLiteral("0.1"), {});
    EXPECT_EQ(failed.detail(), QStringLiteral("The update feed's signature didn't match, so it wasn't used."));
    toGallery(failed, "update-window-failure");
}

#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kScheme = QStringLiteral("skelbrune-test");

// Takes the addresses of a scheme of its own. A broken one names a method it lacks, so the desktop
// services report the address as not opened, as when no browser is installed.
class Handler final : public QObject {
    Q_OBJECT
public:
    explicit Handler(bool working, QString scheme = kScheme) : m_scheme(std::move(scheme))
    {
        QDesktopServices::setUrlHandler(m_scheme, this, working ? "open" : "missing");
    }
    ~Handler() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

// The warnings logged while it lives.
class Warnings final {
public:
    Warnings() : m_previous(qInstallMessageHandler(&Warnings::take)) { lines().clear(); }
    ~Warnings() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList taken;
        return taken;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg) {
            lines().append(message);
        }
    }
    QtMessageHandler m_previous;
};

} // namespace

TEST(UrlOpener, SaysWhetherTheAddressOpenedAndLogsOnlyTheSiteOfOneThatDidNot)
{
    const QUrl url(kScheme + QStringLiteral("://user:secret@example.org/callback?code=12345#state"));
    {
        Handler browser(true);
        Warnings warnings;
        EXPECT_TRUE(platform::openUrl(url));
        EXPECT_TRUE(platform::defaultUrlOpener()(url));
        EXPECT_EQ(browser.opened, (QList<QUrl>{url, url}));
        EXPECT_TRUE(Warnings::lines().isEmpty()) << Warnings::lines().join('\n').toStdString();
    }
    Handler broken(false);
    Warnings warnings;
    EXPECT_FALSE(platform::openUrl(url));
    EXPECT_FALSE(platform::defaultUrlOpener()(url));
    const QStringList said = Warnings::lines().filter(platform::openUrlFailure());
    ASSERT_EQ(said.size(), 2) << Warnings::lines().join('\n').toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("example.org"))) << said.first().toStdString();
    for (const QString& secret : {QStringLiteral("secret"), QStringLiteral("12345"), QStringLiteral("callback"),
                                  QStringLiteral("state")}) {
        EXPECT_FALSE(said.first().contains(secret)) << said.first().toStdString();
    }
}

// A mail link from a reply opens with its addresses, subject and body only: a mail program may act on the
// other fields, attaching a file of the user's or adding readers; any other address opens as it is.
TEST(UrlOpener, AMailLinkKeepsOnlyItsAddressesSubjectAndBody)
{
    const struct {
        const char* link;
        const char* opened;
    } cases[] = {
        {"mailto:me@example.org?subject=Hi%20there&attach=/home/u/.ssh/id_rsa&body=Line%0Atwo",
         "mailto:me@example.org?subject=Hi%20there&body=Line%0Atwo"},
        {"mailto:me@example.org,you@example.org?cc=boss@example.org&bcc=x@example.org&Attachment=%2Fetc%2Fshadow",
         "mailto:me@example.org,you@example.org"},
        {"MAILTO:me@example.org?Subject=first&subject=second&to=other@example.org#part", "mailto:me@example.org?subject=first"},
        {"https://example.org/page?attach=x#top", "https://example.org/page?attach=x#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QUrl link(QString::fromUtf8(c.link), QUrl::StrictMode);
        ASSERT_TRUE(link.isValid());
        Handler mail(true, link.scheme().toLower());
        EXPECT_TRUE(platform::openUrl(link));
        ASSERT_EQ(mail.opened.size(), 1);
        EXPECT_EQ(mail.opened.first().toString(QUrl::FullyEncoded).toStdString(), c.opened);
    }
}

#include "UrlOpenerTest.moc"

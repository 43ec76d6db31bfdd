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
    explicit Handler(bool working) { QDesktopServices::setUrlHandler(kScheme, this, working ? "open" : "missing"); }
    ~Handler() override { QDesktopServices::unsetUrlHandler(kScheme); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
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

#include "UrlOpenerTest.moc"

#include "support/Gallery.h"
#include "support/TestEnvironment.h"

#include "preferences/SkelbrunePreferences.h"
#include "ui/MascotDock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_home;
// The environment the program started with; each test's changes (PATH, fake scenarios, service
// addresses) end with the test.
QProcessEnvironment g_environment;

void restoreEnvironment()
{
    const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
    for (const QString& name : now.keys()) {
        if (!g_environment.contains(name)) {
            qunsetenv(name.toLocal8Bit().constData());
        }
    }
    for (const QString& name : g_environment.keys()) {
        if (now.value(name) != g_environment.value(name) || !now.contains(name)) {
            qputenv(name.toLocal8Bit().constData(), g_environment.value(name).toLocal8Bit());
        }
    }
}

// A child ended by a test's last moments is reaped by its runner once the event loop hears of its exit.
constexpr int childBound = 20'000;

// The session field of /proc/<pid>/stat (after the parenthesised command name, which may hold spaces).
QByteArray sessionOf(const QByteArray& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(3);  // state, ppid, pgrp, session
}

// Children of this process in its own session that are not reaped yet, running or not. Programs started
// to run on their own (a background server) have a session of their own and may outlive a test.
bool hasChildren()
{
    const QByteArray ownSession = sessionOf(QByteArray::number(QCoreApplication::applicationPid()));
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(thread));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty() && sessionOf(child.trimmed()) == ownSession) {
                return true;
            }
        }
    }
    return false;
}

void setEnv(const char* name, const QString& value) { qputenv(name, value.toUtf8()); }

// Qt's warnings about painting mean a view was not drawn as it should be (a painter that never began, a
// device painted twice at once), though the test goes on and its pictures may look whole. Each fails the
// test it happens in; Qt's own output is kept.
QtMessageHandler g_qtOutput = nullptr;
QMutex g_paintingLock;
QStringList g_paintingWarnings;  // this test's, from every thread
bool g_paintingFailed = false;   // the main thread failed the test on one already

bool aboutPainting(QtMsgType type, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg) {
        return false;
    }
    static const char* const sources[] = {"QPainter", "QPaintDevice", "QPaintEngine", "QWidgetEffectSource",
                                           "QGraphicsEffectSource", "QBackingStore", "QWidget::repaint"};
    return std::any_of(std::begin(sources), std::end(sources),
                       [&](const char* source) { return message.startsWith(QLatin1String(source)); });
}

void watchPainting(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (aboutPainting(type, message)) {
        QMutexLocker lock(&g_paintingLock);
        g_paintingWarnings << message;
        // Where it happens, once a test: the rest only repeat it (a bad paint warns on every frame).
        if (!g_paintingFailed && QCoreApplication::instance() && QThread::currentThread() == qApp->thread()) {
            g_paintingFailed = true;
            lock.unlock();
            ADD_FAILURE() << "Qt warned about painting: " << message.toStdString();
        }
    }
    g_qtOutput(type, context, message);
}

void forgetPaintingWarnings()
{
    QMutexLocker lock(&g_paintingLock);
    g_paintingWarnings.clear();
    g_paintingFailed = false;
}

// Painter warnings of other threads, or of the test's last moments, fail it at its end.
void failOnLatePaintingWarnings()
{
    QMutexLocker lock(&g_paintingLock);
    if (!g_paintingFailed && !g_paintingWarnings.isEmpty()) {
        ADD_FAILURE() << "Qt warned about painting: " << g_paintingWarnings.first().toStdString();
    }
    g_paintingWarnings.clear();
    g_paintingFailed = false;
}

// Gives every test a fresh home, so nothing touches the real user's files.
class IsolatedHome final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        m_settles = Gallery::settles();
        forgetPaintingWarnings();
        g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/skelbrune-test-XXXXXX");
        const QString home = g_home->path();
        setEnv("HOME", home);
        setEnv("XDG_CONFIG_HOME", home + "/.config");
        setEnv("XDG_DATA_HOME", home + "/.local/share");
        setEnv("XDG_STATE_HOME", home + "/.local/state");
        setEnv("XDG_CACHE_HOME", home + "/.cache");
        setEnv("CLAUDE_CONFIG_DIR", home + "/.claude");
        setEnv("CODEX_HOME", home + "/.codex");
        qunsetenv("SKELBRUNE_PERMISSION_SOCKET");
        setEnv("XDG_RUNTIME_DIR", home + "/run");
        for (const char* dir : {".config", ".local/share", ".local/state", ".cache", "run"}) {
            QDir(home).mkpath(dir);
        }
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SkelbrunePreferences::reset();
        // The icon's form is read from the preferences once per run; each test has its own.
        MascotDock::reset();
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        // A gallery case shows its window as it settles, with the checks that come with it.
        if (QLatin1String(test.test_suite_name()) == QLatin1String("Gallery") && Gallery::settles() == m_settles) {
            ADD_FAILURE() << "a gallery case that settles no window through the gallery's render";
        }
        // Work the test left queued (a cancelled task's resume, a deferred delete) runs now, so that
        // waiting coroutines end and nothing of this test reaches the next one.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        // Children on their way out are reaped by their runners, which then end, before the next test.
        if (hasChildren() && !QTest::qWaitFor([] { return !hasChildren(); }, childBound)) {
            ADD_FAILURE() << "a child process outlived its test";
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        failOnLatePaintingWarnings();
        SkelbrunePreferences::reset();
        g_home.reset();
        restoreEnvironment();
    }

    int m_settles = 0;
};

} // namespace

namespace TestEnvironment {

QString home() { return g_home ? g_home->path() : QDir::homePath(); }

QString path(const QString& relative) { return home() + "/" + relative; }

QString fakesDir() { return QStringLiteral(SKELBRUNE_FAKES_DIR); }

QString fake(const QString& name) { return fakesDir() + "/" + name; }

QProcessEnvironment onDisplay(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QString appPath() { return QStringLiteral(SKELBRUNE_APP_PATH); }

QString writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    file.write(contents);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace TestEnvironment

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reaches the user's desktop services; tests that need a bus start their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/skelbrune-test-bus");
    // Nor the forecast service: a closed local port refuses at once; tests of the sky serve their own.
    qputenv("SKELBRUNE_WEATHER_URL", "http://127.0.0.1:9");
    // Only the fonts setup installs, so no font a desktop adds changes a measure or a picture (unless the
    // run names a configuration of its own, to see the suite on the machine's fonts).
    if (const QByteArray fonts = SKELBRUNE_TEST_FONTS_CONF; !fonts.isEmpty() && !qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
        qputenv("FONTCONFIG_FILE", fonts);
    }
    testing::InitGoogleTest(&argc, argv);
    g_qtOutput = qInstallMessageHandler(watchPainting);
    QApplication app(argc, argv);
    g_environment = QProcessEnvironment::systemEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new IsolatedHome);
    return RUN_ALL_TESTS();
}

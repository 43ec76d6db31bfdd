// Stand-in for the desktop's terminal program (installed by tests as x-terminal-emulator). Given "-e" and a
// script, it runs the script with a Return on its input, like a user closing the window, and appends the
// command line and everything the script printed to SKELBRUNE_FAKE_TERMINAL_LOG.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QByteArray report = "args: " + arguments.join(QLatin1Char(' ')).toUtf8() + '\n';
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("-e")) {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(arguments.at(1), {});
        script.write("\n");
        script.closeWriteChannel();
        script.waitForFinished(-1);
        report += script.readAll();
        report += "\nexit: " + QByteArray::number(script.exitCode()) + '\n';
    }
    QFile log(qEnvironmentVariable("SKELBRUNE_FAKE_TERMINAL_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write(report);
    }
    return 0;
}

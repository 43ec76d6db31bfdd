// Stand-in for the desktop's terminal program (installed by tests as x-terminal-emulator). Given "-e" and a
// command, it splits the command at blanks as several of Debian's wrappers do, runs it with a Return on
// its input, like a user closing the window, and appends to SKELBRUNE_FAKE_TERMINAL_LOG the command line,
// the script's permission bits in octal ("mode: 700") and text as they were when the terminal started
// ("script:" up to "end of script"), everything the script printed and its exit status.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QByteArray report = "args: " + arguments.join(QLatin1Char(' ')).toUtf8() + '\n';
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("-e")) {
        const QStringList words = arguments.at(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QFile text(words.value(0));
        struct stat status {};
        if (::stat(QFile::encodeName(text.fileName()).constData(), &status) == 0) {
            report += "mode: " + QByteArray::number(status.st_mode & 07777, 8) + '\n';
        }
        if (text.open(QIODevice::ReadOnly)) {
            report += "script:\n" + text.readAll() + "end of script\n";
        }
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(words.value(0), words.mid(1));
        script.write("\n");
        script.closeWriteChannel();
        script.waitForFinished(-1);
        report += script.readAll();
        report += "\nexit: " + QByteArray::number(script.error() == QProcess::FailedToStart ? 127 : script.exitCode())
                  + '\n';
    }
    QFile log(qEnvironmentVariable("SKELBRUNE_FAKE_TERMINAL_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write(report);
    }
    return 0;
}

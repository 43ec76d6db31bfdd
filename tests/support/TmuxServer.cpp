#include "support/TmuxServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QString TmuxServer::run(const QStringList& arguments) const
{
    QProcess tmux;
    // The server, started by the first call, hands its environment to the programs in its panes, which are
    // the user's: a CI run's "CI" makes peers such as Claude Code draw their screens without styles, so a dim
    // placeholder reads as typed text.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CI"));
    tmux.setProcessEnvironment(environment);
    tmux.start(m_program, QStringList{"-S", socket, "-f", "/dev/null"} + arguments);
    tmux.waitForFinished(60'000);
    return QString::fromUtf8(tmux.readAllStandardOutput());
}

int childOf(int parent, const QString& program)
{
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok || QFile::symLinkTarget("/proc/" + entry + "/exe") != program) {
            continue;
        }
        QFile stat("/proc/" + entry + "/stat");
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toInt() == parent) {
                return pid;
            }
        }
    }
    return 0;
}

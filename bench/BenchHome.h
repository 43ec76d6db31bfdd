#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A home of the benchmark's own: the hub reads and writes preferences, drafts and agent folders, all of it
// in a temporary folder that goes with the run.
class BenchHome final {
public:
    BenchHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            qputenv(name, m_folder.filePath(QString::fromLatin1(name)).toUtf8());
        }
        qputenv("CLAUDE_CONFIG_DIR", m_folder.filePath(QStringLiteral("claude")).toUtf8());
        qputenv("CODEX_HOME", m_folder.filePath(QStringLiteral("codex")).toUtf8());
    }

private:
    QTemporaryDir m_folder;
};

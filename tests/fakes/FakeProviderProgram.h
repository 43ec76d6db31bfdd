#pragma once

// Shared by the fake provider programs (fake-codex, fake-claude): start log, hanging, answers.

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace FakeProviderProgram {

// Appends "<name> <arguments>" to SKELBRUNE_FAKE_LOG when it is set.
inline void logStart(const char* name, int argc, char** argv)
{
    QFile log(qEnvironmentVariable("SKELBRUNE_FAKE_LOG"));
    if (log.fileName().isEmpty() || !log.open(QIODevice::Append)) {
        return;
    }
    QByteArray line = name;
    for (int i = 1; i < argc; ++i) {
        line += ' ' + QByteArray(argv[i]);
    }
    log.write(line + '\n');
}

[[noreturn]] inline void hang(bool ignoreTerm)
{
    if (ignoreTerm) {
        std::signal(SIGTERM, SIG_IGN);
    }
    for (;;) {
        ::pause();
    }
}

inline int say(const char* text, int status)
{
    std::printf("%s\n", text);
    return status;
}

// Any command line other than the status check prints itself and exits 0.
inline int echo(const char* name, int argc, char** argv)
{
    std::printf("%s", name);
    for (int i = 1; i < argc; ++i) {
        std::printf(" %s", argv[i]);
    }
    return say("", 0);
}

// True for "<program> <first> <second>" exactly.
inline bool isCommand(int argc, char** argv, const char* first, const char* second)
{
    return argc == 3 && QByteArray(argv[1]) == first && QByteArray(argv[2]) == second;
}

} // namespace FakeProviderProgram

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

// Waits for a signal. Once its SIGTERM handling is in place it appends "<name>" to the gate file
// SKELBRUNE_FAKE_HANG_GATE when set, so a test knows a termination request now meets the scenario's answer.
[[noreturn]] inline void hang(const char* name, bool ignoreTerm)
{
    if (ignoreTerm) {
        std::signal(SIGTERM, SIG_IGN);
    }
    QFile gate(qEnvironmentVariable("SKELBRUNE_FAKE_HANG_GATE"));
    if (!gate.fileName().isEmpty() && gate.open(QIODevice::Append)) {
        gate.write(QByteArray(name) + '\n');
        gate.close();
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

#pragma once

#include <QByteArray>
#include <QProcess>

// The built executable in hook mode (`skelbrune --permission-hook`) fed `input` on stdin, as Claude Code
// runs it. Killed at the end when still running.
class PermissionHookRun {
public:
    explicit PermissionHookRun(const QByteArray& input);
    ~PermissionHookRun();
    PermissionHookRun(const PermissionHookRun&) = delete;
    PermissionHookRun& operator=(const PermissionHookRun&) = delete;

    // What the hook printed, once it ended with status 0; a failure otherwise.
    QByteArray output();
    // What the hook wrote to stderr so far.
    QByteArray errors();

private:
    QProcess m_process;
};

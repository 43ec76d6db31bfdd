#include "platform/Spawn.h"

#include <QFile>

#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

namespace platform {

namespace {

// Owns the argument and environment strings for the length of one spawn call.
class CStringList {
public:
    explicit CStringList(const QList<QByteArray>& items) : m_items(items)
    {
        m_pointers.reserve(static_cast<std::size_t>(m_items.size()) + 1);
        // The exec functions take non-const pointers but never write through them; data() would copy
        // every shared string (the whole environment) on each start.
        for (const QByteArray& item : std::as_const(m_items)) {
            m_pointers.push_back(const_cast<char*>(item.constData()));
        }
        m_pointers.push_back(nullptr);
    }
    [[nodiscard]] char* const* data() { return m_pointers.data(); }

private:
    QList<QByteArray> m_items;
    std::vector<char*> m_pointers;
};

// The environment as "NAME=value" byte strings. Starts mostly share one environment (the same shared copy),
// so the last one is kept instead of being encoded again for every start.
const QList<QByteArray>& encodedEnvironment(const QProcessEnvironment& environment)
{
    thread_local std::optional<QProcessEnvironment> last;
    thread_local QList<QByteArray> encoded;
    if (!last || !(*last == environment)) {
        encoded.clear();
        for (const QString& variable : environment.toStringList()) {
            encoded.append(variable.toUtf8());
        }
        last = environment;
    }
    return encoded;
}

void addStream(posix_spawn_file_actions_t& actions, const ChildStream& stream, int target)
{
    switch (stream.kind()) {
    case ChildStream::Kind::nullDevice:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        break;
    case ChildStream::Kind::inherited:
        break;
    case ChildStream::Kind::descriptor:
        posix_spawn_file_actions_adddup2(&actions, stream.fd(), target);
        break;
    }
}

// Every signal at its default action and none blocked, plus the group or session asked for.
void setAttributes(posix_spawnattr_t& attributes, ChildGroup group)
{
    const short groupFlag = group == ChildGroup::ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attributes, static_cast<short>(groupFlag | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    if (group == ChildGroup::ownGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
    }
}

} // namespace

Spawned spawn(const SpawnRequest& request)
{
    const QByteArray program = QFile::encodeName(request.program);
    QList<QByteArray> arguments{program};
    for (const QString& argument : request.arguments) {
        arguments.append(argument.toUtf8());
    }
    CStringList argv(arguments);
    CStringList envp(encodedEnvironment(request.environment));
    const QByteArray folder = QFile::encodeName(request.workingFolder);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    addStream(actions, request.input, STDIN_FILENO);
    addStream(actions, request.output, STDOUT_FILENO);
    addStream(actions, request.errors, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!folder.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    setAttributes(attributes, request.group);

    Spawned spawned;
    spawned.error = posix_spawn(&spawned.pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned.error != 0) {
        spawned.pid = -1;
    }
    return spawned;
}

QString spawnFailure(const QString& program, int error)
{
    return QStringLiteral("The program “%1” could not be started: %2.").arg(program, qt_error_string(error));
}

} // namespace platform

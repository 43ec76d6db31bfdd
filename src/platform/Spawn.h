#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

#include <sys/types.h>

namespace platform {

// Where one of a child's standard descriptors comes from.
class ChildStream {
public:
    enum class Kind {
        nullDevice,  // the null device
        inherited,   // this process's own
        descriptor,  // a descriptor of ours, duplicated onto it
    };

    [[nodiscard]] static ChildStream nullDevice() { return ChildStream(Kind::nullDevice, -1); }
    [[nodiscard]] static ChildStream inherited() { return ChildStream(Kind::inherited, -1); }
    [[nodiscard]] static ChildStream descriptor(int fd) { return ChildStream(Kind::descriptor, fd); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    ChildStream(Kind kind, int fd) : m_kind(kind), m_fd(fd) {}

    Kind m_kind;
    int m_fd;
};

enum class ChildGroup {
    ownGroup,    // a process group of its own, led by the child, so its descendants can be signalled with it
    ownSession,  // a session of its own: signals to the app's terminal or process group do not reach it
};

// What to start: the program file itself (no shell, no PATH lookup; a relative path is taken from the
// working folder).
struct SpawnRequest {
    SpawnRequest(QString program, QStringList arguments, QProcessEnvironment environment)
        : program(std::move(program)), arguments(std::move(arguments)), environment(std::move(environment))
    {
    }

    QString program;
    QStringList arguments;
    QProcessEnvironment environment;  // the child's whole environment
    QString workingFolder;            // empty: this process's
    ChildStream input = ChildStream::nullDevice();
    ChildStream output = ChildStream::nullDevice();
    ChildStream errors = ChildStream::nullDevice();
    ChildGroup group = ChildGroup::ownGroup;
};

struct Spawned {
    pid_t pid = -1;  // the child; -1 when it was not started
    int error = 0;   // errno of a failed start
};

// The one way a child process is started. It begins with every signal at its default action and none
// blocked, whatever the app ignores or blocks itself; no descriptor of ours but its three standard ones
// reaches it. The caller owns the child from then on: it must reap it.
[[nodiscard]] Spawned spawn(const SpawnRequest& request);

// A failed start as one sentence.
[[nodiscard]] QString spawnFailure(const QString& program, int error);

// The most bytes one argument of a program may hold: Linux refuses to start a program given a longer
// one (MAX_ARG_STRLEN, 131072, counts the argument's ending NUL).
inline constexpr qsizetype longestArgument = 131071;

} // namespace platform

#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// An SSH machine saved in Herdr, and every command line that reaches it. Reading Herdr's list and its
// metadata cache's bytes and building the ssh, scp and PowerShell command lines are pure: what this
// computer holds about the machine is read by the engine (MachineAccess) and handed in as an Access.
// Callable from any thread.
struct HerdrMachine {
    QString id;       // Herdr's identifier: after "--machine", and the name of the metadata cache file
    QString label;    // shown to the user
    QString target;   // "[user@]host" or "ssh://[user@]host[:port]"
    QString session;  // the Herdr session on the machine
    bool enabled = false;

    bool operator==(const HerdrMachine&) const = default;

    // What Herdr's client cached about the machine: "windows", "linux" or "macos", and the absolute path
    // of the herdr program there.
    struct Metadata {
        QString os;
        QString executable;
        bool operator==(const Metadata&) const = default;
    };

    // What this computer holds about reaching the machine, read afresh before a command line is built:
    // Herdr's client's metadata cache, when usable, and the ControlPath of a connection Herdr shares
    // ("<sharing folder>/<socket name>-%C"), when the sharing folder is safe to use.
    struct Access {
        std::optional<Metadata> metadata;
        std::optional<QString> controlPath;
        bool operator==(const Access&) const = default;
    };

    // The machines of a "machine list --json" reply, in reply order. A reply that is not an array of
    // complete records fails with a reading sentence; a repeated id, an id, target or session that could
    // act as an option or hold control characters, or an empty label fails the whole reply with
    // "Invalid saved SSH machine identity.".
    [[nodiscard]] static Result<QList<HerdrMachine>> parse(const QByteArray& reply);

    // The metadata of one cache file's bytes, when it is usable and names this machine's target and session.
    [[nodiscard]] std::optional<Metadata> metadata(const QByteArray& bytes) const;

    // "-o" options for ssh and scp: the four fixed ones, then, only with a control path,
    // "ControlMaster=no" and that path.
    [[nodiscard]] static QStringList sshOptions(const Access& access);

    // The arguments of ssh that run herdr with `arguments` on the machine: through "/bin/sh -c" with every
    // argument quoted, or through PowerShell for a machine cached as Windows.
    [[nodiscard]] QStringList remoteArguments(const QStringList& arguments, const Access& access) const;

    // The ssh arguments of the live terminal's control stream of one remote pane. Fails when the
    // terminal id could be read as an option or holds control characters.
    [[nodiscard]] Result<QStringList> streamArguments(const QString& terminal, int cols, int rows,
                                                      const Access& access) const;

    // One command text for a Windows ssh server: PowerShell with the script given as "-EncodedCommand".
    [[nodiscard]] static QString windowsCommand(const QString& executable, const QStringList& arguments);

    // The arguments of scp that copy the local file `source` to `destination` on the machine, over SFTP
    // ("-s") so that no remote shell reads the path.
    // Fails with "Enter an absolute remote file path." or "Invalid saved SSH address.".
    [[nodiscard]] Result<QStringList> uploadArguments(const QString& source, const QString& destination,
                                                      const Access& access) const;

    // Whether `path` names a remote file absolutely: "/…", "\\…" or a drive letter, colon and slash or
    // backslash; never when empty or holding a control or format character.
    [[nodiscard]] static bool absoluteRemotePath(const QString& path);

    // The single-quoted form of `text` for a POSIX shell: a'b gives 'a'\''b'.
    [[nodiscard]] static QString shellQuoted(const QString& text);
};

Q_DECLARE_METATYPE(HerdrMachine)

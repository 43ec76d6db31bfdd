#pragma once

#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <optional>

// A terminal of the test's own, named "pts/<number>" in a fixture's device folder (by default its own number,
// so that a process fixture's standard input can lead to it too), in the mode the test sets: a program reading
// keys one by one at first.
class OwnTerminal final {
public:
    explicit OwnTerminal(const QString& devices, std::optional<unsigned> number = std::nullopt)
        : m_leader(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (!m_leader.valid() || ::grantpt(m_leader.get()) != 0 || ::unlockpt(m_leader.get()) != 0) {
            return;
        }
        path = QString::fromLocal8Bit(::ptsname(m_leader.get()));
        m_follower.reset(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        const unsigned named = number.value_or(path.section('/', -1).toUInt());
        // Numbered as the kernel numbers a pseudo-terminal follower: majors from 136, 256 minors each.
        device = ((136u + named / 256) << 8) | (named % 256);
        QDir().mkpath(devices + "/pts");
        QFile::link(path, devices + "/pts/" + QString::number(named));
        set(false, false);
    }
    OwnTerminal(const OwnTerminal&) = delete;
    OwnTerminal& operator=(const OwnTerminal&) = delete;

    [[nodiscard]] bool valid() const { return m_follower.valid(); }
    // Canonical input and echo on or off.
    void set(bool canonical, bool echo) const
    {
        termios mode {};
        ::tcgetattr(m_follower.get(), &mode);
        mode.c_lflag = canonical ? mode.c_lflag | ICANON : mode.c_lflag & ~tcflag_t(ICANON);
        mode.c_lflag = echo ? mode.c_lflag | ECHO : mode.c_lflag & ~tcflag_t(ECHO);
        ::tcsetattr(m_follower.get(), TCSANOW, &mode);
    }

    QString path;         // the terminal's own path
    quint32 device = 0;   // its number as the fixture names it

private:
    platform::UniqueFd m_leader;
    platform::UniqueFd m_follower;
};

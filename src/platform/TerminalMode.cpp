#include "platform/TerminalMode.h"

#include "platform/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <termios.h>

namespace platform {

std::optional<TerminalMode> terminalMode(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY: a process without a controlling terminal would otherwise take this one as its own.
    const UniqueFd device(::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios mode {};
    if (!device.valid() || ::tcgetattr(device.get(), &mode) != 0) {
        return std::nullopt;
    }
    return TerminalMode{(mode.c_lflag & ICANON) != 0, (mode.c_lflag & ECHO) != 0};
}

} // namespace platform

// The live terminal's control stream as it arrives: chunks split into lines, each line read as a record,
// and a frame's bytes fed to the terminal emulator. The first byte sets the chunk size.
#include "FuzzInput.h"

#include "terminal_session/HerdrTerminalProtocol.h"
#include "terminal_session/TerminalEmulator.h"
#include "terminal_session/TerminalScreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    TerminalScreen screen;
    TerminalEmulator* emulator = nullptr;
    TerminalEmulator terminal(24, 80, 0xffffffff, 0xff000000,
                              {[&](const QRect& cells) {
                                   if (emulator != nullptr) {  // not during the emulator's own first reset
                                       screen.update(*emulator, cells);
                                   }
                               },
                               [&](const QList<TerminalCell>& line) { screen.pushScrollback(line); },
                               [](const QByteArray&) {},
                               [&](QPoint cursor, bool visible) { screen.setCursor(cursor, visible); }});
    emulator = &terminal;
    screen.update(terminal, QRect(0, 0, 80, 24));
    HerdrTerminalProtocol::LineBuffer lines;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        if (!lines.append(bytes.mid(at, chunk))) {
            FUZZ_CHECK(lines.size() == 0);
            continue;
        }
        FUZZ_CHECK(lines.size() <= HerdrTerminalProtocol::receiveLimit);
        while (const auto line = lines.takeLine()) {
            FUZZ_CHECK(!line->contains('\n') && !line->isEmpty());
            if (const auto frame = HerdrTerminalProtocol::frame(*line)) {
                terminal.feed(*frame);
            }
        }
    }
    if (const auto cursor = screen.cursor()) {
        FUZZ_CHECK(cursor->x() >= 0 && cursor->x() < 80 && cursor->y() >= 0 && cursor->y() < 24);
    }
    return 0;
}

// The live terminal's drawing path: 50 MB of recorded-style agent output fed through the libvterm
// adapter, the screen model and the view (offscreen, repainted once per event-loop turn), side by side
// with libvterm alone (its screen layer, damage merged the same way) on the same bytes.
#include "terminal/SkelbruneTerminalView.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <vterm.h>

namespace {

constexpr qsizetype outputSize = 50'000'000;
constexpr qsizetype chunkSize = 64 * 1024;  // about what one pipe read brings
constexpr int rows = 30;
constexpr int columns = 110;

QByteArray g_output;

// What an agent's terminal prints: coloured prose, diffs, a redrawn status line, a box-drawing menu
// redrawn in place, and now and then a cleared screen.
QByteArray recordedOutput(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 4096);
    for (int n = 0; bytes.size() < size; ++n) {
        bytes += "\x1b[1;38;5;208m\xe2\x9c\xbb\x1b[0m Reading \x1b[36msrc/conversation/file" + QByteArray::number(n)
                 + ".cpp\x1b[0m and the tests that cover it, line by line, before changing anything.\r\n";
        bytes += "\x1b[32m+   return run(arguments, " + QByteArray::number(n) + ");\x1b[0m\r\n";
        bytes += "\x1b[31m-   return 0;\x1b[0m\r\n";
        bytes += "\x1b[s\x1b[" + QByteArray::number(rows) + ";1H\x1b[2K\x1b[7m working " + QByteArray::number(n % 60)
                 + "s \xc2\xb7 esc to interrupt \x1b[0m\x1b[u";
        if (n % 20 == 0) {
            bytes += "\x1b[10;4H\xe2\x95\xad";
            for (int i = 0; i < 40; ++i) {
                bytes += "\xe2\x94\x80";
            }
            bytes += "\xe2\x95\xae\x1b[11;4H\xe2\x94\x82 \x1b[7m\xe2\x9d\xaf 1. Yes" + QByteArray(31, ' ')
                     + "\x1b[0m\xe2\x94\x82\x1b[12;4H\xe2\x94\x82   2. No" + QByteArray(33, ' ') + "\xe2\x94\x82\r\n";
        }
        if (n % 500 == 499) {
            bytes += "\x1b[2J\x1b[H";
        }
    }
    bytes.resize(size);
    return bytes;
}

void libvtermAlone(benchmark::State& state)
{
    for (auto _ : state) {
        VTerm* term = vterm_new(rows, columns);
        vterm_set_utf8(term, 1);
        VTermScreen* screen = vterm_obtain_screen(term);
        VTermScreenCallbacks callbacks{};
        callbacks.damage = [](VTermRect, void*) { return 1; };
        vterm_screen_set_callbacks(screen, &callbacks, nullptr);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        for (qsizetype at = 0; at < g_output.size(); at += chunkSize) {
            const qsizetype length = std::min(chunkSize, g_output.size() - at);
            vterm_input_write(term, g_output.constData() + at, static_cast<size_t>(length));
            vterm_screen_flush_damage(screen);
        }
        vterm_free(term);
    }
    state.SetBytesProcessed(state.iterations() * g_output.size());
}

// Counts the view's repaints.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void terminalView(benchmark::State& state)
{
    qint64 turns = 0;
    qint64 paints = 0;
    for (auto _ : state) {
        SkelbruneTerminalView view;
        view.resize(static_cast<int>(view.cellSize().width() * columns) + 1,
                    static_cast<int>(view.cellSize().height() * rows) + 1);
        view.show();
        QCoreApplication::processEvents();
        PaintCounter counter;
        view.installEventFilter(&counter);
        for (qsizetype at = 0; at < g_output.size(); at += chunkSize) {
            view.feed(g_output.mid(at, chunkSize));
            QCoreApplication::processEvents();  // one event-loop turn: at most one repaint
            ++turns;
        }
        paints += counter.paints;
    }
    state.SetBytesProcessed(state.iterations() * g_output.size());
    state.counters["repaints per turn"] = turns > 0 ? double(paints) / double(turns) : 0;
}

} // namespace

BENCHMARK(libvtermAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(terminalView)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_output = recordedOutput(outputSize);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

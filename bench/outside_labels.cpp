// Outside text of megabytes where a card or row expects a line: a 4 MB permission title and tool name, a
// question, its option and description, an activity title and a terminal excerpt, each built, laid out and
// drawn once; the keys moving through a 4 MB question's options; and the terminal-controls pad, shown and
// hidden, as a pane's one line of 4 MB changes. Each must cost about what a short text costs, not seconds.
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "conversation/ActivityEntry.h"
#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationPanel.h"
#include "conversation/TerminalControlsPad.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype hugeSize = 4 * 1024 * 1024;
constexpr int cardWidth = 460;
constexpr int windowHeight = 800;

// Words on one line, as a Bash request's description can be.
QString huge(QChar letter)
{
    QString text;
    text.reserve(hugeSize + 16);
    while (text.size() < hugeSize) {
        text += QString(7, letter) + QLatin1Char(' ');
    }
    return text;
}

// Laid out at a card's width and drawn as far as a window shows it.
void shown(QWidget& widget)
{
    widget.resize(cardWidth, 1);
    widget.resize(cardWidth, widget.hasHeightForWidth() ? widget.heightForWidth(cardWidth) : widget.sizeHint().height());
    benchmark::DoNotOptimize(widget.grab(QRect(0, 0, cardWidth, windowHeight)));
}

void PermissionCardWithHugeTitle(benchmark::State& state)
{
    ClaudePermissionRequest request;
    request.id = QStringLiteral("r1");
    request.title = huge(QLatin1Char('t'));
    request.tool = huge(QLatin1Char('o'));
    for (auto _ : state) {
        PermissionCard card(request, [](const ClaudePermissionAnswer&) {});
        shown(card);
    }
}

void QuestionCardWithHugeTexts(benchmark::State& state)
{
    ClaudePermissionRequest request;
    request.id = QStringLiteral("r1");
    request.questions = {
        {huge(QLatin1Char('q')), huge(QLatin1Char('h')), {{huge(QLatin1Char('l')), huge(QLatin1Char('d'))}}, false}};
    for (auto _ : state) {
        QuestionCard card(request, [](const ClaudePermissionAnswer&) {}, [] {});
        shown(card);
    }
}

// Moving through the options of a question of 4 MB: each key refreshes the card.
void QuestionCardKeysWithHugeQuestion(benchmark::State& state)
{
    ClaudePermissionRequest request;
    request.id = QStringLiteral("r1");
    request.questions = {{huge(QLatin1Char('q')), QStringLiteral("Pick"), {{"a", "first"}, {"b", "second"}}, true}};
    QuestionCard card(request, [](const ClaudePermissionAnswer&) {}, [] {});
    shown(card);
    for (auto _ : state) {
        card.handle(KeyDownMonitor::Key::down);
        card.handle(KeyDownMonitor::Key::enter);
        card.handle(KeyDownMonitor::Key::up);
    }
}

void ActivityWithHugeTitle(benchmark::State& state)
{
    const AgentTranscriptMessage message{QStringLiteral("a1"), QStringLiteral("activity"),
                                         QStringLiteral("<summary>") + huge(QLatin1Char('s')) + QStringLiteral("</summary>"),
                                         std::nullopt};
    for (auto _ : state) {
        ActivityEntry entry(message);
        shown(entry);
    }
}

void TerminalExcerptOfHugeOutput(benchmark::State& state)
{
    QString output;
    for (int line = 0; output.size() < hugeSize; ++line) {
        output += QStringLiteral("line %1 of a busy terminal, with some words after it\n").arg(line);
        if (line % 12 == 11) {
            output += QLatin1Char('\n');
        }
    }
    for (auto _ : state) {
        AgentTerminalReadingView view;
        view.setOutput(output, true, false);
        shown(view);
    }
}

// Each reading of the pane brings a new 4 MB line; the pad sits in a shown window, itself shown (1) or
// hidden (0), and the window takes its turn as it would on screen.
void TerminalPadWithHugeLine(benchmark::State& state)
{
    const bool padShown = state.range(0) != 0;
    HerdrClient hub;
    const HerdrAgent pane = AgentRows::pane(QStringLiteral("default"), QStringLiteral("p1"), QStringLiteral("claude"),
                                            std::nullopt, QStringLiteral("tp1"));
    HubSources::setAgents(hub, {pane});
    hub.select(pane, false);
    ConversationPanel panel(hub, [](bool) {});
    QWidget window;
    TerminalControlsPad pad(panel, &window);
    pad.setFixedWidth(cardWidth);
    window.resize(cardWidth, windowHeight);
    window.show();
    pad.setVisible(padShown);
    const QString screens[2] = {huge(QLatin1Char('a')), huge(QLatin1Char('b'))};
    int reading = 0;
    for (auto _ : state) {
        HubSources::showScreen(hub, screens[reading++ % 2]);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
}

} // namespace

BENCHMARK(PermissionCardWithHugeTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(QuestionCardWithHugeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(QuestionCardKeysWithHugeQuestion)->Unit(benchmark::kMicrosecond);
BENCHMARK(ActivityWithHugeTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(TerminalExcerptOfHugeOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(TerminalPadWithHugeLine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

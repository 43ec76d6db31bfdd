// Outside text of megabytes where a card or row expects a line: a 4 MB permission title and tool name, a
// question, its option and description, an activity title and a terminal excerpt, each built, laid out and
// drawn once; the keys moving through a 4 MB question's options; the terminal-controls pad, shown and
// hidden, as a pane's one line of 4 MB changes. Error sentences quoting 4 MB of a peer's words, on the
// setup panel, the catalogue and the machines page (a Herdr whose machine list and a machine's agent list
// fail with them), and a machines row whose detail is such an error. Each must cost about what a short text
// costs, not seconds.
#include "BenchHome.h"
#include "actions/SavedMachines.h"
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "conversation/ActivityEntry.h"
#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationPanel.h"
#include "conversation/TerminalControlsPad.h"
#include "hub/HerdrClient.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/HerdrSetupView.h"
#include "pages/MachineRow.h"
#include "pages/MachinesPage.h"
#include "services/SkelbruneModel.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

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

// A Herdr that lists one saved machine and fails its agent list with a 4 MB sentence; and one whose machine
// list fails so. The app's model has read both: the machine's error and the list's.
class FailingHerdr {
public:
    FailingHerdr()
    {
        QFile error(m_folder.filePath(QStringLiteral("error.json")));
        error.open(QIODevice::WriteOnly);
        error.write(R"({"error":{"message":")" + huge(QLatin1Char('e')).toUtf8() + R"("}})");
        error.close();
        const QString failing = QStringLiteral("cat '%1'; exit 1\n").arg(error.fileName());
        write(QStringLiteral("herdr-machine"),
              QStringLiteral("case \"$*\" in\n*'machine list'*) echo '[{\"id\":\"m1\",\"label\":\"Box\",\"target\":"
                             "\"dev@m1\",\"session\":\"main\",\"enabled\":true}]'; exit 0;;\nesac\n")
                  + failing);
        write(QStringLiteral("herdr-list"), failing);
        HerdrClient& hub = model.herdr();
        SavedMachines& saved = *hub.savedMachines();
        hub.setExecutablePath(m_folder.filePath(QStringLiteral("herdr-machine")));
        saved.startMachineDiscovery();
        waitFor([&] { return !saved.machineErrors().isEmpty(); });
        hub.setExecutablePath(m_folder.filePath(QStringLiteral("herdr-list")));
        saved.refreshMachines();
        waitFor([&] { return saved.machineListError().has_value(); });
    }

    SkelbruneModel model{false};

private:
    void write(const QString& name, const QString& body)
    {
        QFile script(m_folder.filePath(name));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + body.toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static void waitFor(const std::function<bool()>& done)
    {
        while (!done()) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    QTemporaryDir m_folder;
};

// Made in main, so that it ends before the application does.
FailingHerdr* failing = nullptr;

FailingHerdr& failingHerdr() { return *failing; }

void SetupPanelWithHugeMessage(benchmark::State& state)
{
    HerdrClient& hub = failingHerdr().model.herdr();
    const QString message = QStringLiteral("Couldn't connect: ") + huge(QLatin1Char('m'));
    for (auto _ : state) {
        HerdrSetupView view(hub, cardWidth, [] {}, {}, message, {});
        shown(view);
    }
}

void CatalogueWithHugeErrors(benchmark::State& state)
{
    HerdrClient& hub = failingHerdr().model.herdr();
    for (auto _ : state) {
        HerdrCatalogueView view(hub, [] {}, [](const QUrl&) { return true; });
        shown(view);
    }
}

void MachinesPageWithHugeErrors(benchmark::State& state)
{
    SkelbruneModel& model = failingHerdr().model;
    for (auto _ : state) {
        MachinesPage page(model, cardWidth, [] {});
        shown(page);
    }
}

void MachineRowWithHugeError(benchmark::State& state)
{
    const MachineRowData data{QStringLiteral("server.rack"), QStringLiteral("Box"), huge(QLatin1Char('r')),
                              QStringLiteral("Offline"), {}, 0, true};
    for (auto _ : state) {
        MachineRow row(data);
        shown(row);
    }
}

} // namespace

BENCHMARK(PermissionCardWithHugeTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(QuestionCardWithHugeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(QuestionCardKeysWithHugeQuestion)->Unit(benchmark::kMicrosecond);
BENCHMARK(ActivityWithHugeTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(TerminalExcerptOfHugeOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(TerminalPadWithHugeLine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(SetupPanelWithHugeMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(CatalogueWithHugeErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(MachinesPageWithHugeErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(MachineRowWithHugeError)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The hub reads and writes preferences: all of it in a folder of its own.
    const BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FailingHerdr herdr;
    failing = &herdr;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Cards given more options, questions or fields than a person can answer: a Claude Code question of 20,000
// options and a Codex question of 16,000, each read from its request and built, laid out and drawn once; a
// Codex request of 500 questions of 32 options and a connected app's form of 4,000 fields in the request
// list, shown at a window's height. Each beside the same card with a handful (one question of four options,
// four fields), which is what it should cost: a card builds what it shows, not what it is given.
#include "cards/CappedScrollArea.h"
#include "cards/CodexRequestCard.h"
#include "cards/CodexRequestList.h"
#include "cards/QuestionCard.h"
#include "model/ClaudePermissionRequest.h"
#include "support/CodexCards.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

constexpr int cardWidth = 460;
constexpr int windowHeight = 800;

QJsonArray labelled(int count)
{
    QJsonArray options;
    for (int i = 0; i < count; ++i) {
        options.append(QJsonObject{{"label", QStringLiteral("Option %1").arg(i)}, {"description", "What it does"}});
    }
    return options;
}

void shown(QWidget& widget)
{
    widget.resize(cardWidth, 1);
    widget.resize(cardWidth, widget.hasHeightForWidth() ? widget.heightForWidth(cardWidth) : widget.sizeHint().height());
    benchmark::DoNotOptimize(widget.grab(QRect(0, 0, cardWidth, windowHeight)));
}

void ClaudeQuestionCard(benchmark::State& state)
{
    const QJsonObject input{{"questions", QJsonArray{QJsonObject{{"question", "Which?"}, {"options", labelled(int(state.range(0)))}}}}};
    const QByteArray line = QJsonDocument(QJsonObject{{"session_id", "s1"},
                                                      {"tool_name", "AskUserQuestion"},
                                                      {"tool_input", input}})
                                .toJson(QJsonDocument::Compact)
        + '\n';
    for (auto _ : state) {
        const std::optional<ClaudePermissionRequest> request = ClaudePermissionRequest::parse(line);
        QuestionCard card(*request, [](const ClaudePermissionAnswer&) {}, [] {});
        shown(card);
    }
}

void CodexQuestionCard(benchmark::State& state)
{
    const QJsonObject params{
        {"questions", QJsonArray{QJsonObject{{"id", "q1"}, {"question", "Which?"}, {"options", labelled(int(state.range(0)))}}}}};
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    const CodexRequest request =
        controller.add(QStringLiteral("item/tool/requestUserInput"), QJsonDocument(params).toJson(QJsonDocument::Compact));
    for (auto _ : state) {
        CodexRequestCard card(controller, request, [](const QUrl&) { return true; });
        shown(card);
    }
}

void shownInTheList(SpyController& controller)
{
    CodexRequestList list(controller, QStringLiteral("t1"));
    list.findChild<CappedScrollArea*>()->setCeiling(windowHeight);
    list.resize(cardWidth, windowHeight);
    list.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(list.grab());
}

// Questions × options: every question must be answered, so none is left out.
void CodexQuestionsInTheList(benchmark::State& state)
{
    QJsonArray questions;
    for (int i = 0; i < state.range(0); ++i) {
        questions.append(QJsonObject{{"id", QStringLiteral("q%1").arg(i)},
                                     {"question", QStringLiteral("Question %1?").arg(i)},
                                     {"options", labelled(int(state.range(1)))}});
    }
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(QStringLiteral("item/tool/requestUserInput"),
                   QJsonDocument(QJsonObject{{"questions", questions}}).toJson(QJsonDocument::Compact));
    for (auto _ : state) {
        shownInTheList(controller);
    }
}

void CodexFormInTheList(benchmark::State& state)
{
    QJsonObject properties;
    for (int i = 0; i < state.range(0); ++i) {
        properties.insert(QStringLiteral("f%1").arg(i), QJsonObject{{"type", "string"}, {"title", QStringLiteral("Field %1").arg(i)}});
    }
    const QJsonObject params{{"mode", "form"},
                             {"message", "Details"},
                             {"requestedSchema", QJsonObject{{"type", "object"}, {"properties", properties}}}};
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(QStringLiteral("mcpServer/elicitation/request"), QJsonDocument(params).toJson(QJsonDocument::Compact));
    for (auto _ : state) {
        shownInTheList(controller);
    }
}

} // namespace

BENCHMARK(ClaudeQuestionCard)->Arg(4)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(CodexQuestionCard)->Arg(4)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(CodexQuestionsInTheList)->Args({1, 4})->Args({500, 32})->Unit(benchmark::kMillisecond);
BENCHMARK(CodexFormInTheList)->Arg(4)->Arg(4000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Reading a message's inline Markdown: a crafted message of nested and unmatched "*", "_" and "`" at 16, 32
// and 64 KB. The time per byte must stay flat as the message grows; a reader that pairs or styles by
// looking back over everything it passed grows with the square.
#include "conversation/InlineMarkdown.h"

#include <QColor>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Nested openers, stray backtick runs of every length and unmatched marks, then the closers in reverse:
// every closer pairs over all that sits inside it, and every stray backtick run looks for its match.
QString crafted(qsizetype size)
{
    const qsizetype part = size / 3;
    QString openers;
    QString closers;
    while (openers.size() < part) {
        openers += QStringLiteral("*a _b **c ");
        closers += QStringLiteral("c** b_ a* ");
    }
    QString middle;
    for (int length = 1; middle.size() < part; ++length) {
        middle += QString(length % 40 + 1, QLatin1Char('`')) + QStringLiteral(" x _ y * ");
    }
    QString text = openers + middle + closers;
    text.truncate(size);
    return text;
}

void Parse(benchmark::State& state)
{
    const QString text = crafted(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(InlineMarkdown::parse(text));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void ParseAndStyle(benchmark::State& state)
{
    const QString text = crafted(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(InlineMarkdown::html(InlineMarkdown::parse(text), Qt::blue, 3));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(Parse)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(ParseAndStyle)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Reading a message's inline Markdown at 16, 32 and 64 KB: plain words, and messages shaped to make a
// reader work harder than the words would: nested and unmatched "*", "_" and "`", links whose
// destination never closes after long blanks or tabs, a wall of "<", and two long runs of one mark. The
// time per byte must stay flat as the message grows; a reader that backtracks, pairs or styles by looking
// back over everything it passed, or looks over the rest of the text at each mark grows with the square
// or worse. Every row but crafted marks stays within about 3 times plain words. Crafted marks cannot: it
// holds a run of marks every three characters, each a record the reader keeps until the text ends (an
// opener pairs with any later closer), where plain words are one stretch copied whole. Its reading takes
// under 3 times plain words' instructions, but writing and reading back those records, about 25 bytes
// for every character of the message, costs it 3 to 8 times their time (the most at 16 KB).
#include "conversation/InlineMarkdown.h"

#include <QColor>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

QString filled(const QString& unit, qsizetype size)
{
    QString text = unit.repeated(size / unit.size() + 1);
    text.truncate(size);
    return text;
}

QString plainWords(qsizetype size)
{
    return filled(QStringLiteral("The reader splits each line on blanks and keeps the last record when the input ends. "),
                  size);
}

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

QString linksThenBlanks(qsizetype size)
{
    return filled(QStringLiteral("[a](") + QString(200, QLatin1Char(' ')) + QStringLiteral("x "), size);
}

QString linksThenTabs(qsizetype size)
{
    const QString tabs(100, QLatin1Char('\t'));
    return filled(QStringLiteral("[a](") + tabs + QLatin1Char('\n') + tabs + QStringLiteral("x "), size);
}

QString angleBrackets(qsizetype size) { return QString(size, QLatin1Char('<')); }

QString twoLongRuns(qsizetype size)
{
    const QString half(size / 2, QLatin1Char('*'));
    return filled(half + QLatin1Char('a') + half, size);
}

void Parse(benchmark::State& state, QString (*shape)(qsizetype))
{
    const QString text = shape(state.range(0));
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

// Collects each row's CPU time per byte (the median when repeated) to set it beside plain words' at the
// same size.
class PerByteReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && run.iterations > 0) {
                const std::string name = run.run_name.str();
                const auto slash = name.rfind('/');
                const double bytes = std::stod(name.substr(slash + 1));
                perByte[name.substr(0, slash)][name.substr(slash + 1)] =
                    run.cpu_accumulated_time / double(run.iterations) / bytes * 1e9;
            }
        }
    }
    std::map<std::string, std::map<std::string, double>> perByte;  // row, size: nanoseconds per byte
};

} // namespace

BENCHMARK_CAPTURE(Parse, plain_words, plainWords)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Parse, crafted_marks, crafted)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Parse, links_then_blanks, linksThenBlanks)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Parse, links_then_tabs, linksThenTabs)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Parse, angle_brackets, angleBrackets)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Parse, two_long_runs, twoLongRuns)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(ParseAndStyle)->Arg(16 << 10)->Arg(32 << 10)->Arg(64 << 10)->Complexity()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PerByteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& plain = reporter.perByte["Parse/plain_words"];
    std::printf("\n%-28s %30s\n", "CPU ns per byte (x words)", "16 KB        32 KB        64 KB");
    for (const auto& [row, sizes] : reporter.perByte) {
        std::printf("%-28s", row.c_str());
        for (const char* size : {"16384", "32768", "65536"}) {
            const auto own = sizes.find(size);
            const auto words = plain.find(size);
            if (own != sizes.end() && words != plain.end() && words->second > 0) {
                std::printf("  %6.2f (%4.1fx)", own->second, own->second / words->second);
            }
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}

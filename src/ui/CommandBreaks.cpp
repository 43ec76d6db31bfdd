#include "ui/CommandBreaks.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace CommandBreaks {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

QList<qsizetype> starts(const QString& line, const QFontMetricsF& metrics, double width)
{
    QList<qsizetype> result;
    const qsizetype size = line.size();
    const auto fits = [&](qsizetype from, qsizetype to) {
        return metrics.horizontalAdvance(line.mid(from, to - from)) <= width;
    };
    // Where each character boundary stands along the unbroken line, from the characters' own advances:
    // one pass, so cutting a long word costs its length, not a measure of it at every cut tried.
    std::optional<QList<double>> along;
    const auto place = [&] {
        along.emplace(size + 1, 0.0);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
        qsizetype from = 0;
        for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
            const double advance = next - from == 1 ? metrics.horizontalAdvance(line.at(from))
                                                    : metrics.horizontalAdvance(line.mid(from, next - from));
            for (qsizetype inside = from + 1; inside <= next; ++inside) {
                (*along)[inside] = along->at(from) + advance;
            }
            from = next;
        }
    };
    qsizetype lineStart = 0;
    bool lineHolds = false;  // a token stands on the current line already
    qsizetype at = 0;
    while (at < size) {
        while (at < size && isBlank(line.at(at))) {
            ++at;
        }
        if (at == size) {
            break;  // trailing blanks hang at the end of the last line
        }
        const qsizetype token = at;
        while (at < size && !isBlank(line.at(at))) {
            ++at;
        }
        if (fits(lineStart, at)) {
            lineHolds = true;
            continue;
        }
        if (lineHolds) {
            result.append(token);
            lineStart = token;
            if (fits(lineStart, at)) {
                continue;
            }
        }
        // Longer than a line: cut it at character boundaries, never inside or right after its leading
        // hyphens, where what follows would read as an argument of its own.
        if (!along) {
            place();
        }
        qsizetype hyphens = token;
        while (hyphens < at && line.at(hyphens) == QLatin1Char('-')) {
            ++hyphens;
        }
        QList<qsizetype> cuts;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
        graphemes.setPosition(token);
        for (qsizetype next = graphemes.toNextBoundary(); next > 0 && next < at; next = graphemes.toNextBoundary()) {
            if (next > hyphens || hyphens == at) {
                cuts.append(next);
            }
        }
        cuts.append(at);  // the rest of the token on this line
        qsizetype first = 0;
        while (true) {
            while (cuts.at(first) <= lineStart) {
                ++first;
            }
            // The furthest cut the characters' advances put within the line, then measured whole, a cut
            // back while shaping makes it wider; at least the next cut, however narrow the line.
            const double reach = along->at(lineStart) + width;
            qsizetype chosen = qsizetype(std::upper_bound(cuts.begin() + first, cuts.end(), reach,
                                                          [&](double x, qsizetype cut) { return x < along->at(cut); }) -
                                         cuts.begin()) - 1;
            while (chosen > first && !fits(lineStart, cuts.at(chosen))) {
                --chosen;
            }
            const qsizetype cut = cuts.at(std::max(chosen, first));
            if (cut == at) {
                break;
            }
            result.append(cut);
            lineStart = cut;
        }
        lineHolds = true;
    }
    return result;
}

QStringList lines(const QString& line, const QFontMetricsF& metrics, double width)
{
    QStringList result;
    qsizetype from = 0;
    for (const qsizetype start : starts(line, metrics, width)) {
        result.append(line.mid(from, start - from));
        from = start;
    }
    result.append(line.mid(from));
    return result;
}

} // namespace CommandBreaks

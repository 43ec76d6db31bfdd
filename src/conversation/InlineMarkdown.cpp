#include "conversation/InlineMarkdown.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace InlineMarkdown {

namespace {

// One piece of a text being read: plain text, or a run of "*", "_" or "~" that may open or close.
struct Node {
    QString text;
    int styles = 0;
    QUrl link;
    QChar delimiter;  // null for text
    int count = 0;
    bool canOpen = false;
    bool canClose = false;
};

Node textNode(const QString& text, int styles = 0, const QUrl& link = {})
{
    Node node;
    node.text = text;
    node.styles = styles;
    node.link = link;
    return node;
}

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && !c.isSpace();
}

bool isPunctuation(QChar c) { return c.isPunct() || c.isSymbol(); }

class Reader {
public:
    Reader(const QString& source, qsizetype& steps) : m_s(source), m_steps(steps) {}

    std::vector<Node> read(qsizetype begin, qsizetype end, bool insideLink);

private:
    // Every character the reader looks at comes through here, counted.
    QChar at(qsizetype i) const
    {
        ++m_steps;
        return m_s[i];
    }
    void flush(std::vector<Node>& out);
    bool codeSpan(qsizetype& i, qsizetype end, std::vector<Node>& out);
    void delimiterRun(qsizetype& i, qsizetype end, std::vector<Node>& out);
    // A link "[label](destination "title")" starting at `i`: the label's end and the whole span's end.
    bool linkAt(qsizetype i, qsizetype end, qsizetype& labelEnd, qsizetype& spanEnd, QString& destination);
    bool autolink(qsizetype& i, qsizetype end, std::vector<Node>& out);

    // For each "[" the index of its "]", or -1; found in one pass so that many brackets stay cheap.
    std::vector<qsizetype> closingBrackets() const;
    // The starts of the runs of backticks in [begin, end), by length, in order: a run that finds no
    // closer then costs no search through the rest of the text.
    std::unordered_map<qsizetype, std::vector<qsizetype>> backtickRuns(qsizetype begin, qsizetype end) const;
    qsizetype runLength(qsizetype i, qsizetype end) const;

    const QString& m_s;
    qsizetype& m_steps;
    qsizetype m_begin = 0;
    std::optional<std::vector<qsizetype>> m_closing;  // made when the first bracket is met
    // Made when the first backtick is met.
    std::optional<std::unordered_map<qsizetype, std::vector<qsizetype>>> m_ticks;
    QString m_pending;
};

std::vector<qsizetype> Reader::closingBrackets() const
{
    std::vector<qsizetype> closing(size_t(m_s.size()), -1);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < m_s.size(); ++i) {
        const QChar c = at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            open.push_back(i);
        } else if (c == QLatin1Char(']') && !open.empty()) {
            closing[size_t(open.back())] = i;
            open.pop_back();
        }
    }
    return closing;
}

void Reader::flush(std::vector<Node>& out)
{
    if (!m_pending.isEmpty()) {
        out.push_back(textNode(m_pending));
        m_pending.clear();
    }
}

qsizetype Reader::runLength(qsizetype i, qsizetype end) const
{
    const QChar c = m_s[i];
    qsizetype j = i;
    while (j < end && at(j) == c) {
        ++j;
    }
    return j - i;
}

bool Reader::codeSpan(qsizetype& i, qsizetype end, std::vector<Node>& out)
{
    const qsizetype open = runLength(i, end);
    if (!m_ticks) {
        m_ticks = backtickRuns(m_begin, end);
    }
    // The first run of the same length after this one closes it.
    const auto same = m_ticks->find(open);
    if (same != m_ticks->end()) {
        const auto found = std::lower_bound(same->second.begin(), same->second.end(), i + open);
        if (found != same->second.end()) {
            const qsizetype j = *found;
            QString content = m_s.mid(i + open, j - i - open);
            if (content.size() > 2 && content.startsWith(QLatin1Char(' ')) && content.endsWith(QLatin1Char(' '))
                && !content.trimmed().isEmpty()) {
                content = content.mid(1, content.size() - 2);
            }
            flush(out);
            out.push_back(textNode(content, code));
            i = j + open;
            return true;
        }
    }
    m_pending += m_s.mid(i, open);
    i += open;
    return false;
}

std::unordered_map<qsizetype, std::vector<qsizetype>> Reader::backtickRuns(qsizetype begin, qsizetype end) const
{
    std::unordered_map<qsizetype, std::vector<qsizetype>> runs;
    for (qsizetype i = begin; i < end;) {
        if (at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype length = runLength(i, end);
        runs[length].push_back(i);
        i += length;
    }
    return runs;
}

void Reader::delimiterRun(qsizetype& i, qsizetype end, std::vector<Node>& out)
{
    const QChar c = m_s[i];
    const qsizetype n = runLength(i, end);
    if (c == QLatin1Char('~') && n > 2) {
        m_pending += m_s.mid(i, n);
        i += n;
        return;
    }
    const QChar before = i > 0 ? m_s[i - 1] : QChar(QLatin1Char(' '));
    const QChar after = i + n < m_s.size() ? m_s[i + n] : QChar(QLatin1Char(' '));
    const bool left = !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
    const bool right = !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
    Node node = textNode(QString(n, c));
    node.delimiter = c;
    node.count = int(n);
    if (c == QLatin1Char('_')) {
        node.canOpen = left && (!right || isPunctuation(before));
        node.canClose = right && (!left || isPunctuation(after));
    } else {
        node.canOpen = left;
        node.canClose = right;
    }
    flush(out);
    out.push_back(node);
    i += n;
}

bool Reader::linkAt(qsizetype i, qsizetype end, qsizetype& labelEnd, qsizetype& spanEnd, QString& destination)
{
    if (!m_closing) {
        m_closing = closingBrackets();
    }
    const qsizetype j = (*m_closing)[size_t(i)];
    if (j < 0 || j + 1 >= end || m_s[j + 1] != QLatin1Char('(')) {
        return false;
    }
    labelEnd = j;
    static const QRegularExpression tail(
        QStringLiteral(R"(\([ \t]*\n?[ \t]*(?:<([^<>\n]*)>|((?:[^\s()\\]|\\.|\((?:[^\s()\\]|\\.)*\))*))(?:[ \t]*\n?[ \t]*(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|\((?:[^()\\]|\\.)*\)))?[ \t]*\n?[ \t]*\))"));
    // The expression engine checks the rest of the text before matching.
    m_steps += end - (j + 1);
    const QRegularExpressionMatch match =
        tail.match(QStringView(m_s).left(end), j + 1, QRegularExpression::NormalMatch,
                   QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch()) {
        return false;
    }
    QString raw = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    static const QRegularExpression escape(QStringLiteral(R"(\\([!-/:-@\[-`{-~]))"));
    destination = raw.replace(escape, QStringLiteral("\\1"));
    spanEnd = match.capturedEnd(0);
    return true;
}

bool Reader::autolink(qsizetype& i, qsizetype end, std::vector<Node>& out)
{
    static const QRegularExpression uri(QStringLiteral(R"(<([A-Za-z][A-Za-z0-9+.\-]{1,31}:[^<>\x00-\x20]*)>)"));
    static const QRegularExpression email(QStringLiteral(
        R"(<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?)*)>)"));
    const QStringView view = QStringView(m_s).left(end);
    m_steps += end - i;
    QRegularExpressionMatch match = uri.match(view, i, QRegularExpression::NormalMatch,
                                              QRegularExpression::AnchorAtOffsetMatchOption);
    QUrl url;
    if (match.hasMatch()) {
        url = QUrl(match.captured(1), QUrl::StrictMode);
    } else {
        m_steps += end - i;
        match = email.match(view, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            url = QUrl(QStringLiteral("mailto:") + match.captured(1), QUrl::StrictMode);
        }
    }
    if (!match.hasMatch() || !opensOutside(url)) {
        return false;
    }
    flush(out);
    out.push_back(textNode(match.captured(1), 0, url));
    i = match.capturedEnd(0);
    return true;
}

// Pairs openers with closers, nearest first, as CommonMark does: two characters of each side make
// strong, one makes emphasis; tildes pair only with a run of the same length.
// The runs that may still open stand on a stack linked through the nodes. A pair takes every run between
// its two sides off the stack (they are plain text from then on), and a closer that found no opener raises
// the floor of its kind, since openers only ever lose their chance to pair; so each run is passed over a
// bounded number of times. A pair's style is marked at its two ends and spread over the nodes in one pass.
void resolve(std::vector<Node>& nodes, qsizetype& steps)
{
    constexpr size_t none = std::numeric_limits<size_t>::max();
    // "*", "_", "~" and "~~": a run of three or more tildes is text from the start.
    const auto kindOf = [](const Node& node) {
        return node.delimiter == QLatin1Char('*') ? 0 : node.delimiter == QLatin1Char('_') ? 1 : 1 + node.count;
    };
    std::array<size_t, 4> floor{};
    std::vector<size_t> below(nodes.size(), none);
    size_t top = none;
    constexpr std::array<int, 3> styleBits{emphasis, strong, strikethrough};
    std::vector<std::array<int, styleBits.size()>> marks(nodes.size() + 1);
    const auto mark = [&](size_t from, size_t to, int style) {
        const auto bit = size_t(std::find(styleBits.begin(), styleBits.end(), style) - styleBits.begin());
        ++marks[from][bit];
        --marks[to][bit];
    };
    for (size_t closer = 0; closer < nodes.size(); ++closer) {
        ++steps;
        Node& close = nodes[closer];
        if (close.delimiter.isNull()) {
            continue;
        }
        while (close.canClose && close.count > 0) {
            const int kind = kindOf(close);
            size_t opener = top;
            while (opener != none && opener >= floor[size_t(kind)] && kindOf(nodes[opener]) != kind) {
                ++steps;
                opener = below[opener];
            }
            if (opener == none || opener < floor[size_t(kind)]) {
                floor[size_t(kind)] = closer;
                break;
            }
            Node& open = nodes[opener];
            const int used = close.delimiter == QLatin1Char('~') ? close.count : (open.count >= 2 && close.count >= 2 ? 2 : 1);
            const int style = close.delimiter == QLatin1Char('~') ? strikethrough : (used == 2 ? strong : emphasis);
            // An unpaired run inside the span is plain text from now on.
            for (size_t inside = top; inside != opener; inside = below[inside]) {
                ++steps;
                nodes[inside].delimiter = QChar();
            }
            mark(opener + 1, closer, style);
            open.count -= used;
            close.count -= used;
            open.text = QString(open.count, open.delimiter);
            close.text = QString(close.count, close.delimiter);
            steps += open.count + close.count + 1;
            top = open.count > 0 ? opener : below[opener];
        }
        if (close.canOpen && close.count > 0) {
            below[closer] = top;
            top = closer;
        }
    }
    std::array<int, styleBits.size()> open{};
    for (size_t k = 0; k < nodes.size(); ++k) {
        ++steps;
        for (size_t bit = 0; bit < styleBits.size(); ++bit) {
            open[bit] += marks[k][bit];
            if (open[bit] > 0) {
                nodes[k].styles |= styleBits[bit];
            }
        }
    }
}

Formatted runsOf(const std::vector<Node>& nodes, qsizetype& steps)
{
    Formatted runs;
    for (const Node& node : nodes) {
        steps += 1 + node.text.size();
        if (node.text.isEmpty()) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().styles == node.styles && runs.last().link == node.link) {
            runs.last().text += node.text;
        } else {
            runs.append(Run{node.text, node.styles, node.link});
        }
    }
    return runs;
}

std::vector<Node> Reader::read(qsizetype begin, qsizetype end, bool insideLink)
{
    std::vector<Node> out;
    m_begin = begin;
    qsizetype i = begin;
    while (i < end) {
        const QChar c = at(i);
        if (c == QLatin1Char('\\') && i + 1 < end && isAsciiPunctuation(m_s[i + 1])) {
            m_pending += m_s[i + 1];
            i += 2;
        } else if (c == QLatin1Char('`')) {
            codeSpan(i, end, out);
        } else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
            delimiterRun(i, end, out);
        } else if (c == QLatin1Char('<') && autolink(i, end, out)) {
            continue;
        } else if ((c == QLatin1Char('[') || (c == QLatin1Char('!') && i + 1 < end && m_s[i + 1] == QLatin1Char('[')))
                   && !insideLink) {
            const bool image = c == QLatin1Char('!');
            qsizetype labelEnd = 0;
            qsizetype spanEnd = 0;
            QString destination;
            if (!linkAt(image ? i + 1 : i, end, labelEnd, spanEnd, destination)) {
                m_pending += c;
                ++i;
                continue;
            }
            if (image) {
                // Pictures are not shown; the source stays as typed.
                m_pending += m_s.mid(i, spanEnd - i);
                i = spanEnd;
                continue;
            }
            flush(out);
            const QUrl url(destination, QUrl::StrictMode);
            std::vector<Node> label = Reader(m_s, m_steps).read(i + 1, labelEnd, true);
            resolve(label, m_steps);
            for (const Run& run : runsOf(label, m_steps)) {
                out.push_back(textNode(run.text, run.styles, opensOutside(url) ? url : QUrl()));
            }
            i = spanEnd;
        } else {
            m_pending += c;
            ++i;
        }
    }
    flush(out);
    return out;
}

Formatted read(const QString& text, qsizetype& steps)
{
    std::vector<Node> nodes = Reader(text, steps).read(0, text.size(), false);
    resolve(nodes, steps);
    return runsOf(nodes, steps);
}

} // namespace

Formatted parse(const QString& text)
{
    qsizetype steps = 0;
    return read(text, steps);
}

qsizetype readingCost(const QString& text)
{
    qsizetype steps = 0;
    (void)read(text, steps);
    return steps;
}

bool opensOutside(const QUrl& url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString plain(const Formatted& runs)
{
    QString out;
    for (const Run& run : runs) {
        out += run.text;
    }
    return out;
}

} // namespace InlineMarkdown

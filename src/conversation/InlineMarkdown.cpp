#include "conversation/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace InlineMarkdown {

namespace {

// One piece of a text being read: plain text, or a run of "*", "_" or "~" that may open or close. Its text
// is a stretch of the source, never a copy: a message of many short pieces then costs no allocation per
// piece, only per run of one style in the result.
struct Node {
    qsizetype from = 0;
    qsizetype length = 0;
    int styles = 0;
    int link = -1;  // in the reading's links
    int count = 0;
    QChar delimiter;  // null for text
    bool canOpen = false;
    bool canClose = false;
};
static_assert(sizeof(Node) <= 32, "a node per few characters: kept to half a cache line");

Node textNode(qsizetype from, qsizetype length, int styles = 0, int link = -1)
{
    Node node;
    node.from = from;
    node.length = length;
    node.styles = styles;
    node.link = link;
    return node;
}

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && !c.isSpace();
}

// ASCII's are every printable character but letters and digits, known without Unicode's tables.
bool isPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128) {
        return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
    }
    return c.isPunct() || c.isSymbol();
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiAlphanumeric(QChar c) { return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

// The blanks that may stand around a link's destination and title: one line break among them at most.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Space ends a destination: ASCII white space only, as the rest of the link syntax.
bool isAsciiSpace(QChar c) { return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r')); }

bool isSchemeCharacter(QChar c)
{
    return isAsciiAlphanumeric(c) || c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

bool isMailboxCharacter(QChar c)
{
    if (isAsciiAlphanumeric(c)) {
        return true;
    }
    switch (c.unicode()) {
    case '.': case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '/': case '=':
    case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~': case '-':
        return true;
    default:
        return false;
    }
}

// A destination as written, its backslash escapes of ASCII punctuation undone.
QString unescaped(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype k = 0; k < raw.size(); ++k) {
        if (raw[k] == QLatin1Char('\\') && k + 1 < raw.size() && isAsciiPunctuation(raw[k + 1])) {
            ++k;
        }
        out += raw[k];
    }
    return out;
}

// Reads each construct forward from where it starts and never tries one stretch of text many ways, so the
// work stays within a small multiple of the text's length whatever the text holds.
class Reader {
public:
    Reader(const QString& source, qsizetype& steps, std::vector<QUrl>& links)
        : m_s(source), m_steps(steps), m_links(links)
    {
    }

    std::vector<Node> read(qsizetype begin, qsizetype end, bool insideLink);

private:
    // Every character the reader looks at comes through here, counted.
    QChar at(qsizetype i) const
    {
        ++m_steps;
        return m_s[i];
    }
    void flush(std::vector<Node>& out);
    // Adds [from, to) of the source to the plain text being gathered; one that does not go on from it
    // (after an escape's backslash) starts a piece of its own.
    void gather(qsizetype from, qsizetype to, std::vector<Node>& out);
    bool codeSpan(qsizetype& i, qsizetype end, std::vector<Node>& out);
    void delimiterRun(qsizetype& i, qsizetype end, std::vector<Node>& out);
    // A link "[label](destination "title")" starting at `i`: the label's end and the whole span's end.
    bool linkAt(qsizetype i, qsizetype end, qsizetype& labelEnd, qsizetype& spanEnd, QString& destination);
    bool autolink(qsizetype& i, qsizetype end, std::vector<Node>& out);

    // The parts of a link after its "(": each reads forward from `i` and gives where it ends, or -1.
    // Past blanks, one line break and the blanks after it.
    qsizetype afterSpace(qsizetype i, qsizetype end) const;
    // Past a backslash and the character it escapes: any but a line break.
    qsizetype afterEscape(qsizetype i, qsizetype end) const;
    // Past "(…)" of characters that are not space, parentheses or a backslash, and escapes.
    qsizetype afterNested(qsizetype i, qsizetype end) const;
    // Past a title in double quotes, single quotes or parentheses.
    qsizetype afterTitle(qsizetype i, qsizetype end) const;
    // Past the closing ")" after optional space.
    qsizetype afterClose(qsizetype i, qsizetype end) const;
    // After a destination ending at `i`: an optional title and the ")", the link's end.
    qsizetype afterTail(qsizetype i, qsizetype end) const;
    // Where "<…>" at `i` closes as a web address or a mail address.
    qsizetype uriClose(qsizetype i, qsizetype end) const;
    qsizetype mailClose(qsizetype i, qsizetype end) const;
    // Whether [i, end) holds half of a surrogate pair. Such text reads no link or autolink from there on,
    // as it always has, so that a message keeps reading the same.
    bool brokenFrom(qsizetype i, qsizetype end);

    // For each "[" the index of its "]", or -1; found in one pass so that many brackets stay cheap.
    std::vector<qsizetype> closingBrackets() const;
    // The starts of the runs of backticks in [begin, end), by length, in order: a run that finds no
    // closer then costs no search through the rest of the text.
    std::unordered_map<qsizetype, std::vector<qsizetype>> backtickRuns(qsizetype begin, qsizetype end) const;
    qsizetype runLength(qsizetype i, qsizetype end) const;

    const QString& m_s;
    qsizetype& m_steps;
    std::vector<QUrl>& m_links;
    qsizetype m_begin = 0;
    std::optional<std::vector<qsizetype>> m_closing;  // made when the first bracket is met
    // Made when the first backtick is met.
    std::optional<std::unordered_map<qsizetype, std::vector<qsizetype>>> m_ticks;
    std::optional<qsizetype> m_lastBroken;  // found when the first link or autolink is tried
    qsizetype m_notLink = -1;  // the last "[" found to open no link: a picture's "![" tries it twice
    qsizetype m_pendingFrom = 0;
    qsizetype m_pendingTo = 0;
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
    if (m_pendingTo > m_pendingFrom) {
        out.push_back(textNode(m_pendingFrom, m_pendingTo - m_pendingFrom));
    }
    m_pendingFrom = m_pendingTo;
}

void Reader::gather(qsizetype from, qsizetype to, std::vector<Node>& out)
{
    if (from != m_pendingTo) {
        flush(out);
        m_pendingFrom = from;
    }
    m_pendingTo = to;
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
            qsizetype from = i + open;
            qsizetype length = j - from;
            const QStringView content = QStringView(m_s).mid(from, length);
            if (length > 2 && content.startsWith(QLatin1Char(' ')) && content.endsWith(QLatin1Char(' '))
                && !content.trimmed().isEmpty()) {
                ++from;
                length -= 2;
            }
            flush(out);
            out.push_back(textNode(from, length, code));
            i = j + open;
            return true;
        }
    }
    gather(i, i + open, out);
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
        gather(i, i + n, out);
        i += n;
        return;
    }
    const QChar before = i > 0 ? m_s[i - 1] : QChar(QLatin1Char(' '));
    const QChar after = i + n < m_s.size() ? m_s[i + n] : QChar(QLatin1Char(' '));
    const bool left = !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
    const bool right = !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
    Node node = textNode(i, n);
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

bool Reader::brokenFrom(qsizetype i, qsizetype end)
{
    if (!m_lastBroken) {
        m_lastBroken = -1;
        const char16_t* text = reinterpret_cast<const char16_t*>(m_s.constData());
        qsizetype k = end - 1;
        for (; k >= m_begin; --k) {
            // Most text holds no surrogate at all: one test tells.
            if ((text[k] & 0xF800) != 0xD800) {
                continue;
            }
            const QChar c(text[k]);
            if ((c.isHighSurrogate() && (k + 1 >= end || !m_s[k + 1].isLowSurrogate()))
                || (c.isLowSurrogate() && (k == 0 || !m_s[k - 1].isHighSurrogate()))) {
                m_lastBroken = k;
                break;
            }
        }
        m_steps += end - 1 - k;
    }
    return *m_lastBroken >= i;
}

qsizetype Reader::afterSpace(qsizetype i, qsizetype end) const
{
    for (bool lineBreak = false; i < end; ++i) {
        const QChar c = at(i);
        if (c == QLatin1Char('\n') && !lineBreak) {
            lineBreak = true;
        } else if (!isBlank(c)) {
            break;
        }
    }
    return i;
}

qsizetype Reader::afterEscape(qsizetype i, qsizetype end) const
{
    return i + 1 < end && at(i + 1) != QLatin1Char('\n') ? i + 2 : -1;
}

qsizetype Reader::afterNested(qsizetype i, qsizetype end) const
{
    for (qsizetype k = i + 1; k < end;) {
        const QChar c = at(k);
        if (c == QLatin1Char(')')) {
            return k + 1;
        }
        if (c == QLatin1Char('(') || isAsciiSpace(c)) {
            return -1;
        }
        k = c == QLatin1Char('\\') ? afterEscape(k, end) : k + 1;
        if (k < 0) {
            return -1;
        }
    }
    return -1;
}

qsizetype Reader::afterTitle(qsizetype i, qsizetype end) const
{
    if (i >= end) {
        return -1;
    }
    const QChar open = at(i);
    const bool parenthesis = open == QLatin1Char('(');
    if (!parenthesis && open != QLatin1Char('"') && open != QLatin1Char('\'')) {
        return -1;
    }
    const QChar close = parenthesis ? QChar(QLatin1Char(')')) : open;
    for (qsizetype k = i + 1; k < end;) {
        const QChar c = at(k);
        if (c == close) {
            return k + 1;
        }
        if (parenthesis && c == QLatin1Char('(')) {
            return -1;
        }
        k = c == QLatin1Char('\\') ? afterEscape(k, end) : k + 1;
        if (k < 0) {
            return -1;
        }
    }
    return -1;
}

qsizetype Reader::afterClose(qsizetype i, qsizetype end) const
{
    const qsizetype k = afterSpace(i, end);
    return k < end && at(k) == QLatin1Char(')') ? k + 1 : -1;
}

qsizetype Reader::afterTail(qsizetype i, qsizetype end) const
{
    if (const qsizetype title = afterTitle(afterSpace(i, end), end); title >= 0) {
        if (const qsizetype close = afterClose(title, end); close >= 0) {
            return close;
        }
    }
    return afterClose(i, end);
}

bool Reader::linkAt(qsizetype i, qsizetype end, qsizetype& labelEnd, qsizetype& spanEnd, QString& destination)
{
    if (!m_closing) {
        m_closing = closingBrackets();
    }
    const qsizetype j = (*m_closing)[size_t(i)];
    if (i == m_notLink || j < 0 || j + 1 >= end || m_s[j + 1] != QLatin1Char('(') || brokenFrom(j + 1, end)) {
        return false;
    }
    labelEnd = j;
    const qsizetype start = afterSpace(j + 2, end);
    // "<destination>", which may hold space.
    if (start < end && at(start) == QLatin1Char('<')) {
        qsizetype k = start + 1;
        while (k < end && at(k) != QLatin1Char('<') && m_s[k] != QLatin1Char('>') && m_s[k] != QLatin1Char('\n')) {
            ++k;
        }
        if (k < end && m_s[k] == QLatin1Char('>')) {
            if (const qsizetype close = afterTail(k + 1, end); close >= 0) {
                destination = unescaped(QStringView(m_s).mid(start + 1, k - start - 1));
                spanEnd = close;
                return true;
            }
        }
    }
    // A bare destination, as long as it goes. Where no title and ")" follow, it may end earlier only where
    // a title starts inside it, at a quote or a parenthesis, and goes on with that title right away.
    std::vector<qsizetype> titleStarts;
    qsizetype k = start;
    while (k < end) {
        const QChar c = at(k);
        if (c == QLatin1Char(')') || isAsciiSpace(c)) {
            break;
        }
        const qsizetype next = c == QLatin1Char('\\') ? afterEscape(k, end)
                               : c == QLatin1Char('(') ? afterNested(k, end)
                                                       : k + 1;
        if (next < 0) {
            break;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            titleStarts.push_back(k);
        }
        k = next;
    }
    qsizetype close = afterTail(k, end);
    for (auto earlier = titleStarts.size(); close < 0 && earlier > 0;) {
        k = titleStarts[--earlier];
        const qsizetype title = afterTitle(k, end);
        close = title < 0 ? -1 : afterClose(title, end);
    }
    if (close < 0) {
        m_notLink = i;
        return false;
    }
    destination = unescaped(QStringView(m_s).mid(start, k - start));
    spanEnd = close;
    return true;
}

qsizetype Reader::uriClose(qsizetype i, qsizetype end) const
{
    constexpr qsizetype longestScheme = 32;
    if (i + 1 >= end || !isAsciiLetter(at(i + 1))) {
        return -1;
    }
    qsizetype k = i + 2;
    while (k < end && k - (i + 1) < longestScheme && isSchemeCharacter(at(k))) {
        ++k;
    }
    if (k == i + 2 || k >= end || at(k) != QLatin1Char(':')) {
        return -1;
    }
    for (++k; k < end; ++k) {
        const QChar c = at(k);
        if (c == QLatin1Char('>')) {
            return k;
        }
        if (c == QLatin1Char('<') || c.unicode() <= 0x20) {
            return -1;
        }
    }
    return -1;
}

qsizetype Reader::mailClose(qsizetype i, qsizetype end) const
{
    qsizetype k = i + 1;
    while (k < end && isMailboxCharacter(at(k))) {
        ++k;
    }
    if (k == i + 1 || k >= end || at(k) != QLatin1Char('@')) {
        return -1;
    }
    // The domain: labels of letters, digits and inner hyphens, 63 at most, joined by dots.
    constexpr qsizetype longestLabel = 63;
    qsizetype label = k + 1;
    for (k = label; k < end; ++k) {
        const QChar c = at(k);
        if (isAsciiAlphanumeric(c) || c == QLatin1Char('-')) {
            continue;
        }
        if (k == label || k - label > longestLabel || m_s[label] == QLatin1Char('-') || m_s[k - 1] == QLatin1Char('-')) {
            return -1;
        }
        if (c != QLatin1Char('.')) {
            return c == QLatin1Char('>') ? k : -1;
        }
        label = k + 1;
    }
    return -1;
}

bool Reader::autolink(qsizetype& i, qsizetype end, std::vector<Node>& out)
{
    // Both kinds start with a character of their own right after the "<": a wall of "<" stops here.
    if (i + 1 >= end || !isMailboxCharacter(m_s[i + 1]) || brokenFrom(i, end)) {
        return false;
    }
    qsizetype close = uriClose(i, end);
    const bool web = close >= 0;
    if (!web) {
        close = mailClose(i, end);
    }
    if (close < 0) {
        return false;
    }
    const QString address = m_s.mid(i + 1, close - i - 1);
    const QUrl url(web ? address : QStringLiteral("mailto:") + address, QUrl::StrictMode);
    if (!opensOutside(url)) {
        return false;
    }
    flush(out);
    m_links.push_back(url);
    out.push_back(textNode(i + 1, close - i - 1, 0, int(m_links.size() - 1)));
    i = close + 1;
    return true;
}

// Pairs openers with closers, nearest first, as CommonMark does: two characters of each side make
// strong, one makes emphasis; tildes pair only with a run of the same length.
// The runs that may still open stand on a stack linked through the nodes. A pair takes every run between
// its two sides off the stack (they are plain text from then on), and a closer that found no opener raises
// the floor of its kind, since openers only ever lose their chance to pair; so each run is passed over a
// bounded number of times. A pair's style is marked at its two ends and spread over the nodes in one pass,
// and each run's text is cut to what it has left once, at the end.
// The styles that pairs of marks give, in the order a node counts them in.
constexpr std::array<int, 3> pairedStyles{emphasis, strong, strikethrough};

void resolve(std::vector<Node>& nodes, qsizetype& steps)
{
    constexpr size_t none = std::numeric_limits<size_t>::max();
    // "*", "_", "~" and "~~": a run of three or more tildes is text from the start.
    const auto kindOf = [](const Node& node) {
        return node.delimiter == QLatin1Char('*') ? 0 : node.delimiter == QLatin1Char('_') ? 1 : 1 + node.count;
    };
    std::array<size_t, 4> floor{};
    // Per node, in one block: the run below it on the stack, and the pairs' style marks.
    struct Aux {
        size_t below = none;
        std::array<int, pairedStyles.size()> marks{};
    };
    std::vector<Aux> aux(nodes.size() + 1);
    size_t top = none;
    const auto mark = [&](size_t from, size_t to, int style) {
        const auto bit = size_t(std::find(pairedStyles.begin(), pairedStyles.end(), style) - pairedStyles.begin());
        ++aux[from].marks[bit];
        --aux[to].marks[bit];
    };
    for (size_t closer = 0; closer < nodes.size(); ++closer) {
        ++steps;
        Node& close = nodes[closer];
        if (close.delimiter.isNull()) {
            continue;
        }
        while (close.canClose && close.count > 0) {
            ++steps;
            const int kind = kindOf(close);
            size_t opener = top;
            while (opener != none && opener >= floor[size_t(kind)] && kindOf(nodes[opener]) != kind) {
                ++steps;
                opener = aux[opener].below;
            }
            if (opener == none || opener < floor[size_t(kind)]) {
                floor[size_t(kind)] = closer;
                break;
            }
            Node& open = nodes[opener];
            const int used = close.delimiter == QLatin1Char('~') ? close.count : (open.count >= 2 && close.count >= 2 ? 2 : 1);
            const int style = close.delimiter == QLatin1Char('~') ? strikethrough : (used == 2 ? strong : emphasis);
            mark(opener + 1, closer, style);
            open.count -= used;
            close.count -= used;
            top = open.count > 0 ? opener : aux[opener].below;
        }
        if (close.canOpen && close.count > 0) {
            aux[closer].below = top;
            top = closer;
        }
    }
    std::array<int, pairedStyles.size()> open{};
    for (size_t k = 0; k < nodes.size(); ++k) {
        ++steps;
        Node& node = nodes[k];
        if (!node.delimiter.isNull()) {
            node.length = node.count;  // what pairing left of the run, all of one character
        }
        for (size_t bit = 0; bit < pairedStyles.size(); ++bit) {
            open[bit] += aux[k].marks[bit];
            if (open[bit] > 0) {
                node.styles |= pairedStyles[bit];
            }
        }
    }
}

// Joins the pieces into runs of one style and link. Each run's text is made at its full size and filled,
// not grown piece by piece.
Formatted runsOf(const QString& source, const std::vector<Node>& nodes, const std::vector<QUrl>& links,
                 qsizetype& steps)
{
    const auto linkOf = [&](int link) { return link < 0 ? QUrl() : links[size_t(link)]; };
    // Each run: its first node, one past its last, and its length.
    struct Span {
        size_t first;
        size_t last;
        qsizetype length;
    };
    std::vector<Span> spans;
    for (size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        ++steps;
        if (node.length == 0) {
            continue;
        }
        if (!spans.empty()) {
            Span& span = spans.back();
            const Node& previous = nodes[span.last - 1];
            if (previous.styles == node.styles
                && (previous.link == node.link || linkOf(previous.link) == linkOf(node.link))) {
                span.last = k + 1;
                span.length += node.length;
                continue;
            }
        }
        spans.push_back({k, k + 1, node.length});
    }
    Formatted runs;
    runs.reserve(qsizetype(spans.size()));
    for (const Span& span : spans) {
        QString text(span.length, Qt::Uninitialized);
        QChar* to = text.data();
        for (size_t k = span.first; k < span.last; ++k) {
            const Node& node = nodes[k];
            steps += node.length;
            std::copy_n(source.constData() + node.from, node.length, to);
            to += node.length;
        }
        runs.append(Run{std::move(text), nodes[span.first].styles, linkOf(nodes[span.first].link)});
    }
    return runs;
}
std::vector<Node> Reader::read(qsizetype begin, qsizetype end, bool insideLink)
{
    std::vector<Node> out;
    m_begin = begin;
    m_pendingFrom = m_pendingTo = begin;
    qsizetype i = begin;
    while (i < end) {
        const QChar c = at(i);
        if (c == QLatin1Char('\\') && i + 1 < end && isAsciiPunctuation(m_s[i + 1])) {
            gather(i + 1, i + 2, out);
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
                gather(i, i + 1, out);
                ++i;
                continue;
            }
            if (image) {
                // Pictures are not shown; the source stays as typed.
                gather(i, spanEnd, out);
                i = spanEnd;
                continue;
            }
            flush(out);
            const QUrl url(destination, QUrl::StrictMode);
            int link = -1;
            if (opensOutside(url)) {
                m_links.push_back(url);
                link = int(m_links.size() - 1);
            }
            std::vector<Node> label = Reader(m_s, m_steps, m_links).read(i + 1, labelEnd, true);
            resolve(label, m_steps);
            for (Node& node : label) {
                ++m_steps;
                if (node.length > 0) {
                    Node piece = textNode(node.from, node.length, node.styles, link);
                    out.push_back(piece);
                }
            }
            i = spanEnd;
        } else {
            gather(i, i + 1, out);
            ++i;
        }
    }
    flush(out);
    return out;
}

Formatted read(const QString& text, qsizetype& steps)
{
    std::vector<QUrl> links;
    std::vector<Node> nodes = Reader(text, steps, links).read(0, text.size(), false);
    resolve(nodes, steps);
    return runsOf(text, nodes, links, steps);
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

#include "conversation/InlineMarkdown.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>

#include <optional>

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
    explicit Reader(const QString& source) : m_s(source) {}

    std::vector<Node> read(qsizetype begin, qsizetype end, bool insideLink);

private:
    void flush(std::vector<Node>& out);
    bool codeSpan(qsizetype& i, qsizetype end, std::vector<Node>& out);
    void delimiterRun(qsizetype& i, qsizetype end, std::vector<Node>& out);
    // A link "[label](destination "title")" starting at `i`: the label's end and the whole span's end.
    bool linkAt(qsizetype i, qsizetype end, qsizetype& labelEnd, qsizetype& spanEnd, QString& destination);
    bool autolink(qsizetype& i, qsizetype end, std::vector<Node>& out);

    // For each "[" the index of its "]", or -1; found in one pass so that many brackets stay cheap.
    static std::vector<qsizetype> closingBrackets(const QString& s);

    const QString& m_s;
    std::optional<std::vector<qsizetype>> m_closing;  // made when the first bracket is met
    QString m_pending;
};

std::vector<qsizetype> Reader::closingBrackets(const QString& s)
{
    std::vector<qsizetype> closing(size_t(s.size()), -1);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\')) {
            ++i;
        } else if (s[i] == QLatin1Char('[')) {
            open.push_back(i);
        } else if (s[i] == QLatin1Char(']') && !open.empty()) {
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

qsizetype runLength(const QString& s, qsizetype i, qsizetype end)
{
    qsizetype j = i;
    while (j < end && s[j] == s[i]) {
        ++j;
    }
    return j - i;
}

bool Reader::codeSpan(qsizetype& i, qsizetype end, std::vector<Node>& out)
{
    const qsizetype open = runLength(m_s, i, end);
    for (qsizetype j = i + open; j < end;) {
        if (m_s[j] != QLatin1Char('`')) {
            ++j;
            continue;
        }
        const qsizetype close = runLength(m_s, j, end);
        if (close == open) {
            QString content = m_s.mid(i + open, j - i - open);
            if (content.size() > 2 && content.startsWith(QLatin1Char(' ')) && content.endsWith(QLatin1Char(' '))
                && !content.trimmed().isEmpty()) {
                content = content.mid(1, content.size() - 2);
            }
            flush(out);
            out.push_back(textNode(content, code));
            i = j + close;
            return true;
        }
        j += close;
    }
    m_pending += m_s.mid(i, open);
    i += open;
    return false;
}

void Reader::delimiterRun(qsizetype& i, qsizetype end, std::vector<Node>& out)
{
    const QChar c = m_s[i];
    const qsizetype n = runLength(m_s, i, end);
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
        m_closing = closingBrackets(m_s);
    }
    const qsizetype j = (*m_closing)[size_t(i)];
    if (j < 0 || j + 1 >= end || m_s[j + 1] != QLatin1Char('(')) {
        return false;
    }
    labelEnd = j;
    static const QRegularExpression tail(
        QStringLiteral(R"(\([ \t]*\n?[ \t]*(?:<([^<>\n]*)>|((?:[^\s()\\]|\\.|\((?:[^\s()\\]|\\.)*\))*))(?:[ \t]*\n?[ \t]*(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|\((?:[^()\\]|\\.)*\)))?[ \t]*\n?[ \t]*\))"));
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
    QRegularExpressionMatch match = uri.match(view, i, QRegularExpression::NormalMatch,
                                              QRegularExpression::AnchorAtOffsetMatchOption);
    QUrl url;
    if (match.hasMatch()) {
        url = QUrl(match.captured(1), QUrl::StrictMode);
    } else {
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
// Openers only ever lose their chance to pair, so where one closer found none, a later closer of the same
// kind need not look again: that keeps many unpaired marks cheap.
void resolve(std::vector<Node>& nodes)
{
    QHash<QPair<QChar, int>, size_t> bottom;
    for (size_t closer = 0; closer < nodes.size(); ++closer) {
        Node& close = nodes[closer];
        while (!close.delimiter.isNull() && close.canClose && close.count > 0) {
            const QPair<QChar, int> kind{close.delimiter, close.delimiter == QLatin1Char('~') ? close.count : 0};
            const size_t floor = bottom.value(kind, 0);
            std::optional<size_t> opener;
            for (size_t k = closer; k-- > floor;) {
                const Node& open = nodes[k];
                if (open.delimiter == close.delimiter && open.canOpen && open.count > 0
                    && (close.delimiter != QLatin1Char('~') || open.count == close.count)) {
                    opener = k;
                    break;
                }
            }
            if (!opener) {
                bottom.insert(kind, closer);
                break;
            }
            Node& open = nodes[*opener];
            const int used = close.delimiter == QLatin1Char('~') ? close.count : (open.count >= 2 && close.count >= 2 ? 2 : 1);
            const int style = close.delimiter == QLatin1Char('~') ? strikethrough : (used == 2 ? strong : emphasis);
            for (size_t k = *opener + 1; k < closer; ++k) {
                Node& between = nodes[k];
                if (!between.delimiter.isNull()) {
                    // An unpaired run inside the span is plain text from now on.
                    between.text = QString(between.count, between.delimiter);
                    between.delimiter = QChar();
                }
                between.styles |= style;
            }
            open.count -= used;
            close.count -= used;
            open.text = QString(open.count, open.delimiter);
            close.text = QString(close.count, close.delimiter);
        }
    }
}

Formatted runsOf(const std::vector<Node>& nodes)
{
    Formatted runs;
    for (const Node& node : nodes) {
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
    qsizetype i = begin;
    while (i < end) {
        const QChar c = m_s[i];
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
            std::vector<Node> label = Reader(m_s).read(i + 1, labelEnd, true);
            resolve(label);
            for (const Run& run : runsOf(label)) {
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

} // namespace

Formatted parse(const QString& text)
{
    std::vector<Node> nodes = Reader(text).read(0, text.size(), false);
    resolve(nodes);
    return runsOf(nodes);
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

/*
 * Checks the inline Markdown reader by feeding it short texts and comparing what comes back. parse
 * turns a text into Formatted, a sequence of Run pieces that each carry text, style flags and a
 * link; html then renders such a sequence, and readingCost reports how much work reading a text
 * took. Each test walks a table of cases and keeps going after a mismatch, so one run shows every
 * failing row. The tests share no state and can run in any order.
 */
#include "conversation/InlineMarkdown.h"

#include <QColor>

#include <QColor>

#include <gtest/gtest.h>

using namespace InlineMarkdown;

namespace {

// Leaving out `link` gives an empty QUrl, which is how the tables write a piece that is not a
// link.
Run run(const QString& text, int styles = 0, const QString& link = {}) { return Run{text, styles, QUrl(link)}; }

// Spells the runs out for failure messages: a plain "a " reads as [a |0|], so a wrong split, style
// or link can be told apart.
std::string show(const Formatted& runs)
{
    QString out;
    for (const Run& piece : runs) {
        out += QStringLiteral("[%1|%2|%3]").arg(piece.text).arg(piece.styles).arg(piece.link.toString());
    }
    return out.toStdString();
}

} // namespace

// The comparison covers the whole sequence, so where one run ends and the next begins counts as
// much as the text. Neighbouring stretches with equal styles and link must arrive as one run: in
// the escapes row the freed characters join the text around them, and `\a` keeps its backslash.
TEST(InlineMarkdown, ReadsInlineOnlyAndKeepsEverythingElseAsTyped)
{
    const struct {
        const char* name;
        QString text;
        Formatted expected;
    } cases[] = {
        {"block syntax and spacing stay", "# Title\n- item\n\n  two  spaces\n```\ncode", {run("# Title\n- item\n\n  two  spaces\n```\ncode")}},
        {"single asterisks emphasise", "a *b* c", {run("a "), run("b", emphasis), run(" c")}},
        {"double marks make strong", "**s** and __t__", {run("s", strong), run(" and "), run("t", strong)}},
        {"triple marks make both", "***both***", {run("both", emphasis | strong)}},
        {"a code span keeps its marks", "run `*x* _y_` now", {run("run "), run("*x* _y_", code), run(" now")}},
        {"strikethrough", "~~gone~~ here", {run("gone", strikethrough), run(" here")}},
        {"backslash escapes", R"(\*not\* \[x\](y) \a)", {run(R"(*not* [x](y) \a)")}},
        {"markup shows literally", "<b>x</b> <img src=x.png>", {run("<b>x</b> <img src=x.png>")}},
        {"unclosed marks and intraword underscores", "*open snake_case_name **half", {run("*open snake_case_name **half")}},
        {"a web link", "see [the site](https://example.com/a?b=1) now",
         {run("see "), run("the site", 0, "https://example.com/a?b=1"), run(" now")}},
        {"emphasis inside a link", "[*x*](http://e.example)", {run("x", emphasis, "http://e.example")}},
        {"mail links", "[me](mailto:me@example.com) <you@example.com>",
         {run("me", 0, "mailto:me@example.com"), run(" "), run("you@example.com", 0, "mailto:you@example.com")}},
        {"an autolink", "<https://a.example/x>", {run("https://a.example/x", 0, "https://a.example/x")}},
        {"a picture stays as typed", "![alt](https://x.example/p.png)", {run("![alt](https://x.example/p.png)")}},
        {"a bracket without a destination", "[x] and [y](", {run("[x] and [y](")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.text), c.expected) << c.name << ": " << show(parse(c.text));
    }
}

// Only web and mail links open; any other scheme, a relative address or the app's own scheme stays
// plain text, so a click on agent-written text cannot open files or programs.
TEST(InlineMarkdown, OnlyWebAndMailLinksOpen)
{
    const struct {
        QString text;
        bool linked;
    } cases[] = {
        {"[x](https://example.com)", true},
        {"[x](HTTP://EXAMPLE.COM)", true},
        {"[x](mailto:a@example.com)", true},
        {"[x](file:///etc/passwd)", false},
        {"[x](skelbrune://callback?code=1)", false},
        {"[x](javascript:alert(1))", false},
        {"[x](relative/path.md)", false},
        {"[x](https:/no-host)", false},
        {"[x](mailto:)", false},
        {"<file:///etc/passwd>", false},
        {"<ssh://host/x>", false},
    };
    for (const auto& c : cases) {
        const Formatted runs = parse(c.text);
        // A refused link still yields runs holding its text, so a count of runs would prove
        // nothing; what matters is whether one of them carries a link.
        const bool linked = std::any_of(runs.begin(), runs.end(), [](const InlineMarkdown::Run& piece) { return !piece.link.isEmpty(); });
        EXPECT_EQ(linked, c.linked) << c.text.toStdString();
        // Rendering the same runs checks that html agrees with parse. None of the texts in the
        // table contains "href", so finding it means an anchor was written.
        EXPECT_EQ(html(runs, Qt::white, 3).contains("href"), c.linked) << c.text.toStdString();
    }
    // Here the typed text itself contains "href", so the check looks for the escaped form of the
    // tag instead of the word's absence.
    EXPECT_TRUE(html(parse("<a href=\"file:///x\">t</a> & \"q\""), Qt::white, 3).contains("&lt;a href=&quot;file:///x&quot;&gt;"));
}

// Marks that nest, overlap, stay unmatched or share a run: which pairs form, what becomes text and which
// styles reach which stretch.
TEST(InlineMarkdown, PairsNestedOverlappingAndUnmatchedMarks)
{
    // Styles are flags, so emphasis within emphasis adds nothing. In `*a**b*` the middle stars
    // close the first pair and open the second, and the two emphasised letters merge into the
    // single run "ab". A backtick run closes only at one of equal length, and a star inside a code
    // span or link text does not pair with one outside it.
    const struct {
        QString text;
        Formatted expected;
    } cases[] = {
        {"*a _b **c d** e_ f*", {run("a b ", emphasis), run("c d", emphasis | strong), run(" e f", emphasis)}},
        {"**a *b* c**", {run("a ", strong), run("b", emphasis | strong), run(" c", strong)}},
        {"*a **b* c**", {run("a b c", emphasis)}},
        {"_a *b_ c*", {run("a *b", emphasis), run(" c*")}},
        {"*a _b* c_", {run("a _b", emphasis), run(" c_")}},
        {"*a *b *c", {run("*a *b *c")}},
        {"a* b* *c*", {run("a* b* "), run("c", emphasis)}},
        {"*a**b*", {run("ab", emphasis)}},
        {"****a****", {run("a", strong)}},
        {"_a_b_ c_", {run("a_b", emphasis), run(" c_")}},
        {"~a ~~b~~ c~", {run("a b c", strikethrough)}},
        {"~~a~ b~~", {run("a~ b", strikethrough)}},
        {"`a`` b` ``c``", {run("a`` b", code), run(" "), run("c", code)}},
        {"``` a ` b `` c", {run("``` a ` b `` c")}},
        {R"(\``a` b`)", {run("`"), run("a", code), run(" b`")}},
        {R"(`a\`b`)", {run(R"(a\)", code), run("b`")}},
        {"*a `b* c` d*", {run("a ", emphasis), run("b* c", emphasis | code), run(" d", emphasis)}},
        {"[*a](http://x.example) b*", {run("*a", 0, "http://x.example"), run(" b*")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.text), c.expected) << c.text.toStdString() << ": " << show(parse(c.text));
    }
}

// A message shaped to make a reader backtrack, look over the rest of the text at each mark or rebuild
// long runs as it pairs them still costs a few steps per character: at this size any of that would
// cost hundreds of times more.
TEST(InlineMarkdown, ReadsAnyTextInStepsLinearInItsLength)
{
    constexpr qsizetype size = 32 * 1024;
    // The limit for 32768 characters is 524288 steps, while a reader that rescans the whole text
    // at each character would need about a billion.
    constexpr qsizetype stepsPerCharacter = 16;
    const auto repeated = [](const QString& unit) {
        // The division rounds down, so one more unit is added before the cut: a unit of 7
        // characters fits 4681 times, giving 32767, and the 4682nd takes it past 32768.
        QString text = unit.repeated(size / unit.size() + 1);
        text.truncate(size);
        return text;
    };
    const QString half(size / 2, QLatin1Char('*'));
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"links followed by blanks", repeated("[a](" + QString(200, ' ') + "x ")},
        {"links followed by tabs and a line break", repeated("[a](" + QString(100, '\t') + '\n' + QString(100, '\t') + "x ")},
        {"a title that never closes", repeated("[a](x \"")},
        {"nested parentheses", repeated("[a](x(y(z ")},
        {"opening angle brackets", QString(size, '<')},
        {"autolinks that never close", repeated("<http://a.example/x <a@b.example ")},
        {"two long runs of the same mark", half + 'a' + half},
        {"nested brackets", QString(size / 2, '[') + QString(size / 2, ']')},
        {"backtick runs", repeated("`` ` ")},
    };
    for (const auto& c : cases) {
        const qsizetype cost = readingCost(c.text);
        // Without this lower bound a counter that stayed at zero would pass the upper one.
        EXPECT_GE(cost, c.text.size()) << c.name << ": every character is looked at";
        // The limit follows the text's own length because the row with two runs of stars is one
        // character longer than `size`.
        EXPECT_LE(cost, stepsPerCharacter * c.text.size()) << c.name;
    }
}

/*
 * Builds one PermissionCard and one QuestionCard from requests whose texts run past every limit,
 * then compares what the labels show with what the tooltips and accessible names say. longText
 * makes the input, toolTipText and shownText read the widgets back, and a table pairs each widget
 * with its own limit. The table holds bare pointers into the cards, so the cards have to outlive
 * it. A last card with a short title shows that text which fits is left whole.
 */
#include "ClaudeCardRequests.h"
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "cards/QuestionOption.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

using namespace ClaudeCardRequests;

namespace {

// Words with a control character between them, far longer than any label shows.
QString longText(QChar letter)
{
    // Each round adds nine characters (seven letters, a space, an escape), so 1,112 rounds give
    // 10,008, well past the 4096 at which even the whole text is capped.
    QString text;
    while (text.size() < 10'000) {
        text += QString(7, letter) + QStringLiteral(" \x1b");
    }
    return text;
}

// Read as Qt reads a tooltip: markup when it looks like markup.
QString toolTipText(const QWidget& widget)
{
    const QString tip = widget.toolTip();
    return unisolated(Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip);
}

QString shownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return unisolated(label->text());
    }
    return {};
}

} // namespace

// Every short label of outside text lays out only what it can show, cut with "…"; the whole text, capped,
// is its accessible name and tooltip.
TEST(OutsideLabels, CapWhatTheyLayOutAndDescribeTheWhole)
{
    const QString title = longText(QLatin1Char('t'));
    const QString tool = longText(QLatin1Char('o'));
    const QString question = longText(QLatin1Char('q'));
    const QString label = longText(QLatin1Char('l'));
    const QString description = longText(QLatin1Char('d'));
    const QString header = longText(QLatin1Char('h'));
    ClaudePermissionRequest request = permission(title);
    request.tool = tool;
    PermissionCard permissionCard(request, [](const ClaudePermissionAnswer&) {});
    ClaudePermissionRequest::Question asked{question, header, {{label, description}}, false};
    QuestionCard questionCard(questions({asked}), [](const ClaudePermissionAnswer&) {}, [] {});
    const auto* option = questionCard.findChild<QuestionOption*>();
    // Has to come before the table below, which calls findChild through this pointer.
    ASSERT_NE(option, nullptr);

    // The cap counts raw characters, before the escapes go. The first 4096 hold 455 groups of nine
    // and one more letter, so 455 escapes drop out and 3641 characters stay in front of the "…".
    const auto expectedWhole = [&](const QString& raw) {
        return QString(raw.left(4096)).remove(QChar(0x1b)) + QChar(0x2026);
    };
    const struct {
        const char* name;
        const QWidget* shown;      // the label laid out
        const QWidget* described;  // what carries the tooltip and accessible name
        QString raw;
        // Counted in raw characters too, and without the card's own words in `ours`: at 400, 44
        // escapes drop out and 356 characters are left.
        qsizetype limit;
        QString ours;
    } cases[] = {
        {"permission title", &permissionCard.title(), &permissionCard.title(), title, 400, QStringLiteral("Claude wants to ")},
        {"permission tool", permissionCard.findChild<QLabel*>("tool"), permissionCard.findChild<QLabel*>("tool"), tool, 200, {}},
        {"question text", questionCard.findChild<QLabel*>("question"), questionCard.findChild<QLabel*>("question"), question,
         1200, {}},
        {"option label", option->findChild<QLabel*>("label"), option, label, 400, {}},
        {"option description", option->findChild<QLabel*>("description"), option->findChild<QLabel*>("description"),
         description, 800, {}},
        {"question header", nullptr, questionCard.findChild<QWidget*>("header"), header, 200, {}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.described, nullptr) << c.name;
        // The question header has no label to read, so just its name and tooltip are compared.
        if (c.shown) {
            EXPECT_EQ(shownText(*c.shown), c.ours + QString(c.raw.left(c.limit)).remove(QChar(0x1b)) + QChar(0x2026)) << c.name;
        }
        EXPECT_EQ(c.described->accessibleName(), c.ours + expectedWhole(c.raw)) << c.name;
        EXPECT_EQ(toolTipText(*c.described), c.ours + expectedWhole(c.raw)) << c.name;
    }

    // The tags must survive toolTipText, which reads markup as Qt would; they do so only if the
    // tooltip carries them escaped.
    PermissionCard shortOne(permission(QStringLiteral("Run <b>make</b>")), [](const ClaudePermissionAnswer&) {});
    EXPECT_EQ(unisolated(shortOne.title().text()), QStringLiteral("Claude wants to run <b>make</b>"));
    EXPECT_EQ(shortOne.title().accessibleName(), QStringLiteral("Claude wants to run <b>make</b>"));
    EXPECT_EQ(toolTipText(shortOne.title()), QStringLiteral("Claude wants to run <b>make</b>"));
}

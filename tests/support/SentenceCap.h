#pragma once

#include "ui/TextLabel.h"

#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

// Error and notice sentences that quote a peer's words, as long as a peer can make them: for checking that a
// label shows only their start.
namespace SentenceCap {

// Far more characters than any label shows, on one line.
inline QString longWords()
{
    return QStringLiteral("no route to host ").repeated(3000);
}

// A few hundred characters, each line a word: far more lines than any label shows.
inline QString manyLines()
{
    return QStringLiteral("refused\n").repeated(400);
}

// `label` shows the start of `quoted`, cut with "…": no more than TextLabel::sentenceLines lines and what
// they hold; its tooltip and accessible name carry more of it.
inline void expectStartShown(const QLabel& label, const QString& quoted, const char* where)
{
    QString shown = label.text();
    shown.remove(QChar(0x2068)).remove(QChar(0x2069));
    // Compared in parts, and never printed whole: a failure would print megabytes.
    EXPECT_LE(shown.count(QLatin1Char('\n')), TextLabel::sentenceLines - 1) << where;
    EXPECT_LE(shown.size(), TextLabel::outsideLimit(TextLabel::sentenceLines) + 200) << where;
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << where << ": " << shown.right(40).toStdString();
    const QString firstLine = quoted.section(QLatin1Char('\n'), 0, 0).left(60);
    EXPECT_TRUE(shown.contains(firstLine)) << where << ": " << shown.left(80).toStdString();
    EXPECT_TRUE(label.accessibleName().contains(quoted.left(TextLabel::charactersPerLine))) << where;
    EXPECT_FALSE(label.toolTip().isEmpty()) << where;
}

} // namespace SentenceCap

/*
 * Tests the widgets a command card is built from: the header, the rows and the card around them.
 * SampleCard assembles one shown card, which the row test measures, samples by pixel and clicks,
 * and which the gallery test renders to check the card's margins. The header test builds its own
 * headers, with and without a subtitle.
 */
#include "commands/CardHeader.h"
#include "commands/CardRow.h"
#include "commands/CommandCard.h"
#include "commands/CommandTheme.h"
#include "support/Gallery.h"
#include "ui/CircleIconButton.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QLabel* trailingLabel(const QString& text)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Theme::palette.secondary.color());
    label->setPalette(colours);
    return label;
}

// A card with a header and three rows: the second selected, the third with a detail line.
struct SampleCard {
    // The header's callback captures this, so a SampleCard must stay where it was built. The row
    // and header pointers are borrowed: those widgets sit inside the card and go with it.
    int closed = 0;
    QList<CardRow*> rows;
    CardHeader* header = nullptr;
    std::unique_ptr<CommandCard> card;

    SampleCard()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new CardHeader(QStringLiteral("Model"), QStringLiteral("Claude Code"), [this] { ++closed; });
        column->addWidget(header);
        rows = {new CardRow(QStringLiteral("Default"), std::nullopt, std::nullopt, false),
                new CardRow(QStringLiteral("Opus"), QStringLiteral("[effort]"), std::nullopt, true, trailingLabel("✓")),
                new CardRow(QStringLiteral("Sonnet"), std::nullopt, QStringLiteral("Fast and capable"), false)};
        for (CardRow* row : rows) {
            column->addWidget(row);
        }
        card = std::make_unique<CommandCard>(content);
        // Takes the height from the size hint so that the rows aren't stretched, then shows the
        // card and runs pending events, so the geometry is settled before a test reads it.
        card->resize(360, card->sizeHint().height());
        card->show();
        QApplication::processEvents();
    }
};

} // namespace

// Covers height, fill and clicks on one card, ending with the selected row deselected.
TEST(CardPieces, RowsKeepTheirHeightsFillWhenSelectedAndTakeClicksEverywhere)
{
    SampleCard sample;
    const struct {
        int row;
        int height;
        bool selected;
    } cases[] = {{0, 34, false}, {1, 34, true}, {2, 44, false}};
    for (const auto& expected : cases) {
        CardRow& row = *sample.rows[expected.row];
        // Allows up to 4 pixels above the nominal height: a plain row passes from 34 to 37, the
        // one with a detail line from 44 to 47.
        EXPECT_GE(row.height(), expected.height) << expected.row;
        EXPECT_LT(row.height(), expected.height + 4) << expected.row;
        EXPECT_EQ(row.isSelected(), expected.selected);
    }
    const QImage image = Gallery::render(*sample.card);
    const CardRow& selected = *sample.rows[1];
    // Halfway across and 3 pixels below the top edge, clear of the text, so the sample shows the
    // row's background. The unselected row is sampled at the matching spot for comparison.
    const QPoint empty = selected.mapTo(sample.card.get(), QPoint(selected.width() / 2, 3));
    const QColor fill = Gallery::at(image, empty);
    const QColor plain = Gallery::at(image, sample.rows[0]->mapTo(sample.card.get(), QPoint(sample.rows[0]->width() / 2, 3)));
    EXPECT_GT(fill.blue(), plain.blue() + 30) << fill.name().toStdString();
    EXPECT_EQ(sample.rows[1]->fill(), Theme::palette.accent.opacity(0.22).color());

    int clicks = 0;
    QObject::connect(sample.rows[1], &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // One click lands near the top edge, away from the text, and the next on the trailing label.
    // Both must count as clicks of the row, hence 2.
    QTest::mouseClick(sample.rows[1], Qt::LeftButton, {}, QPoint(sample.rows[1]->width() / 2, 2));
    QWidget* trailing = sample.rows[1]->findChild<QLabel*>();
    ASSERT_NE(trailing, nullptr);
    QTest::mouseClick(trailing, Qt::LeftButton, {}, trailing->rect().center());
    EXPECT_EQ(clicks, 2);
    sample.rows[1]->setSelected(false);
    // A deselected row has a fully transparent fill.
    EXPECT_EQ(sample.rows[1]->fill().alpha(), 0);
}

TEST(CardPieces, HeaderShowsItsSubtitleOnlyWhenGivenAndClosesThroughItsButton)
{
    int closed = 0;
    CardHeader bare(QStringLiteral("Usage"), std::nullopt, [&closed] { ++closed; });
    EXPECT_EQ(bare.titleLabel()->text(), QStringLiteral("Usage"));
    // Without a subtitle no label is created, rather than an empty one.
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    EXPECT_EQ(bare.closeButton()->symbol(), QStringLiteral("xmark"));
    EXPECT_EQ(bare.closeButton()->accessibleName(), QStringLiteral("Close"));
    // The header is sized and shown first so that its button is laid out when it is clicked.
    bare.resize(300, bare.sizeHint().height());
    bare.show();
    QTest::mouseClick(bare.closeButton(), Qt::LeftButton, {}, bare.closeButton()->rect().center());
    EXPECT_EQ(closed, 1);

    // The tags must stay literal text; a label left to detect the format itself could render them
    // as bold.
    CardHeader titled(QStringLiteral("Usage"), QStringLiteral("<b>not markup</b>"), [] {});
    ASSERT_NE(titled.subtitleLabel(), nullptr);
    EXPECT_EQ(titled.subtitleLabel()->textFormat(), Qt::PlainText);
    EXPECT_GT(titled.sizeHint().height(), bare.sizeHint().height());
}

TEST(Gallery, CommandCardWithHeaderAndRows)
{
    SampleCard sample;
    const QImage image = Gallery::renderBoth(*sample.card, QStringLiteral("command-card-rows"));
    // The content is inset 12 on every side and the card is as high as it.
    const QSize size = sample.card->size();
    // At the sample's width of 360 the content is 336 wide.
    EXPECT_EQ(sample.card->content()->geometry(), QRect(12, 12, size.width() - 24, size.height() - 24));
    // The last row's bottom edge meets the lower inset, so no spare space is left under the rows.
    EXPECT_EQ(sample.rows[2]->mapTo(sample.card.get(), QPoint(0, sample.rows[2]->height())).y(), size.height() - 12);
    EXPECT_GT(Gallery::brightPixels(image, image.rect()), 0);
}

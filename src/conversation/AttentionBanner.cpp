/*
 * Lays out a mark, a sentence and a button in one row and keeps the sentence in step with the
 * panel's snapshot. A snapshot change leads to refresh(), which picks one of two sentences; the
 * button answers through the panel by setting `interactiveTerminal` in its state. The panel is
 * held by reference, so it must outlive the banner.
 */
#include "conversation/AttentionBanner.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
}

AttentionBanner::AttentionBanner(ConversationPanel& panel, QWidget* parent) :
      QWidget(parent), m_panel(panel),
      m_text(TextLabel::paragraph({}, OverlayStyle::metadata(), ConversationContentTheme::rows.secondary.color(),
                                  TextLabel::Lines::one, TextLabel::Select::no, this)),
      m_open(new PanelTextButton(
          QStringLiteral("Open terminal…"), OverlayStyle::metadata(), ConversationContentTheme::rows.button.color(),
          [this] { m_panel.update([](auto& state) { state.interactiveTerminal = true; }); }, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ConversationContentTheme::rows.bannerSpacing);
    row->addWidget(new SymbolMark(QStringLiteral("exclamationmark.circle"),
                                  ConversationContentTheme::rows.attention.color(),
                                  OverlayStyle::metadata().pixelSize(), this),
                   0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    // The stretch takes the spare width: the sentence stays at the left, the button at the right
    // end.
    row->addStretch(1);
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        // Compares the parts refresh() reads; one read there but left out here would leave a stale
        // sentence.
        if (!samePart(now, before, &ConversationSnapshot::hookReview, &ConversationSnapshot::startupAttention)) {
            refresh();
        }
    });
    // The label was made with empty text, so it gets its first sentence here without waiting for a
    // change.
    refresh();
}

void AttentionBanner::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    m_text->setText(now.hookReview || now.startupAttention ? QStringLiteral("Setup needs your attention")
                                                                       : QStringLiteral("Waiting for your answer"));
}

QString AttentionBanner::text() const { return m_text->text(); }

/*
 * Shows a symbol beside wrapped text whose wording follows the panel's snapshot. The constructor
 * builds the row once; refresh then sets the symbol, colour and text from the current snapshot, at
 * construction and whenever a watched part of it changes. The choice between the wordings is made
 * afresh each time, so nothing of an earlier state lingers.
 */
#include "conversation/OutsideTerminalNote.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "ui/OverlayStyle.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
}

OutsideTerminalNote::OutsideTerminalNote(ConversationPanel& panel, QWidget* parent) :
      QWidget(parent), m_panel(panel),
      m_symbol(new SymbolMark(QStringLiteral("terminal"), ConversationContentTheme::rows.secondary.color(),
                              OverlayStyle::metadata().pixelSize(), this)),
      m_text(TextLabel::paragraph({}, OverlayStyle::metadata(), ConversationContentTheme::rows.secondary.color(),
                                  TextLabel::Lines::wrapped, TextLabel::Select::no, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ConversationContentTheme::rows.noteSpacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(ConversationContentTheme::rows.labelSpacing);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    column->addLayout(row);
    // The parts compared are those refresh reads; a further one read there must be compared here
    // too, or the note goes stale.
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        if (!samePart(now, before, &ConversationSnapshot::agent, &ConversationSnapshot::choosingCodex)
            || now.facts.cardPending != before.facts.cardPending) {
            refresh();
        }
    });
    refresh();
}

void OutsideTerminalNote::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    // Without an agent the choosing flag counts for nothing, and the note falls through to the
    // terminal wordings.
    const bool choosing = agent && now.choosingCodex;
    m_symbol->setVisible(!choosing);
    TextLabel::setParagraphColour(
        *m_text,
        (choosing ? ConversationContentTheme::rows.primary : ConversationContentTheme::rows.secondary).color());
    // The first case that holds wins: for an agent with `herdrOwned` set while a card is pending,
    // the text is the Herdr one.
    if (choosing) {
        m_text->setText(QStringLiteral("Choose the Codex conversation you want to open."));
    } else if (agent && agent->herdrOwned) {
        m_text->setText(QStringLiteral("Connect Herdr to reply"));
    } else if (now.facts.cardPending) {
        // The card below answers it here.
        m_text->setText(QStringLiteral("Replies are typed into its terminal tab."));
    } else {
        m_text->setText(QStringLiteral("Replies are typed into its terminal tab. Answer permission prompts there."));
    }
}

QString OutsideTerminalNote::text() const { return m_text->text(); }

// isVisibleTo leaves the note's own visibility out, so the answer holds even while the note or its
// window is hidden.
bool OutsideTerminalNote::showsSymbol() const { return m_symbol->isVisibleTo(this); }

#include "conversation/AttentionBanner.h"

#include "conversation/ConversationPanel.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/OverlayStyle.h"
#include "rail/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

AttentionBanner::AttentionBanner(ConversationPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel), m_label(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(OverlayStyle::metadata());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::palette.systemOrange.color());
    m_label->setPalette(palette);
    row->addWidget(m_label, 1);
    for (const auto signal : {&HerdrClient::changed, &HerdrClient::inventoryChanged, &HerdrClient::selectedIDChanged}) {
        connect(&panel.hub(), signal, this, &AttentionBanner::refresh);
    }
    connect(&panel, &ConversationPanel::stateChanged, this, &AttentionBanner::refresh);
    refresh();
}

void AttentionBanner::refresh()
{
    m_label->setText(m_panel.hookReview()         ? QStringLiteral("Hook review required")
                     : m_panel.startupAttention() ? QStringLiteral("Setup needs attention")
                                                  : QStringLiteral("Needs your answer"));
}

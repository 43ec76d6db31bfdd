#include "conversation/TerminalControlsPad.h"

#include "conversation/ConversationPanel.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/OverlayStyle.h"
#include "rail/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

TerminalControlsPad::TerminalControlsPad(ConversationPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel), m_label(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(OverlayStyle::metadata());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::palette.secondary.color());
    m_label->setPalette(palette);
    row->addWidget(m_label, 1);
    for (const auto signal : {&HerdrClient::changed, &HerdrClient::inventoryChanged, &HerdrClient::selectedIDChanged}) {
        connect(&panel.hub(), signal, this, &TerminalControlsPad::refresh);
    }
    connect(&panel, &ConversationPanel::stateChanged, this, &TerminalControlsPad::refresh);
    refresh();
}

void TerminalControlsPad::refresh()
{
    const auto agent = m_panel.agent();
    m_label->setText(agent ? QStringLiteral("Terminal controls") : QString());
}

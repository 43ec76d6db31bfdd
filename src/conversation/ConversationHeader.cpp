#include "conversation/ConversationHeader.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/CircleIconButton.h"
#include "rail/OverlayStyle.h"
#include "rail/PanelTextButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(QWidget* parent, const QFont& font, const Theme::Rgba& color)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.color());
    label->setPalette(palette);
    return label;
}

} // namespace

ConversationHeader::ConversationHeader(ConversationPanel& panel, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_panel(panel)
{
    const auto& theme = ConversationTheme::window;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ConversationTheme::frame.headerSpacing);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_title = plainLabel(this, OverlayStyle::title(), theme.title);
    m_status = plainLabel(this, OverlayStyle::metadata(), theme.status);
    names->addWidget(m_title);
    names->addWidget(m_status);
    row->addLayout(names, 1);
    m_openTerminal = new PanelTextButton(QStringLiteral("Open terminal…"), OverlayStyle::metadata(), theme.status.color(),
                                         [this] {
                                             m_panel.update([](auto& state) { state.interactiveTerminal = true; });
                                         },
                                         this);
    m_openTerminal->setSymbol(QStringLiteral("terminal"));
    row->addWidget(m_openTerminal);
    row->addWidget(new CircleIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Collapse"),
                                        [this] { m_panel.setCompact(!m_panel.state().compact); }, this));
    row->addWidget(new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close"),
                                        [close = std::move(close)] {
                                            if (close) {
                                                close();
                                            }
                                        },
                                        this));
    for (const auto signal : {&HerdrClient::changed, &HerdrClient::inventoryChanged, &HerdrClient::selectedIDChanged}) {
        connect(&panel.hub(), signal, this, &ConversationHeader::refresh);
    }
    connect(&panel, &ConversationPanel::stateChanged, this, &ConversationHeader::refresh);
    refresh();
}

void ConversationHeader::refresh()
{
    const auto agent = m_panel.agent();
    m_title->setText(agent ? OutsideText::line(m_panel.displayTitle()) : QString());
    m_status->setText(m_panel.statusLabel());
    m_openTerminal->setVisible(agent && !agent->isExternal() && !agent->isCodexLive() && agent->terminalID);
}

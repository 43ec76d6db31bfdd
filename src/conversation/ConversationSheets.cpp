#include "conversation/ConversationSheets.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "conversation/SheetLayer.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/OverlayStyle.h"
#include "rail/PanelTextButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// A plain sheet: its text and a "Close" button.
QWidget* plainSheet(const QString& text, std::function<void()> close)
{
    auto* sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 46));
    palette.setColor(QPalette::WindowText, Theme::palette.primary.color());
    sheet->setPalette(palette);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 14, 16, 14);
    auto* label = new QLabel(text, sheet);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OverlayStyle::metadata());
    column->addWidget(label);
    column->addWidget(new PanelTextButton(QStringLiteral("Close"), OverlayStyle::metadata(),
                                          ConversationTheme::window.status.color(), std::move(close), sheet),
                      0, Qt::AlignRight);
    return sheet;
}

} // namespace

ConversationSheets::ConversationSheets(ConversationPanel& panel, SheetLayer& layer, QObject* parent)
    : QObject(parent), m_panel(panel), m_layer(layer)
{
    connect(&panel, &ConversationPanel::stateChanged, this, &ConversationSheets::refresh);
    connect(&panel.hub(), &HerdrClient::inventoryChanged, this, &ConversationSheets::refresh);
    connect(&panel.hub(), &HerdrClient::selectedIDChanged, this, &ConversationSheets::refresh);
    refresh();
}

ConversationSheets::~ConversationSheets()
{
    if (m_terminal) {
        m_terminal->hide();
        delete m_terminal;
    }
}

void ConversationSheets::refresh()
{
    presentTerminal();
    presentSheet();
}

void ConversationSheets::presentTerminal()
{
    const auto agent = m_panel.agent();
    if (!m_panel.state().interactiveTerminal || !agent) {
        if (m_terminal) {
            m_terminal->hide();  // stops the controller now
            m_terminal->deleteLater();
            m_terminal = nullptr;
        }
        return;
    }
    if (m_terminal && HerdrTerminalSheet::identity(m_terminal->agent()) == HerdrTerminalSheet::identity(*agent)) {
        return;
    }
    if (m_terminal) {
        m_terminal->hide();
        m_terminal->deleteLater();
    }
    QPointer<ConversationPanel> panel(&m_panel);
    m_terminal = new HerdrTerminalSheet(m_panel.hub(), *agent, [panel] {
        if (panel) {
            panel->update([](ConversationPanel::ViewState& state) { state.interactiveTerminal = false; });
        }
    }, {}, m_layer.parentWidget());
    m_terminal->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_terminal->show();
}

void ConversationSheets::presentSheet()
{
    const ConversationPanel::ViewState& state = m_panel.state();
    QString text;
    std::function<void(ConversationPanel::ViewState&)> reset;
    if (state.remoteFiles) {
        text = QStringLiteral("Remote files");
        reset = [](ConversationPanel::ViewState& state) { state.remoteFiles = false; };
    } else if (state.dailyControls) {
        QStringList lines{QStringLiteral("Codex controls · ") + state.dailyTab};
        const auto agent = m_panel.agent();
        if (agent && agent->isCodexLive() && state.dailyTab == QLatin1String("Files")) {
            for (const QString& path : ConversationPanel::pickedFiles(agent->paneID)) {
                lines << OutsideText::line(path);
            }
        }
        text = lines.join(QLatin1Char('\n'));
        reset = [](ConversationPanel::ViewState& state) { state.dailyControls = false; };
    }
    if (text == m_shown) {
        return;
    }
    m_shown = text;
    if (text.isEmpty()) {
        m_layer.dismiss();
        return;
    }
    QPointer<ConversationPanel> panel(&m_panel);
    m_layer.present(plainSheet(text, [panel, reset] {
        if (panel) {
            panel->update(reset);
        }
    }));
}

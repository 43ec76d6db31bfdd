#include "conversation/HerdrOutputView.h"

#include "conversation/HerdrTerminalSheet.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/PlainViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int titleSize = 15;
constexpr int textSize = 13;
constexpr double radius = 14;
constexpr int padding = 14;
} // namespace

HerdrOutputView::HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool)> resize,
                                 QWidget* parent)
    : QWidget(parent), m_client(&client), m_close(std::move(close)), m_resize(std::move(resize)), m_title(new QLabel(this)),
      m_details(new QLabel(this)), m_output(new QLabel(this)), m_collapse(new QPushButton(QStringLiteral("Collapse"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto* header = new QHBoxLayout;
    PlainViews::styleLabel(*m_title, titleSize);
    PlainViews::styleLabel(*m_details, textSize);
    m_details->setWordWrap(true);
    m_details->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    header->addWidget(m_title, 1);
    header->addWidget(m_collapse);
    auto* terminalButton = new QPushButton(QStringLiteral("Open terminal…"), this);
    header->addWidget(terminalButton);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    header->addWidget(closeButton);
    layout->addLayout(header);
    layout->addWidget(m_details);
    PlainViews::styleLabel(*m_output, textSize);
    m_output->setFont(QFont(QStringLiteral("JetBrains Mono")));
    m_output->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    m_output->setTextFormat(Qt::PlainText);
    layout->addWidget(m_output, 1);
    QPointer<HerdrClient> hub(&client);
    const auto showOutput = [this, hub] {
        if (hub) {
            m_output->setText(OutsideText::block(hub->outputError().value_or(hub->visibleOutput())));
        }
    };
    connect(&client, &HerdrClient::visibleOutputChanged, this, showOutput);
    connect(&client, &HerdrClient::outputErrorChanged, this, showOutput);
    connect(closeButton, &QPushButton::clicked, this, [this] { m_close(); });
    connect(terminalButton, &QPushButton::clicked, this, &HerdrOutputView::openTerminal);
    connect(m_collapse, &QPushButton::clicked, this, [this] {
        m_collapsed = !m_collapsed;
        m_collapse->setText(m_collapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
        m_resize(m_collapsed);
    });
}

void HerdrOutputView::showAgent(const HerdrAgent& agent)
{
    m_agent = agent;
    m_title->setText(OutsideText::line(agent.title.isEmpty() ? agent.provider : agent.title));
    m_details->setText(PlainViews::agentLine(agent));
    m_agent = agent;
    presentTerminal();
}

void HerdrOutputView::openTerminal()
{
    m_interactiveTerminal = true;
    presentTerminal();
}

// The sheet follows the shown agent: another agent or terminal gets a new sheet and controller.
void HerdrOutputView::presentTerminal()
{
    if (!m_interactiveTerminal || !m_agent || !m_client) {
        return;
    }
    if (m_sheet && HerdrTerminalSheet::identity(m_sheet->agent()) == HerdrTerminalSheet::identity(*m_agent)) {
        return;
    }
    delete m_sheet.data();
    m_sheet = new HerdrTerminalSheet(*m_client, *m_agent, [this] { closeTerminal(); }, {}, this);
    m_sheet->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_sheet->show();
}

void HerdrOutputView::closeTerminal()
{
    m_interactiveTerminal = false;
    if (m_sheet) {
        m_sheet->hide();  // stops the controller now
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
}

QString HerdrOutputView::text() const { return m_title->text() + '\n' + m_details->text(); }

void HerdrOutputView::paintEvent(QPaintEvent*) { PlainViews::paintSurface(*this, radius); }

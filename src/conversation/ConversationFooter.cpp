#include "conversation/ConversationFooter.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

double symbolSide() { return Symbols::side(OverlayStyle::caption().pixelSize()); }

// Outside text for one line; an empty text stays empty, so a present but empty branch shows its symbol alone.
QString footerLine(const QString& text) { return text.isEmpty() ? QString() : TextLabel::outsideLine(text); }
} // namespace

FooterLabel::FooterLabel(const QString& symbol, Qt::TextElideMode elide, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_elide(elide)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(OverlayStyle::caption());
    setAttribute(Qt::WA_TranslucentBackground);
    // A shortened item gives way when the row is narrow; the count never does.
    setSizePolicy(elide == Qt::ElideNone ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FooterLabel::setLabel(const QString& text, const QString& help)
{
    if (text != this->text()) {
        setText(text);
        updateGeometry();
        update();
    }
    setToolTip(TextLabel::plainToolTip(help));
    setAccessibleDescription(help);
}

QSize FooterLabel::sizeHint() const
{
    const QFontMetricsF metrics(OverlayStyle::caption());
    const double textWidth =
        text().isEmpty() ? 0 : ConversationContentTheme::footer.labelSpacing + metrics.horizontalAdvance(text());
    return {int(std::ceil(symbolSide() + textWidth)), int(std::ceil(std::max(symbolSide(), metrics.height())))};
}

QSize FooterLabel::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone) {
        return sizeHint();
    }
    return {int(std::ceil(symbolSide())), sizeHint().height()};
}

void FooterLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double side = symbolSide();
    const QRectF box(rect());
    Symbols::draw(painter, m_symbol, QRectF(0, box.center().y() - side / 2, side, side),
                  ConversationContentTheme::footer.color.color());
    if (text().isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(OverlayStyle::caption());
    const double left = side + ConversationContentTheme::footer.labelSpacing;
    const QString shown = m_elide == Qt::ElideNone ? text() : metrics.elidedText(text(), m_elide, box.width() - left);
    painter.setFont(OverlayStyle::caption());
    painter.setPen(ConversationContentTheme::footer.color.color());
    painter.drawText(QPointF(left, box.center().y() - metrics.height() / 2 + metrics.ascent()), shown);
}

ConversationFooter::ConversationFooter(ConversationPanel& panel, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_project(new FooterLabel(QStringLiteral("folder"), Qt::ElideRight, this)),
      m_branch(new FooterLabel(QStringLiteral("arrow.triangle.branch"), Qt::ElideMiddle, this)),
      m_model(new FooterLabel(QStringLiteral("cpu"), Qt::ElideMiddle, this)),
      m_activity(new FooterLabel(QStringLiteral("gearshape"), Qt::ElideNone, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ConversationContentTheme::footer.spacing);
    for (FooterLabel* label : {m_project, m_branch, m_model}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    row->addWidget(m_activity, 0, Qt::AlignVCenter);
    m_activity->setCursor(Qt::PointingHandCursor);
    connect(m_activity, &QAbstractButton::clicked, this,
            [this] { m_panel.update([](auto& state) { state.showActivity = !state.showActivity; }); });
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        if (!samePart(now, before, &ConversationSnapshot::agent, &ConversationSnapshot::sessionDetails,
                      &ConversationSnapshot::transcript, [](const ConversationSnapshot& s) { return s.view.showActivity; })) {
            refresh();
        }
    });
    refresh();
}

void ConversationFooter::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    m_project->setLabel(agent ? footerLine(agent->projectLabel()) : QStringLiteral("Local"),
                        agent ? footerLine(agent->context) : QStringLiteral("Local session"));

    const AgentSessionDetails& details = now.sessionDetails;
    m_branch->setVisible(details.branch.has_value());
    m_branch->setLabel(details.branch ? footerLine(*details.branch) : QString(),
                       QStringLiteral("Last branch reported by the session"));
    m_model->setVisible(details.model.has_value());
    QString model = details.model ? footerLine(*details.model) : QString();
    if (details.model && details.effort) {
        model += QStringLiteral(" · ") + footerLine(*details.effort);
    }
    m_model->setLabel(model, QStringLiteral("Model and effort from the latest recorded response. A setting changed "
                                            "since that response may not be reflected yet."));

    const auto& transcript = now.transcript;
    const auto activity = std::count_if(transcript.begin(), transcript.end(), [](const AgentTranscriptMessage& message) {
        return message.role == QLatin1String("activity");
    });
    m_activity->setVisible(activity > 0);
    m_activity->setLabel(QString::number(activity), now.view.showActivity
                                                        ? QStringLiteral("Hide background activity")
                                                        : QStringLiteral("Show background activity"));
}

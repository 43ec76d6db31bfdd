#include "conversation/ConversationFooter.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

double symbolSide() { return Symbols::side(OverlayStyle::caption().pixelSize()); }

// Outside text for one line; an empty text stays empty, so a present but empty branch shows its symbol alone.
QString footerLine(const QString& text) { return text.isEmpty() ? QString() : TextLabel::outsideLine(text); }

// How much of `wanted` (widths asked for, each at least `least`) fits in `room`: all when it does;
// otherwise each gets an even share, and a share one does not need goes to the others.
QList<int> share(int room, QList<int> wanted, int least)
{
    QList<int> given(wanted.size(), 0);
    QList<int> open;
    for (int index = 0; index < wanted.size(); ++index) {
        open << index;
    }
    while (!open.isEmpty()) {
        const int each = std::max(least, room / int(open.size()));
        const auto fits = std::find_if(open.begin(), open.end(), [&](int index) { return wanted[index] <= each; });
        if (fits == open.end()) {
            for (int index : open) {
                given[index] = each;
            }
            break;
        }
        given[*fits] = wanted[*fits];
        room -= wanted[*fits];
        open.erase(fits);
    }
    return given;
}

} // namespace

FooterLabel::FooterLabel(const QString& symbol, Qt::TextElideMode elide, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_elide(elide)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(OverlayStyle::caption());
    // The folder, model and branch are metadata, quiet on purpose.
    TextLabel::setMetadata(*this);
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

QString FooterLabel::shownText() const
{
    if (m_elide == Qt::ElideNone || text().isEmpty()) {
        return text();
    }
    const double left = symbolSide() + ConversationContentTheme::footer.labelSpacing;
    return QFontMetricsF(OverlayStyle::caption()).elidedText(text(), m_elide, width() - left);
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
    const QString shown = shownText();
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
    for (FooterLabel* label : {m_project, m_branch, m_model}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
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
    updateGeometry();
    arrange();
}

QSize ConversationFooter::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const FooterLabel* label : {m_project, m_branch, m_model, m_activity}) {
        if (!label->isHidden()) {
            width += (width > 0 ? ConversationContentTheme::footer.spacing : 0) + label->sizeHint().width();
            height = std::max(height, label->sizeHint().height());
        }
    }
    return {width, height};
}

QSize ConversationFooter::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ConversationFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// The count keeps its place at the end; the project takes what it needs before the branch and the model,
// which share the rest.
void ConversationFooter::arrange()
{
    const int spacing = ConversationContentTheme::footer.spacing;
    int room = width();
    if (!m_activity->isHidden()) {
        const int count = m_activity->sizeHint().width();
        room -= count + spacing;
        m_activity->setGeometry(width() - count, 0, count, height());
    }
    QList<FooterLabel*> facts;
    for (FooterLabel* label : {m_branch, m_model}) {
        if (!label->isHidden()) {
            facts << label;
            room -= spacing;
        }
    }
    const int least = m_project->minimumSizeHint().width();
    const int project = std::max(least, std::min(m_project->sizeHint().width(), room - int(facts.size()) * least));
    QList<int> wanted;
    for (const FooterLabel* label : facts) {
        wanted << label->sizeHint().width();
    }
    const QList<int> widths = share(room - project, wanted, least);
    int left = 0;
    m_project->setGeometry(left, 0, project, height());
    left += project + spacing;
    for (int index = 0; index < facts.size(); ++index) {
        // A text shortened in the middle may come out narrower than its share: the next fact follows it.
        facts[index]->setGeometry(left, 0, widths[index], height());
        const QString shown = facts[index]->shownText();
        const int drawn = shown.isEmpty() ? least
                                          : least + ConversationContentTheme::footer.labelSpacing
                + int(std::ceil(QFontMetricsF(OverlayStyle::caption()).horizontalAdvance(shown)));
        facts[index]->resize(std::min(widths[index], drawn), height());
        left += facts[index]->width() + spacing;
    }
}

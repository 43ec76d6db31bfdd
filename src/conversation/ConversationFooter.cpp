#include "conversation/ConversationFooter.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

double symbolSide() { return Symbols::side(OverlayStyle::caption().pixelSize()); }

// Outside text for one line; an empty text stays empty, so a present but empty branch shows its symbol alone.
QString footerLine(const QString& text) { return text.isEmpty() ? QString() : TextLabel::outsideLine(text); }

// How much of `wanted` fits in `room`, none given less than its `least`: all when it does; otherwise each
// gets an even share, and a share one does not need goes to the others.
QList<int> share(int room, const QList<int>& wanted, const QList<int>& least)
{
    QList<int> given(wanted.size(), 0);
    QList<int> open;
    for (int index = 0; index < wanted.size(); ++index) {
        open << index;
    }
    while (!open.isEmpty()) {
        const int each = room / int(open.size());
        auto next = std::find_if(open.begin(), open.end(), [&](int index) { return wanted[index] <= each; });
        int width = 0;
        if (next != open.end()) {
            width = wanted[*next];
        } else {
            // None fits its share: one that must keep more than its share keeps that, the others share the rest.
            next = std::max_element(open.begin(), open.end(), [&](int a, int b) { return least[a] < least[b]; });
            if (least[*next] <= each) {
                for (int index : open) {
                    given[index] = each;
                }
                break;
            }
            width = least[*next];
        }
        given[*next] = width;
        room -= width;
        open.erase(next);
    }
    return given;
}

// How many characters each side of the ellipsis keeps at the least.
constexpr int keptEnds = 6;

// `text` shortened in the middle to `width`, keeping as many characters at each end as fit, the same
// number on both; empty when not even one each side fits. The marks that isolate outside text stay
// around what is shown.
QString middle(const QString& text, double width, const QFontMetricsF& metrics)
{
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    QString open;
    QString close;
    QString inner = text;
    if (inner.size() >= 2 && inner.front().unicode() >= 0x2066 && inner.front().unicode() <= 0x2068
        && inner.back().unicode() == 0x2069) {
        open = inner.front();
        close = inner.back();
        inner = inner.mid(1, inner.size() - 2);
    }
    const auto ends = [&](qsizetype n) {
        qsizetype left = n;
        if (left > 0 && inner.at(left - 1).isHighSurrogate()) {
            --left;
        }
        qsizetype right = n;
        if (right > 0 && inner.at(inner.size() - right).isLowSurrogate()) {
            --right;
        }
        return open + inner.left(left) + QChar(0x2026) + inner.right(right) + close;
    };
    qsizetype low = 0;
    qsizetype high = (inner.size() - 1) / 2;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(ends(mid)) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low > 0 ? ends(low) : QString();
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

int FooterLabel::keptWidth() const
{
    if (m_elide != Qt::ElideMiddle || text().isEmpty()) {
        return minimumSizeHint().width();
    }
    // Just the width at which its first and last few characters show around the ellipsis.
    const QFontMetricsF metrics(OverlayStyle::caption());
    const double left = symbolSide() + ConversationContentTheme::footer.labelSpacing;
    double low = 0;
    double high = metrics.horizontalAdvance(text());
    static const QRegularExpression isolates(QStringLiteral("[\u2066-\u2069]"));
    const auto keeps = [&](double width) {
        const QString shown = middle(text(), width, metrics);
        return shown == text() || QString(shown).remove(isolates).indexOf(QChar(0x2026)) >= keptEnds;
    };
    if (!keeps(high - 1)) {
        return sizeHint().width();
    }
    while (high - low > 1) {
        const double width = (low + high) / 2;
        (keeps(width) ? high : low) = width;
    }
    return std::min(sizeHint().width(), int(std::ceil(left + high)));
}

QString FooterLabel::shownText() const
{
    if (m_elide == Qt::ElideNone || text().isEmpty()) {
        return text();
    }
    const double left = symbolSide() + ConversationContentTheme::footer.labelSpacing;
    const QFontMetricsF metrics(OverlayStyle::caption());
    if (m_elide == Qt::ElideMiddle) {
        return middle(text(), width() - left, metrics);
    }
    return metrics.elidedText(text(), m_elide, width() - left);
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

// The count keeps its place at the end. Where the line is short, the project gives way first, down to a
// third of the line; then the branch and the model, shortened in the middle down to their first and last
// few characters; then the project down to its symbol; then the branch and the model.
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
    QList<int> wanted;
    QList<int> kept;
    QList<int> symbols;
    int allWanted = 0;
    int allKept = 0;
    for (const FooterLabel* label : facts) {
        wanted << label->sizeHint().width();
        kept << label->keptWidth();
        symbols << label->minimumSizeHint().width();
        allWanted += wanted.last();
        allKept += kept.last();
    }
    const int symbol = m_project->minimumSizeHint().width();
    const int whole = m_project->sizeHint().width();
    const int third = std::min(whole, std::max(symbol, width() / 3));
    int project = whole;
    QList<int> widths = wanted;
    if (project + allWanted > room) {
        project = std::max(third, room - allWanted);
        if (project + allWanted > room) {
            project = std::max(symbol, std::min(third, room - allKept));
            widths = share(room - project, wanted, project + allKept <= room ? kept : symbols);
        }
    }
    // A text shortened in the middle may come out narrower than its share: what it leaves goes back to the
    // project, and the next fact follows it.
    const int least = symbol;
    const QFontMetricsF metrics(OverlayStyle::caption());
    int used = project;
    for (int index = 0; index < facts.size(); ++index) {
        facts[index]->resize(widths[index], height());
        const QString shown = facts[index]->shownText();
        const int drawn = shown.isEmpty()
            ? least
            : least + ConversationContentTheme::footer.labelSpacing + int(std::ceil(metrics.horizontalAdvance(shown)));
        widths[index] = std::min(widths[index], drawn);
        used += widths[index];
    }
    project += std::clamp(room - used, 0, whole - project);
    int left = 0;
    m_project->setGeometry(left, 0, project, height());
    left += project + spacing;
    for (int index = 0; index < facts.size(); ++index) {
        facts[index]->setGeometry(left, 0, widths[index], height());
        left += widths[index] + spacing;
    }
}

/*
 * Shows a timed scan and then the hub's agents as animated rows, with a title, an overflow line
 * and lights to match. The first showEvent() starts the scan timer; endScan() turns scanning off
 * and starts revealNext(), whose timers raise m_shown one row at a time. Those steps and
 * hubChanged() all call refresh(), which works out the whole page from the model's current
 * inventory and m_shown. AgentsList matches agents to rows by id, so rows survive a refresh, and a
 * row that drops out animates away and deletes itself.
 */
#include "onboarding/AgentsPage.h"

#include "hub/HerdrClient.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/ScanArt.h"
#include "platform/Clock.h"
#include "platform/OutsideText.h"
#include "services/SkelbruneModel.h"
#include "ui/AgentProviderIcon.h"
#include "ui/AgentStatusLine.h"
#include "ui/PictureEffect.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString everywhere = QStringLiteral("Every agent you start shows up by itself, wherever it runs: Ghostty, "
                                          "Terminal, Herdr or another computer.");

// One found agent: its provider icon, its own title and its status line on a dark rounded plate.
class AgentRow final : public QWidget {
public:
    explicit AgentRow(QWidget* parent) : QWidget(parent), m_status(new AgentStatusLine(this))
    {
        m_status->setInks(OnboardingStyle::page.lightLift, OnboardingStyle::page.detail.color());
        m_title = QFont(OnboardingStyle::system(OnboardingStyle::agents.titleSize, QFont::Medium));
        const double height = 2 * OnboardingStyle::agents.rowVertical + QFontMetricsF(m_title).height() + 1
            + m_status->sizeHint().height();
        // Rounded up, since a height cut from 41.3 to 41 would clip the foot of the status line.
        // The sum matches placeStatus(), the 1 between title and status included, so change both
        // together.
        setFixedHeight(int(std::ceil(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A new row slides in from below while fading in.
        auto* fade = new Fade(*this, 0);
        // The curve is pinned to 1 at the end so the row rests at offset 0 exactly, and the
        // opacity is clamped to 0 to 1 whatever the spring returns. With a slide of 10, f at 0.4
        // leaves the row 6 down. Removing the effect comes last because it deletes fade.
        m_appear.start(OnboardingStyle::agents.rowIn, this, [this, fade](double x) {
            const double f = x >= 1 ? 1 : Transition::spring(x * 0.6, 0.4, 0.8);
            m_offset = (1 - f) * OnboardingStyle::agents.rowSlide;
            fade->setOpacity(std::clamp(f, 0.0, 1.0));
            placeStatus();
            update();
            if (x >= 1) {
                setGraphicsEffect(nullptr);
            }
        });
    }

    void set(const HerdrAgent& agent, AgentLight light, const QDateTime& now)
    {
        m_id = agent.id();
        m_provider = agent.provider;
        m_text = TextLabel::outsideLine(agent.title);
        m_status->set(agent, light, now);
        update();
    }
    [[nodiscard]] const QString& id() const { return m_id; }
    [[nodiscard]] const QString& title() const { return m_text; }

    // Goes the way it came: slides down while fading out, then deletes itself.
    void leave()
    {
        auto* fade = new Fade(*this, 1);
        // Starts from the current shift, so a row told to leave halfway through its entrance
        // carries on from there: from 4 with a slide of 10, f at 0.5 gives 7.
        const double from = m_offset;
        m_appear.start(
            OnboardingStyle::agents.rowIn, this,
            [this, fade, from](double x) {
                const double f = x >= 1 ? 1 : Transition::spring(x * 0.6, 0.4, 0.8);
                m_offset = from + f * (OnboardingStyle::agents.rowSlide - from);
                fade->setOpacity(std::clamp(1 - f, 0.0, 1.0));
                placeStatus();
                update();
            },
            [this] { deleteLater(); });
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeStatus(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves only what is painted here. The status line is a child widget with its own
        // painting, so placeStatus() adds the same offset to its geometry.
        painter.translate(0, m_offset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OnboardingStyle::agents.rowFill.color());
        painter.drawRoundedRect(QRectF(rect()), OnboardingStyle::agents.rowRadius, OnboardingStyle::agents.rowRadius);
        AgentProviderIcon::paint(painter,
                                 QRectF(OnboardingStyle::agents.rowSide, (height() - OnboardingStyle::agents.icon) / 2,
                                        OnboardingStyle::agents.icon, OnboardingStyle::agents.icon),
                                 m_provider);
        const double left =
            OnboardingStyle::agents.rowSide + OnboardingStyle::agents.icon + OnboardingStyle::agents.rowSpacing;
        const QFontMetricsF metrics(m_title);
        painter.setFont(m_title);
        painter.setPen(Theme::palette.primary.color());
        const QRectF line(left, OnboardingStyle::agents.rowVertical, width() - left - OnboardingStyle::agents.rowSide,
                          metrics.height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_text, Qt::ElideRight, line.width()));
    }

private:
    void placeStatus()
    {
        const double left =
            OnboardingStyle::agents.rowSide + OnboardingStyle::agents.icon + OnboardingStyle::agents.rowSpacing;
        const double top = OnboardingStyle::agents.rowVertical + QFontMetricsF(m_title).height() + 1 + m_offset;
        m_status->setGeometry(int(left), int(top), int(width() - left - OnboardingStyle::agents.rowSide),
                              m_status->sizeHint().height());
    }

    AgentStatusLine* m_status;
    QFont m_title;
    double m_offset = OnboardingStyle::agents.rowSlide;
    Transition m_appear;
    QString m_id;
    QString m_provider;
    QString m_text;
};

} // namespace

// The rows, kept by agent id, and the overflow line, at the top of a box of 176 points where the page
// has the room. On a short screen the box gives way down to what it shows, rows still leaving included:
// an empty box would only make the page scroll to blank.
class AgentsList final : public QWidget {
public:
    AgentsList()
        : m_rows(new QVBoxLayout),
          m_overflow(TextLabel::plain({}, OnboardingStyle::system(OnboardingStyle::agents.overflowSize),
                                      OnboardingStyle::agents.overflow.color()))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(int(OnboardingStyle::agents.listSpacing));
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(int(OnboardingStyle::agents.listSpacing));
        column->addLayout(m_rows);
        m_overflow->setContentsMargins(int(OnboardingStyle::agents.overflowLead),
                                       int(OnboardingStyle::agents.overflowTop), 0, 0);
        m_overflow->hide();
        column->addWidget(m_overflow);
        column->addStretch(1);
    }

    // Shows one row per agent, keeping the rows of agents already shown.
    void setRows(const QList<HerdrAgent>& agents, const std::function<AgentLight(const HerdrAgent&)>& light)
    {
        const QDateTime now = platform::now();
        QList<AgentRow*> kept;
        for (const HerdrAgent& agent : agents) {
            AgentRow* row = nullptr;
            // Only m_shown is searched, so an agent that comes back while its old row is still
            // leaving gets a new row.
            for (AgentRow* existing : std::as_const(m_shown)) {
                if (existing->id() == agent.id()) {
                    row = existing;
                }
            }
            if (!row) {
                row = new AgentRow(this);
            }
            row->set(agent, light(agent), now);
            kept.append(row);
        }
        for (AgentRow* row : std::as_const(m_shown)) {
            if (!kept.contains(row)) {
                // Out of the layout, where it stood, under the rows that close the gap.
                m_rows->removeWidget(row);
                row->lower();
                row->leave();
                m_leaving.append(row);
            }
        }
        // Going up from index 0, each insert puts one row in its final place. A row already in the
        // layout is taken out before it goes back in, so a new order from the hub just rearranges
        // the rows.
        for (int index = 0; index < kept.size(); ++index) {
            m_rows->insertWidget(index, kept[index]);
            kept[index]->show();
        }
        m_shown = kept;
        m_leaving.removeAll(nullptr);
    }

    [[nodiscard]] QSize minimumSizeHint() const override
    {
        QSize least = QWidget::minimumSizeHint();
        for (const QPointer<QWidget>& row : m_leaving) {
            if (row) {
                // The layout no longer counts a leaving row, so its lower edge is added here.
                // QRect::bottom() is the last pixel line inside, hence the 1: top 50 and height 46
                // give 95, and a need of 96.
                least.setHeight(std::max(least.height(), row->geometry().bottom() + 1));
            }
        }
        return least;
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        return QWidget::sizeHint().expandedTo(QSize(0, int(OnboardingStyle::agents.listHeight))).expandedTo(minimumSizeHint());
    }

    void setOverflow(const QString& text)
    {
        m_overflow->setText(text);
        m_overflow->setVisible(!text.isEmpty());
    }

    [[nodiscard]] QStringList titles() const
    {
        QStringList titles;
        for (const AgentRow* row : m_shown) {
            titles << row->title();
        }
        return titles;
    }
    // isVisibleTo() asks whether the line would show along with the list, so the answer holds even
    // while the page itself is hidden.
    [[nodiscard]] QString overflow() const { return m_overflow->isVisibleTo(this) ? m_overflow->text() : QString(); }
    // Rows on screen, those still leaving included.
    [[nodiscard]] int drawnRows() const
    {
        return int(m_shown.size() + std::count_if(m_leaving.cbegin(), m_leaving.cend(), [](const auto& row) { return row; }));
    }

protected:
    // A row that has left gives its room back.
    bool event(QEvent* event) override
    {
        // A leaving row was taken out of the layout earlier, so its deletion doesn't refresh the
        // layout, and the smaller minimum has to be announced here.
        if (event->type() == QEvent::ChildRemoved) {
            updateGeometry();
        }
        return QWidget::event(event);
    }

private:
    QVBoxLayout* m_rows;
    QLabel* m_overflow;
    // In display order. A row goes off this list in the same setRows() call that sends it away, so
    // these plain pointers don't outlive their rows.
    QList<AgentRow*> m_shown;
    QList<QPointer<QWidget>> m_leaving;
};

// Makes the parts first and delegates, because the base class wants the same pointers that the
// members keep, and the base is constructed before the members.
AgentsPage::AgentsPage(SkelbruneModel& model, std::function<void()> next, QWidget* parent)
    : AgentsPage(model, std::move(next),
                 Parts{new ScanArt, new AgentsList, new OnboardingButton(QStringLiteral("Continue"), true)}, parent)
{
}

AgentsPage::AgentsPage(SkelbruneModel& model, std::function<void()> next, Parts parts, QWidget* parent)
    : OnboardingPage(QStringLiteral("Looking for your agents…"), everywhere, parts.art, parts.list, parts.button,
                     parent),
      m_model(&model), m_next(std::move(next)), m_art(parts.art), m_list(parts.list), m_continue(parts.button)
{
    m_count = primary().size();
    // The list's box keeps room for rows still to come: the plate ends under the rows it shows.
    setPlate(nullptr, m_list);
    connect(m_continue, &QAbstractButton::clicked, this, [this] {
        if (m_next) {
            m_next();
        }
    });
    connect(&model, &SkelbruneModel::agentsChanged, this, &AgentsPage::hubChanged);
    refresh();
}

QString AgentsPage::foundTitle(qsizetype count)
{
    return QStringLiteral("Found ") + QString::number(count) + QStringLiteral(" agent")
           + (count == 1 ? QString() : QStringLiteral("s"));
}

QList<HerdrAgent> AgentsPage::primary() const
{
    return m_model ? m_model->herdr().inventory().primary : QList<HerdrAgent>();
}

void AgentsPage::showEvent(QShowEvent* event)
{
    OnboardingPage::showEvent(event);
    // The scan runs once per page: coming back to it later shows the rows as they stand.
    if (m_started) {
        return;
    }
    m_started = true;
    platform::Clock::shared().schedule(OnboardingStyle::agents.scan, this, [this] { endScan(); });
}

void AgentsPage::endScan()
{
    // Scanning must be off before refresh(), which picks the title by it. m_shown is normally
    // still 0 here, so the count appears in the title before the first row does.
    m_scanning = false;
    refresh();
    // The count at this moment decides how many rows come in; changes before now were ignored.
    const int target = std::max(1, int(std::min<qsizetype>(primary().size(), OnboardingStyle::agents.maxRows)));
    revealNext(target);
}

// Each tick shows one more row and arms the next until the target is met: from 0 to a target of 3
// there are three ticks. With no agents the target is 1, and its single tick adds no row while the
// list is still empty.
void AgentsPage::revealNext(int target)
{
    if (m_shown >= target) {
        return;
    }
    const int next = m_shown + 1;
    platform::Clock::shared().schedule(OnboardingStyle::agents.reveal, this, [this, next, target] {
        m_shown = next;
        refresh();
        revealNext(target);
    });
}

// After the scan a changed count takes effect at once: going from 1 agent to 5 sets m_shown to the
// row limit, and from 3 to 2 sets it to 2. With an equal count m_shown is left alone, and
// refresh() still picks up new titles, lights or agents.
void AgentsPage::hubChanged()
{
    const qsizetype count = primary().size();
    if (count != m_count) {
        m_count = count;
        if (!m_scanning) {
            m_shown = int(std::min<qsizetype>(count, OnboardingStyle::agents.maxRows));
        }
    }
    refresh();
}

void AgentsPage::refresh()
{
    const QList<HerdrAgent> all = primary();
    const QList<HerdrAgent> listed = all.mid(0, OnboardingStyle::agents.maxRows);
    if (m_scanning) {
        setTitle(QStringLiteral("Looking for your agents…"));
        setSubtitle(everywhere);
    } else if (all.isEmpty()) {
        setTitle(QStringLiteral("No agents running yet"));
        setSubtitle(QStringLiteral("Start Claude Code, Codex, Gemini or any other agent in a terminal, and it'll "
                                   "appear here on its own."));
    } else {
        setTitle(foundTitle(all.size()));
        setSubtitle(everywhere);
    }
    // Called only for agents taken from the inventory, and primary() gives none once the model is
    // gone, so m_model is not null when this runs.
    auto light = [this](const HerdrAgent& agent) { return m_model->herdr().light(agent); };
    m_list->setRows(listed.mid(0, m_shown), light);
    // The overflow line waits for the last row. With 5 agents and a limit of 3, m_shown at 2 shows
    // no line, and at 3 the line starts with "+ 2 more".
    const bool complete = m_shown >= listed.size();
    m_list->setOverflow(all.size() > OnboardingStyle::agents.maxRows && complete
                            ? QStringLiteral("+ ") + QString::number(all.size() - OnboardingStyle::agents.maxRows)
                                + QStringLiteral(" more, all in your Agents list")
                            : QString());
    QList<AgentLight> lights;
    // During the reveal the lights keep step with the rows; once it is complete they go up to
    // maxLights and can include agents that have no row.
    const QList<HerdrAgent> lit = complete ? all.mid(0, OnboardingStyle::agents.maxLights) : all.mid(0, m_shown);
    for (const HerdrAgent& agent : lit) {
        lights << light(agent);
    }
    m_art->set(lights, m_scanning);
}

QStringList AgentsPage::rowTitles() const { return m_list->titles(); }

int AgentsPage::drawnRows() const { return m_list->drawnRows(); }

QString AgentsPage::overflow() const { return m_list->overflow(); }

void AgentsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_continue->click();
        return;
    }
    OnboardingPage::keyPressEvent(event);
}

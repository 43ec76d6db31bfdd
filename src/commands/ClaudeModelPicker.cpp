/*
 * Builds a card with a model list, effort chips and an Apply button, and turns the user's choice
 * into slash commands for the agent. A click or an arrow key stores a pick and runs refresh, which
 * derives all the selection states from the picks and the conversation's values. Nothing is sent
 * until apply, reached from the button or the enter key, compares the picks with the current
 * values, sends what differs and closes the card.
 */
#include "commands/ClaudeModelPicker.h"

#include "commands/CardHeader.h"
#include "commands/CardKeys.h"
#include "commands/CardRow.h"
#include "commands/CommandCard.h"
#include "commands/CommandCardsTheme.h"
#include "platform/Clock.h"
#include "platform/OutsideText.h"
#include "ui/CapsuleButton.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

// m_currentAlias is computed from the member m_current, not from the moved-from parameter, so
// m_current must stay declared before it in the class.
ClaudeModelPicker::ClaudeModelPicker(std::optional<QString> current, std::optional<QString> currentEffort, Sender send,
                                     std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_current(std::move(current)), m_currentEffort(std::move(currentEffort)),
      m_currentAlias(currentAlias(m_current)), m_send(std::move(send)), m_close(std::move(close))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::modelPicker.spacing));
    column->addWidget(new CardHeader(QStringLiteral("Model"), subtitle(), [this] { m_close(); }, content));

    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    for (const Model& model : models()) {
        QLabel* mark = nullptr;
        // An empty m_currentAlias equals no alias, so an unrecognised model leaves the list
        // without a mark.
        if (model.alias == m_currentAlias) {
            mark = TextLabel::paragraph(QStringLiteral("Current"), OverlayStyle::caption(),
                                        Theme::modelPicker.secondary.color(), TextLabel::Lines::one);
        }
        auto* row = new CardRow(model.name, std::nullopt, model.note, false, mark, content);
        connect(row, &QAbstractButton::clicked, this, [this, alias = model.alias] { pickModel(alias); });
        list->addWidget(row);
        // Rows are stored in the order of models(), and chips below in the order of efforts();
        // refresh pairs them by index.
        m_rows.append(row);
    }
    column->addLayout(list);

    auto* effort = new QHBoxLayout;
    effort->setContentsMargins(0, int(Theme::modelPicker.effortTop), 0, 0);
    effort->setSpacing(int(Theme::modelPicker.effortSpacing));
    effort->addSpacing(int(Theme::modelPicker.effortLabelLeading));
    effort->addWidget(TextLabel::paragraph(QStringLiteral("Effort"), OverlayStyle::metadata(),
                                           Theme::modelPicker.secondary.color(), TextLabel::Lines::one),
                      0, Qt::AlignVCenter);
    effort->addStretch(1);
    for (const QString& level : efforts()) {
        auto* chip = new CapsuleButton(effortLabel(level), Theme::modelPicker.chip, content);
        connect(chip, &QAbstractButton::clicked, this, [this, level] { pickEffort(level); });
        effort->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    column->addLayout(effort);

    auto* footer = new QHBoxLayout;
    const int side = int(Theme::modelPicker.footerSide);
    footer->setContentsMargins(side, int(Theme::modelPicker.footerTop), side, 0);
    // The keys' hint is quiet: every one of them is a click too.
    QLabel* keys = TextLabel::paragraph(QStringLiteral("↑↓ choose · Return apply · Esc close"), OverlayStyle::micro(),
                                        Theme::modelPicker.tertiary.color(), TextLabel::Lines::one);
    TextLabel::setMetadata(*keys);
    footer->addWidget(keys, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto* applyButton = new CapsuleButton(QStringLiteral("Apply"), Theme::modelPicker.apply, content);
    connect(applyButton, &QAbstractButton::clicked, this, [this] { apply(); });
    m_apply = applyButton;
    footer->addWidget(applyButton, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content was made without a parent; the card takes ownership of it here.
    layout->addWidget(new CommandCard(content, this));

    new CardKeys(*this, [this](KeyDownMonitor::Key key) { return handleKey(key); });
    // Runs last because it touches the rows, the chips and m_apply, which must all exist by now.
    refresh();
}

ClaudeModelPicker::~ClaudeModelPicker() = default;

std::optional<QString> ClaudeModelPicker::subtitle() const
{
    if (!m_current) {
        return std::nullopt;
    }
    QString text = QStringLiteral("Now ") + TextLabel::outsideLine(*m_current);
    if (m_currentEffort) {
        text += QStringLiteral(" · ") + TextLabel::outsideLine(*m_currentEffort);
    }
    return text;
}

// A pick wins over the conversation's own value; without either, nothing is highlighted.
std::optional<QString> ClaudeModelPicker::highlightedModel() const { return m_model ? m_model : m_currentAlias; }
std::optional<QString> ClaudeModelPicker::highlightedEffort() const { return m_effort ? m_effort : m_currentEffort; }

// Picking the current value again is no change: with "opus" current, a click on Opus leaves this
// false. When the current model is unknown, any picked model counts as a change.
bool ClaudeModelPicker::changed() const
{
    return (m_model && m_model != m_currentAlias) || (m_effort && m_effort != m_currentEffort);
}

void ClaudeModelPicker::pickModel(const QString& alias)
{
    m_model = alias;
    refresh();
}

void ClaudeModelPicker::pickEffort(const QString& level)
{
    m_effort = level;
    refresh();
}

// Keeps a value only where a pick exists and differs from the current one. With "opus" and "high"
// current, picking "sonnet" and "high" sends "/model sonnet" alone. An empty action from m_send
// sends nothing, but the card still closes.
void ClaudeModelPicker::apply()
{
    const std::optional<QString> model = m_model != m_currentAlias ? m_model : std::nullopt;
    const std::optional<QString> effort = m_effort != m_currentEffort ? m_effort : std::nullopt;
    // Bound to the agent selected now: the effort that follows a model goes to the same agent or nowhere.
    const Send toAgent = m_send && (model || effort) ? m_send() : Send();
    if (toAgent && model) {
        toAgent(QStringLiteral("/model ") + *model);
    }
    if (toAgent && effort) {
        // The delayed call holds copies of the line and the send action and uses nothing of the
        // picker, since the card is closed before the delay ends.
        const QString line = QStringLiteral("/effort ") + *effort;
        if (model) {
            // Claude Code is still switching models; the effort command waits so the two do not collide.
            platform::Clock::shared().schedule(platform::Millis(effortDelayMs), nullptr, [toAgent, line] { toAgent(line); });
        } else {
            toAgent(line);
        }
    }
    m_close();
}

// Arrow keys move the model pick; effort levels have no key here. The result is true for a key
// that was dealt with and false for one left alone, such as tab.
bool ClaudeModelPicker::handleKey(KeyDownMonitor::Key pressed)
{
    using Key = KeyDownMonitor::Key;
    switch (pressed) {
    case Key::up:
    case Key::down: {
        const QList<Model>& table = models();
        const QString highlighted = highlightedModel().value_or(QString());
        const auto found = std::find_if(table.begin(), table.end(), [&](const Model& m) { return m.alias == highlighted; });
        // Without a highlighted row the index is -1, and both arrows then land on row 0: up gives
        // max(-2, 0), down gives min(0, 6). From "opus" at index 2, down picks index 3,
        // "opus[1m]". At either end the pick stays where it is, without wrapping round.
        const qsizetype index = found == table.end() ? -1 : found - table.begin();
        const qsizetype next = pressed == Key::up ? std::max<qsizetype>(index - 1, 0)
                                                       : std::min<qsizetype>(index + 1, table.size() - 1);
        pickModel(table.at(next).alias);
        return true;
    }
    case Key::tab:
        return false;
    case Key::escape:
        m_close();
        return true;
    case Key::enter:
        // With nothing to apply the key is still taken, and the card stays open.
        if (changed()) {
            apply();
        }
        return true;
    }
    return false;
}

// Must follow each change of m_model or m_effort, as the widgets keep their own copy of the state.
// The casts rely on the constructor putting only CardRow objects in m_rows and only CapsuleButton
// objects in m_chips and m_apply.
void ClaudeModelPicker::refresh()
{
    const std::optional<QString> model = highlightedModel();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        static_cast<CardRow*>(m_rows[i])->setSelected(models().at(i).alias == model);
    }
    const std::optional<QString> effort = highlightedEffort();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        static_cast<CapsuleButton*>(m_chips[i])->setOn(efforts().at(i) == effort);
    }
    // The same test that guards the enter key also enables the button, so both ways to apply
    // agree.
    const bool canApply = changed();
    static_cast<CapsuleButton*>(m_apply)->setOn(canApply);
    m_apply->setEnabled(canApply);
}

#include "conversation/TerminalControlsPad.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelScrollArea.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The excerpt's end of the screen: a whole screen of a wide terminal fits, and laying out a wrapped line of
// this length at each change stays within a frame.
constexpr qsizetype screenLimit = 16 * 1024;

} // namespace

const QList<QList<TerminalControlsPad::Key>>& TerminalControlsPad::keyRows()
{
    static const QList<QList<Key>> rows{
        {{QStringLiteral("\u2191"), QStringLiteral("up")},
         {QStringLiteral("\u2193"), QStringLiteral("down")},
         {QStringLiteral("Select \u00B7 Enter"), QStringLiteral("enter")},
         {QStringLiteral("Cancel \u00B7 Esc"), QStringLiteral("esc")}},
        {{QStringLiteral("\u2190"), QStringLiteral("left")},
         {QStringLiteral("\u2192"), QStringLiteral("right")},
         {QStringLiteral("Tab"), QStringLiteral("tab")},
         {QStringLiteral("Space"), QStringLiteral("space")},
         {QStringLiteral("\u232B"), QStringLiteral("backspace")},
         {QStringLiteral("Interrupt"), QStringLiteral("ctrl+c")}},
    };
    return rows;
}

TerminalControlsPad::TerminalControlsPad(ConversationPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    build();
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        using S = ConversationSnapshot;
        if (!samePart(now, before, &S::agent, [](const S& s) { return s.facts.sendingIDs; },
                      [](const S& s) { return s.facts.visibleOutput; },
                      [](const S& s) { return s.facts.agentConnected; }, [](const S& s) { return s.view.terminalText; })) {
            refresh();
        }
    });
    refresh();
}

void TerminalControlsPad::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ConversationTheme::pad.spacing);
    column->addWidget(TextLabel::plain(QStringLiteral("Terminal controls"), OverlayStyle::label(),
                                       ConversationTheme::pad.text.color(), TextLabel::Lines::one, this));

    m_excerpt = new QPlainTextEdit(this);
    m_excerpt->setReadOnly(true);
    // Selectable to copy from, never a place the keyboard lands in: no caret in a read-only screen.
    m_excerpt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_excerpt->setFocusPolicy(Qt::ClickFocus);
    m_excerpt->setFrameShape(QFrame::NoFrame);
    OutsideText::holdLeftToRight(*m_excerpt->document());
    m_excerpt->setFont(OverlayStyle::output());
    m_excerpt->setFixedHeight(ConversationTheme::pad.excerptHeight);
    m_excerpt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_excerpt->verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
    m_excerpt->viewport()->setAutoFillBackground(false);
    QPalette palette = m_excerpt->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ConversationTheme::pad.text.color());
    m_excerpt->setPalette(palette);
    column->addWidget(m_excerpt);

    for (const QList<Key>& keys : keyRows()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(ConversationTheme::pad.keySpacing);
        for (const Key& key : keys) {
            auto* button = new OverlayTextButton(key.label, [this, name = key.name] {
                m_panel.hub().sendTerminalKey(name);
            }, this);
            m_keys.append(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        column->addLayout(row);
    }

    auto* typing = new QHBoxLayout;
    typing->setSpacing(ConversationTheme::pad.keySpacing);
    m_field = new LineField(ConversationTheme::pad.field, OverlayStyle::body(),
                            QStringLiteral("Text or shortcut for this prompt"), this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& typed) {
        m_panel.update([&typed](ConversationPanel::ViewState& state) { state.terminalText = typed; });
    });
    m_type = new OverlayTextButton(QStringLiteral("Type"), [this] {
        m_panel.hub().sendTerminalText(m_panel.state().terminalText);
    }, this);
    typing->addWidget(m_field, 1);
    typing->addWidget(m_type);
    column->addLayout(typing);

    column->addWidget(
        TextLabel::plain(QStringLiteral("Choose the option shown by the agent, then select it. Type inserts "
                                        "text without pressing Enter."),
                         OverlayStyle::metadata(), ConversationTheme::pad.hint.color(), TextLabel::Lines::wrapped,
                         this));
}

bool TerminalControlsPad::event(QEvent* event)
{
    // Sent once shown again, whether or not its window is on screen yet.
    if (event->type() == QEvent::ShowToParent && m_screenBehind) {
        showScreen();
    }
    return QWidget::event(event);
}

void TerminalControlsPad::showScreen()
{
    // A screen can be megabytes and change every second: hidden by its window, the pad prepares none of it.
    m_screenBehind = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (m_screenBehind) {
        return;
    }
    // A terminal's news is at its end; laying out all of a long one would hold the window up.
    const OutsideText::Tail end = OutsideText::tail(m_panel.snapshot().facts.visibleOutput, screenLimit);
    QString screen = OutsideText::selectableBlock(end.text);
    if (!end.earlier.isEmpty()) {
        screen.prepend(end.earlier + QLatin1Char('\n'));
    }
    if (screen == m_screen) {
        return;
    }
    m_screen = screen;
    m_excerpt->setPlainText(screen);
    m_excerpt->verticalScrollBar()->setValue(m_excerpt->verticalScrollBar()->maximum());
}

void TerminalControlsPad::refresh()
{
    showScreen();
    const ConversationSnapshot& now = m_panel.snapshot();
    const bool ready = now.facts.agentConnected && !(now.agent && now.facts.sendingIDs.contains(now.agent->id()));
    for (OverlayTextButton* key : m_keys) {
        key->setEnabled(ready);
    }
    const QString& typed = now.view.terminalText;
    if (m_field->text() != typed) {
        m_field->setText(typed);
    }
    m_type->setEnabled(ready && !typed.isEmpty());
}

/*
 * Edits the agent's name in the panel's view state rather than in a copy of its own. The field
 * starts from `state().name` and writes each edit back there, so save takes the typed text from
 * the panel, not from the field. Save and cancel are static and work on the panel alone; both end
 * by clearing `renaming`, and neither closes the widget itself. Return and Escape take the same
 * paths as the buttons.
 */
#include "conversation/RenameDialog.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "ui/GlassSurface.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

} // namespace

RenameDialog::RenameDialog(ConversationPanel& panel, QWidget* parent)
    : QWidget(parent), m_panel(panel),
      m_field(new LineField(ConversationTheme::dialog.field, OverlayStyle::body(), QStringLiteral("Agent name"), this)),
      m_cancel(new OverlayTextButton(QStringLiteral("Cancel"), [&panel] { cancel(panel); }, this)),
      m_save(new OverlayTextButton(QStringLiteral("Save"), [&panel] { save(panel); }, this))
{
    // The rounded panel is painted in paintEvent; the corners outside it must let what lies below
    // show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(ConversationTheme::dialog.width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ConversationTheme::dialog.margin, ConversationTheme::dialog.margin,
                               ConversationTheme::dialog.margin, ConversationTheme::dialog.margin);
    column->setSpacing(ConversationTheme::dialog.spacing);
    column->addWidget(TextLabel::plain(QStringLiteral("Name this agent"), OverlayStyle::title(),
                                       ConversationTheme::dialog.title.color(), TextLabel::Lines::one, this));

    m_field->setText(panel.state().name);
    // Whoever gives the dialog the keyboard (its sheet layer does) gives it to the field.
    setFocusProxy(m_field);
    connect(m_field, &LineField::textEdited, this, [this](const QString& typed) {
        m_panel.update([&typed](ConversationPanel::ViewState& state) { state.name = typed; });
    });
    column->addWidget(m_field);
    column->addWidget(TextLabel::plain(QStringLiteral("Saved locally in Skelbrune."), OverlayStyle::metadata(),
                                       ConversationTheme::dialog.caption.color(), TextLabel::Lines::one, this));

    m_save->setSelected(true);  // marked as the default: Return saves
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
}

void RenameDialog::save(ConversationPanel& panel)
{
    // Read once, so the rename and the count below agree on whether there is an agent.
    const auto agent = panel.agent();
    if (agent) {
        // The hub's observers (the agent list, the header) hear of the new name.
        panel.hub().renameAgent(*agent, panel.state().name);
    }
    panel.update([&agent](ConversationPanel::ViewState& state) {
        // With no agent nothing was renamed, so the count stays; the flag below is cleared all the
        // same.
        if (agent) {
            ++state.nameRevision;
        }
        state.renaming = false;
    });
}

void RenameDialog::cancel(ConversationPanel& panel)
{
    // The typed name is left in the state; only the flag changes.
    panel.update([](ConversationPanel::ViewState& state) { state.renaming = false; });
}

void RenameDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel(m_panel);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        save(m_panel);
        return;
    default:
        // QWidget ignores a key it has no use for, so the press travels on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void RenameDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    GlassSurface::paint(painter, QRectF(rect()), ConversationTheme::dialog.radius, GlassSurface::over(*this));
}

void RenameDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
    // With the whole name selected, the first character typed replaces it.
    m_field->selectAll();
}

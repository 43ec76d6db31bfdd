#include "conversation/ConversationComposer.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/CircleIconButton.h"
#include "rail/OverlayStyle.h"
#include "rail/PanelTextButton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

const auto& theme = ConversationTheme::window;

QString cardName(NativeCommand command)
{
    switch (command) {
    case NativeCommand::model:
        return QStringLiteral("Model");
    case NativeCommand::context:
        return QStringLiteral("Context");
    case NativeCommand::usage:
        return QStringLiteral("Usage");
    case NativeCommand::resume:
        return QStringLiteral("Resume");
    }
    return {};
}

// The faint rounded field behind the message text.
class FieldBackground final : public QWidget {
public:
    explicit FieldBackground(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.fieldFill.color());
        painter.drawRoundedRect(QRectF(rect()), theme.fieldRadius, theme.fieldRadius);
    }
};

void styleText(QWidget& widget, const QFont& font)
{
    widget.setFont(font);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, theme.text.color());
    palette.setColor(QPalette::Text, theme.text.color());
    palette.setColor(QPalette::PlaceholderText, Theme::palette.tertiary.color());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    widget.setPalette(palette);
}

} // namespace

ConversationComposer::ConversationComposer(ConversationPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* menuRow = new QHBoxLayout;
    m_menu = new QLabel(this);
    m_menu->setTextFormat(Qt::PlainText);
    styleText(*m_menu, OverlayStyle::metadata());
    m_cardClose = new PanelTextButton(QStringLiteral("Close"), OverlayStyle::metadata(), theme.status.color(), [this] {
        m_panel.update([](ConversationPanel::ViewState& state) { state.nativeSheet.reset(); });
    }, this);
    menuRow->addWidget(m_menu, 1);
    menuRow->addWidget(m_cardClose, 0, Qt::AlignTop);
    column->addLayout(menuRow);

    auto* row = new QHBoxLayout;
    row->setSpacing(theme.headerSpacing);
    m_attach = new CircleIconButton(QStringLiteral("paperclip"), QStringLiteral("Attach files"), [this] { attachPressed(); },
                                    this);
    auto* field = new FieldBackground(this);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(theme.fieldInset, theme.fieldInset, theme.fieldInset, theme.fieldInset);
    m_field = new QPlainTextEdit(field);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleText(*m_field, OverlayStyle::body());
    m_field->setPlaceholderText(QStringLiteral("Message"));
    fieldLayout->addWidget(m_field);
    field->setFixedHeight(theme.composerHeight);
    m_field->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing) {
            m_panel.setDraft(m_field->toPlainText());
        }
    });
    m_send = new CircleIconButton(QStringLiteral("arrow.up"), QStringLiteral("Send"), [this] { m_panel.submitDraft(); },
                                  this);
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(field, 1);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(row);

    for (const auto signal : {&HerdrClient::changed, &HerdrClient::inventoryChanged, &HerdrClient::selectedIDChanged,
                              &HerdrClient::sendingIDsChanged}) {
        connect(&panel.hub(), signal, this, &ConversationComposer::refresh);
    }
    connect(panel.hub().draftStore(), &DraftStore::draftsChanged, this, &ConversationComposer::refresh);
    connect(&panel, &ConversationPanel::stateChanged, this, &ConversationComposer::refresh);
    refresh();
}

void ConversationComposer::refresh()
{
    m_refreshing = true;
    const auto agent = m_panel.agent();
    const QString draft = m_panel.draft();
    if (m_field->toPlainText() != draft) {
        m_field->setPlainText(draft);
        m_field->moveCursor(QTextCursor::End);
    }
    m_field->setEnabled(agent.has_value());
    m_attach->setEnabled(agent.has_value());
    m_send->setEnabled(m_panel.canSubmit());

    QStringList rows;
    if (const auto card = m_panel.state().nativeSheet) {
        rows << cardName(*card);
    } else {
        const QList<AgentCommand> matches = m_panel.commandMatches();
        const int index = std::min<int>(m_panel.state().commandIndex, int(matches.size()) - 1);
        const int first = std::max(0, index - theme.menuRows + 1);
        for (int row = first; row < std::min<int>(int(matches.size()), first + theme.menuRows); ++row) {
            const AgentCommand& command = matches[row];
            rows << (row == index ? QStringLiteral("› /") : QStringLiteral("  /")) + OutsideText::line(command.name) +
                        QStringLiteral("  ") + OutsideText::line(command.description);
        }
    }
    m_menu->setText(rows.join(QLatin1Char('\n')));
    m_menu->setVisible(!rows.isEmpty());
    m_cardClose->setVisible(m_panel.state().nativeSheet.has_value());
    m_refreshing = false;
}

void ConversationComposer::attachPressed()
{
    const auto agent = m_panel.agent();
    if (!agent) {
        return;
    }
    if (agent->isRemote()) {
        m_panel.update([](auto& state) { state.remoteFiles = true; });
    } else if (agent->isCodexLive()) {
        m_panel.update([](auto& state) {
            state.dailyTab = QStringLiteral("Files");
            state.dailyControls = true;
        });
    } else {
        chooseFiles();
    }
}

void ConversationComposer::chooseFiles()
{
    auto* dialog = new QFileDialog(this);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::urlsSelected, this, [this](const QList<QUrl>& urls) { m_panel.attach(urls); });
    dialog->open();
}

bool ConversationComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        return composerKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// Keys the field does not take (Escape without a menu) travel on to the window.
bool ConversationComposer::composerKey(QKeyEvent* key)
{
    const QList<AgentCommand> matches = m_panel.commandMatches();
    const int last = int(matches.size()) - 1;
    const int index = std::min(m_panel.state().commandIndex, last);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key->modifiers() & Qt::ShiftModifier) {
            return false;
        }
        if (matches.isEmpty()) {
            m_panel.submitDraft();
        } else {
            m_panel.choose(matches[index]);
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (matches.isEmpty()) {
            return false;
        }
        m_panel.update([&](auto& state) {
            state.commandIndex = std::clamp(index + (key->key() == Qt::Key_Up ? -1 : 1), 0, last);
        });
        return true;
    case Qt::Key_Tab:
        if (matches.isEmpty()) {
            return false;
        }
        m_panel.setDraft(QLatin1Char('/') + matches[index].name + QLatin1Char(' '));
        return true;
    case Qt::Key_Escape:
        if (matches.isEmpty()) {
            return false;
        }
        {
            const QString draft = m_panel.draft();
            m_panel.update([&](auto& state) { state.dismissedCommand = draft; });
        }
        return true;
    default:
        return false;
    }
}

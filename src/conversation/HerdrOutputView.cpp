#include "conversation/HerdrOutputView.h"

#include "conversation/AttachmentChips.h"
#include "conversation/Attachments.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/AgentOverlaySurface.h"
#include "rail/CircleIconButton.h"
#include "rail/OverlayStyle.h"
#include "rail/PanelTextButton.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const auto& theme = ConversationTheme::window;

void styleText(QWidget& widget, const QFont& font, const Theme::Rgba& color)
{
    widget.setFont(font);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color.color());
    palette.setColor(QPalette::Text, color.color());
    palette.setColor(QPalette::PlaceholderText, Theme::palette.tertiary.color());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    widget.setPalette(palette);
}

QLabel* plainLabel(QWidget* parent, const QFont& font, const Theme::Rgba& color)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    styleText(*label, font, color);
    return label;
}

QPlainTextEdit* textArea(QWidget* parent, const QFont& font)
{
    auto* area = new QPlainTextEdit(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleText(*area, font, theme.text);
    return area;
}

QString transcriptText(const QList<AgentTranscriptMessage>& messages)
{
    QStringList blocks;
    for (const AgentTranscriptMessage& message : messages) {
        const QString text = OutsideText::block(message.text);
        blocks << (message.role == QLatin1String("user") ? QStringLiteral("You: ") + text : text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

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

// The tint over the window while files are dragged over it.
class DropHint final : public QWidget {
public:
    explicit DropHint(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.dropHint.color());
        painter.drawRoundedRect(QRectF(rect()), theme.fieldRadius, theme.fieldRadius);
    }
};

// The faint rounded field behind the composer's text.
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

} // namespace

HerdrOutputView::HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool)> resize,
                                 QWidget* parent)
    : HerdrOutputView(client, std::move(close), std::move(resize), ConversationHubActions{}, parent)
{
}

HerdrOutputView::HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool)> resize,
                                 ConversationHubActions actions, QWidget* parent)
    : QWidget(parent), m_close(close ? std::move(close) : [] {}), m_resize(resize ? std::move(resize) : [](bool) {}),
      m_panel(new ConversationPanel(client, m_resize, std::move(actions), this))
{
    setAcceptDrops(true);
    build();
    const auto again = [this] { refresh(); };
    for (const auto signal : {&HerdrClient::changed, &HerdrClient::inventoryChanged, &HerdrClient::selectedIDChanged,
                              &HerdrClient::transcriptChanged, &HerdrClient::visibleOutputChanged,
                              &HerdrClient::sendStatusChanged, &HerdrClient::sendingIDsChanged}) {
        connect(&client, signal, this, again);
    }
    connect(client.draftStore(), &DraftStore::draftsChanged, this, again);
    connect(&client.codexRequests(), &CodexRequestControllerInterface::changed, this, again);
    connect(m_panel, &ConversationPanel::stateChanged, this, again);
    refresh();
}

HerdrOutputView::~HerdrOutputView() { m_panel->removePasteMonitor(); }

void HerdrOutputView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new AgentOverlaySurface(this);
    outer->addWidget(surface);
    m_body = new QWidget;
    surface->setContent(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(theme.paddingH, theme.paddingV, theme.paddingH, theme.paddingV);
    column->setSpacing(theme.spacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(theme.headerSpacing);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_title = plainLabel(m_body, OverlayStyle::title(), theme.title);
    m_status = plainLabel(m_body, OverlayStyle::metadata(), theme.status);
    names->addWidget(m_title);
    names->addWidget(m_status);
    header->addLayout(names, 1);
    m_openTerminal = new PanelTextButton(QStringLiteral("Open terminal…"), OverlayStyle::metadata(), theme.status.color(),
                                         [this] { openTerminal(); },
                                         m_body);
    m_openTerminal->setSymbol(QStringLiteral("terminal"));
    header->addWidget(m_openTerminal);
    m_collapse = new CircleIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Collapse"),
                                      [this] {
                                          const bool compact = !m_panel->state().compact;
                                          m_panel->update([&](auto& state) { state.compact = compact; });
                                          m_resize(compact);
                                      },
                                      m_body);
    header->addWidget(m_collapse);
    header->addWidget(new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), [this] { m_close(); }, m_body));
    column->addLayout(header);

    m_content = textArea(m_body, OverlayStyle::body());
    m_content->setReadOnly(true);
    column->addWidget(m_content, 1);

    auto* sheetRow = new QHBoxLayout;
    m_sheet = plainLabel(m_body, OverlayStyle::metadata(), theme.text);
    m_sheet->setWordWrap(true);
    m_sheetClose = new PanelTextButton(QStringLiteral("Close"), OverlayStyle::metadata(), theme.status.color(), [this] {
        m_panel->update([](ConversationPanel::ViewState& state) {
            state.nativeSheet.reset();
            state.screenNotice.reset();
            state.dailyControls = false;
            state.remoteFiles = false;
            state.interactiveTerminal = false;
        });
    }, m_body);
    sheetRow->addWidget(m_sheet, 1);
    sheetRow->addWidget(m_sheetClose, 0, Qt::AlignTop);
    column->addLayout(sheetRow);

    m_menu = plainLabel(m_body, OverlayStyle::metadata(), theme.text);
    column->addWidget(m_menu);
    m_chips = new AttachmentChips([this](const QUrl& url) { m_panel->removeAttachment(url); }, m_body);
    column->addWidget(m_chips);

    auto* composerRow = new QHBoxLayout;
    composerRow->setSpacing(theme.headerSpacing);
    m_attach = new CircleIconButton(QStringLiteral("paperclip"), QStringLiteral("Attach files"), [this] { attachPressed(); },
                                    m_body);
    auto* field = new FieldBackground(m_body);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(theme.fieldInset, theme.fieldInset, theme.fieldInset, theme.fieldInset);
    m_composer = textArea(field, OverlayStyle::body());
    fieldLayout->addWidget(m_composer);
    m_composer->setPlaceholderText(QStringLiteral("Message"));
    field->setFixedHeight(theme.composerHeight);
    m_composer->installEventFilter(this);
    connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing) {
            m_panel->setDraft(m_composer->toPlainText());
        }
    });
    m_send = new CircleIconButton(QStringLiteral("arrow.up"), QStringLiteral("Send"), [this] { m_panel->submitDraft(); },
                                  m_body);
    composerRow->addWidget(m_attach, 0, Qt::AlignBottom);
    composerRow->addWidget(field, 1);
    composerRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(composerRow);

    m_footer = plainLabel(m_body, OverlayStyle::caption(), theme.footer);
    column->addWidget(m_footer);
    m_dropHint = new DropHint(m_body);
}

std::optional<HerdrAgent> HerdrOutputView::agent() const { return m_panel->agent(); }

QString HerdrOutputView::text() const { return m_title->text() + QLatin1Char('\n') + m_status->text(); }

void HerdrOutputView::refresh()
{
    m_refreshing = true;
    const auto agent = m_panel->agent();
    m_title->setText(agent ? OutsideText::line(m_panel->displayTitle()) : QString());
    m_status->setText(m_panel->statusLabel());
    const bool herdrPane = agent && !agent->isExternal() && !agent->isCodexLive() && agent->terminalID;
    m_openTerminal->setVisible(herdrPane);
    refreshContent();
    refreshSheet();
    refreshComposer();
    presentTerminal();
    const QString status = agent ? m_panel->hub().sendStatus().value(agent->id()) : QString();
    m_footer->setText(OutsideText::line(status));
    m_footer->setVisible(!status.isEmpty());
    m_dropHint->setGeometry(m_body->rect());
    m_dropHint->setVisible(m_panel->state().dropTargeted);
    m_dropHint->raise();
    m_refreshing = false;
}

void HerdrOutputView::openTerminal()
{
    m_panel->update([](ConversationPanel::ViewState& state) { state.interactiveTerminal = true; });
}

// Another agent or terminal gets a new sheet and controller; "Done" ends the interactive state.
void HerdrOutputView::presentTerminal()
{
    const auto agent = m_panel->agent();
    if (!m_panel->state().interactiveTerminal || !agent) {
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
    QPointer<HerdrOutputView> self(this);
    m_terminal = new HerdrTerminalSheet(m_panel->hub(), *agent, [self] {
        if (self) {
            self->m_panel->update([](ConversationPanel::ViewState& state) { state.interactiveTerminal = false; });
        }
    }, {}, this);
    m_terminal->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_terminal->show();
}

void HerdrOutputView::refreshContent()
{
    const HerdrClient& hub = m_panel->hub();
    const bool terminal = m_panel->showTerminal();
    const QString shown = terminal ? OutsideText::block(hub.outputError().value_or(hub.visibleOutput()))
                                   : transcriptText(hub.transcript());
    const QFont& font = terminal ? OverlayStyle::output() : OverlayStyle::body();
    if (m_content->font() != font) {
        m_content->setFont(font);
    }
    if (m_content->toPlainText() != shown) {
        m_content->setPlainText(shown);
        m_content->verticalScrollBar()->setValue(m_content->verticalScrollBar()->maximum());
    }
}

void HerdrOutputView::refreshSheet()
{
    const ConversationPanel::ViewState& state = m_panel->state();
    QString text;
    if (state.screenNotice) {
        text = QLatin1Char('/') + OutsideText::line(state.screenNotice->first) + QStringLiteral(" opened a screen in ") +
               OutsideText::line(m_panel->actions().displayTitle(state.screenNotice->second)) +
               QStringLiteral("’s terminal.");
    } else if (state.nativeSheet) {
        text = cardName(*state.nativeSheet);
    } else if (state.dailyControls) {
        const auto agent = m_panel->agent();
        QStringList lines{QStringLiteral("Codex controls · ") + state.dailyTab};
        if (agent && agent->isCodexLive() && state.dailyTab == QLatin1String("Files")) {
            for (const QString& path : ConversationPanel::pickedFiles(agent->paneID)) {
                lines << OutsideText::line(path);
            }
        }
        text = lines.join(QLatin1Char('\n'));
    } else if (state.remoteFiles) {
        text = QStringLiteral("Remote files");
    }
    m_sheet->setText(text);
    m_sheet->setVisible(!text.isEmpty());
    m_sheetClose->setVisible(!text.isEmpty());
}

void HerdrOutputView::refreshComposer()
{
    const auto agent = m_panel->agent();
    const QString draft = m_panel->draft();
    if (m_composer->toPlainText() != draft) {
        m_composer->setPlainText(draft);
        m_composer->moveCursor(QTextCursor::End);
    }
    m_composer->setEnabled(agent.has_value());
    m_attach->setEnabled(agent.has_value());
    m_send->setEnabled(m_panel->canSubmit());
    m_chips->setFiles(m_panel->attachments());

    const QList<AgentCommand> matches = m_panel->commandMatches();
    QStringList rows;
    const int index = std::min<int>(m_panel->state().commandIndex, int(matches.size()) - 1);
    const int first = std::max(0, index - theme.menuRows + 1);
    for (int row = first; row < std::min<int>(int(matches.size()), first + theme.menuRows); ++row) {
        const AgentCommand& command = matches[row];
        rows << (row == index ? QStringLiteral("› /") : QStringLiteral("  /")) + OutsideText::line(command.name) +
                    QStringLiteral("  ") + OutsideText::line(command.description);
    }
    m_menu->setText(rows.join(QLatin1Char('\n')));
    m_menu->setVisible(!rows.isEmpty());
}

void HerdrOutputView::attachPressed()
{
    const auto agent = m_panel->agent();
    if (!agent) {
        return;
    }
    if (agent->isRemote()) {
        m_panel->update([](auto& state) { state.remoteFiles = true; });
    } else if (agent->isCodexLive()) {
        m_panel->update([](auto& state) {
            state.dailyTab = QStringLiteral("Files");
            state.dailyControls = true;
        });
    } else {
        chooseFiles();
    }
}

void HerdrOutputView::chooseFiles()
{
    auto* dialog = new QFileDialog(this);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::urlsSelected, this, [this](const QList<QUrl>& urls) { m_panel->attach(urls); });
    dialog->open();
}

bool HerdrOutputView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_composer && event->type() == QEvent::KeyPress) {
        return composerKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool HerdrOutputView::composerKey(QKeyEvent* key)
{
    const QList<AgentCommand> matches = m_panel->commandMatches();
    const int last = int(matches.size()) - 1;
    const int index = std::min(m_panel->state().commandIndex, last);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key->modifiers() & Qt::ShiftModifier) {
            return false;
        }
        if (matches.isEmpty()) {
            m_panel->submitDraft();
        } else {
            m_panel->choose(matches[index]);
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (matches.isEmpty()) {
            return false;
        }
        m_panel->update([&](auto& state) {
            state.commandIndex = std::clamp(index + (key->key() == Qt::Key_Up ? -1 : 1), 0, last);
        });
        return true;
    case Qt::Key_Tab:
        if (matches.isEmpty()) {
            return false;
        }
        m_panel->setDraft(QLatin1Char('/') + matches[index].name + QLatin1Char(' '));
        return true;
    case Qt::Key_Escape:
        if (matches.isEmpty()) {
            m_close();
        } else {
            const QString draft = m_panel->draft();
            m_panel->update([&](auto& state) { state.dismissedCommand = draft; });
        }
        return true;
    default:
        return false;
    }
}

void HerdrOutputView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HerdrOutputView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_panel->installPasteMonitor(this);
}

void HerdrOutputView::hideEvent(QHideEvent* event)
{
    m_panel->removePasteMonitor();
    QWidget::hideEvent(event);
}

void HerdrOutputView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) {
        event->acceptProposedAction();
        m_panel->update([](auto& state) { state.dropTargeted = true; });
    }
}

void HerdrOutputView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_panel->update([](auto& state) { state.dropTargeted = false; });
    QWidget::dragLeaveEvent(event);
}

void HerdrOutputView::dropEvent(QDropEvent* event)
{
    m_panel->update([](auto& state) { state.dropTargeted = false; });
    if (!m_panel->agent()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QPointer<ConversationPanel> panel(m_panel);
    Attachments::load(*event->mimeData(), m_panel, [panel](const QList<QUrl>& urls) {
        if (panel) {
            panel->attach(urls);
        }
    });
}

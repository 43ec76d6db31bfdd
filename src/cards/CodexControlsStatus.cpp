/*
 * Keeps one label in step with the controller's view of a single thread. refresh() reads
 * everything anew on each changed signal and shows the first that applies: the controller's error,
 * connected, refused, or still connecting. The constructor calls it once itself, since the signal
 * tells only of later changes. The controller is held by reference and must outlive the label.
 */
#include "cards/CodexControlsStatus.h"

#include "cards/CardTheme.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

CodexControlsStatus::CodexControlsStatus(CodexRequestControllerInterface& controller, QString thread, QWidget* parent)
    : QLabel(parent), m_controller(controller), m_thread(std::move(thread))
{
    // Plain text keeps markup in an error or a refusal from being rendered.
    setTextFormat(Qt::PlainText);
    setFont(OverlayStyle::metadata());
    setWordWrap(true);
    connect(&m_controller, &CodexRequestControllerInterface::changed, this, &CodexControlsStatus::refresh);
    refresh();
}

void CodexControlsStatus::refresh()
{
    const Theme::CodexCardLook& look = Theme::codexCard;
    if (const std::optional<QString> error = m_controller.error()) {
        TextLabel::setSentence(*this, *error, OutsideText::line);
        TextLabel::setParagraphColour(*this, look.warning.color());
        return;
    }
    // The error's whole text went with it.
    setToolTip({});
    setAccessibleName({});
    const bool connected = m_controller.connectedThreads().contains(m_thread);
    // The hash is held in a local so that constFind() and cend() below refer to the same
    // container.
    const QHash<QString, QString> refusals = m_controller.refusedThreads();
    const auto refused = refusals.constFind(m_thread);
    if (!connected && refused != refusals.cend()) {
        // A new conversation is refused until its first message; any other until Codex lets it in.
        TextLabel::setSentence(*this, QStringLiteral("Codex has not let this conversation be joined yet; trying again: ") + *refused,
                               OutsideText::line);
    } else {
        setText(connected ? QStringLiteral("Connected · reply and review requests here") : QStringLiteral("Connecting conversation controls…"));
    }
    TextLabel::setParagraphColour(*this, look.secondary.color());
}

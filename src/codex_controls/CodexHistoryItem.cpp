#include "codex_controls/CodexHistoryItem.h"

#include "bridges/CodexDailyAPI.h"
#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "codex_controls/CodexDailyGroup.h"
#include "ui/DisclosureHeader.h"
#include "platform/OutsideText.h"
#include "ui/OutsideTextView.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace {

std::optional<QString> historyItemText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString groupTitle(const QString& kind)
{
    if (kind == QLatin1String("userMessage")) {
        return QStringLiteral("You");
    }
    if (kind == QLatin1String("agentMessage")) {
        return QStringLiteral("Agent");
    }
    if (kind == QLatin1String("plan")) {
        return QStringLiteral("Plan");
    }
    return {};
}

QString disclosureTitle(const QString& kind)
{
    if (kind == QLatin1String("commandExecution")) {
        return QStringLiteral("Command and output");
    }
    if (kind == QLatin1String("fileChange")) {
        return QStringLiteral("File changes");
    }
    return kind;
}

QFont monospaced() { return OverlayStyle::monospaced(OverlayStyle::caption().pixelSize()); }

} // namespace

QJsonObject CodexHistoryItem::itemOf(const QJsonObject& entry)
{
    const QJsonValue item = entry.value(QLatin1String("item"));
    return item.isObject() ? item.toObject() : entry;
}

QString CodexHistoryItem::kind(const QJsonObject& item)
{
    return historyItemText(item, "type").value_or(QStringLiteral("History item"));
}

QString CodexHistoryItem::text(const QJsonObject& item)
{
    if (const auto text = historyItemText(item, "text")) {
        return *text;
    }
    const QString type = kind(item);
    QStringList pieces;
    if (type == QLatin1String("userMessage")) {
        for (const QJsonValue& value : item.value(QLatin1String("content")).toArray()) {
            const QJsonObject part = value.toObject();
            pieces.append(
                historyItemText(part, "text")
                    .value_or(historyItemText(part, "path")
                                  .value_or(historyItemText(part, "url").value_or(QStringLiteral("Attachment")))));
        }
        return pieces.join(QLatin1Char('\n'));
    }
    if (type == QLatin1String("commandExecution")) {
        for (const char* key : {"command", "aggregatedOutput"}) {
            if (const auto piece = historyItemText(item, key)) {
                pieces.append(*piece);
            }
        }
        return pieces.join(QStringLiteral("\n\n"));
    }
    if (type == QLatin1String("fileChange")) {
        for (const QJsonValue& value : item.value(QLatin1String("changes")).toArray()) {
            const QJsonObject change = value.toObject();
            pieces.append(historyItemText(change, "path").value_or(QStringLiteral("File")) + QLatin1Char('\n')
                          + historyItemText(change, "diff").value_or(QString()));
        }
        return pieces.join(QStringLiteral("\n\n"));
    }
    return CodexDailyAPI::pretty(item);
}

CodexHistoryItem::CodexHistoryItem(QJsonObject item, QWidget* parent) : QWidget(parent)
{
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const QString type = kind(item);
    const QString title = groupTitle(type);
    if (!title.isEmpty()) {
        auto* group = new CodexDailyGroup(title);
        m_body = CodexControlsKit::block(OutsideText::selectableBlock(OutsideText::capped(text(item))), OverlayStyle::body(),
                                         look.text);
        group->addWidget(m_body);
        column->addWidget(group);
        return;
    }
    // The kind is outside text: its ampersands are shown, none makes a shortcut.
    const QString heading =
        OutsideText::selectableLine(OutsideText::shortened(disclosureTitle(type), TextLabel::describedLimit));
    m_toggle = new DisclosureHeader(OutsideText::ampersandsShown(heading), look.disclosure);
    TextLabel::setAccessibleName(*m_toggle, heading);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    // Output and diffs run to megabytes and long lines: unwrapped, scrolling, and only their start.
    auto* output = new OutsideTextView(monospaced(), look.text, OutsideTextView::Wrap::none, look.outputLines);
    output->setOutsideText(text(item));
    m_body = output;
    m_body->hide();
    column->addWidget(m_body);
    connect(m_toggle, &QAbstractButton::toggled, m_body, &QWidget::setVisible);
}

/*
 * Builds the pane's three sections once, from the services and from whether the usage file exists
 * at that moment. Later clicks go to two handlers: one passes the permission switch to the
 * services and shows how that went, the other copies the status-line snippet. The pane keeps a
 * reference to the services, so they must outlive it.
 */
#include "settings/AgentSettings.h"

#include "platform/ApplicationSupport.h"
#include "settings/SettingsForm.h"
#include "ui/SettingsSwitch.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the existence check and the snippet, so the two cannot drift apart on the file's name.
const QString usageFile = QStringLiteral("usage/claude.json");

// Only existence counts: an old or empty file still reads as connected.
bool claudeUsageConnected() { return QFileInfo::exists(platform::applicationSupportPath(usageFile)); }

} // namespace

QString AgentSettings::statusLineSnippet()
{
    // The shell expands this when the command runs. With `XDG_DATA_HOME` unset or empty and a home
    // of /home/ada, the folder is /home/ada/.local/share/Skelbrune/.
    const QString path = QStringLiteral("${XDG_DATA_HOME:-$HOME/.local/share}/Skelbrune/") + usageFile;
    // The quotes are escaped twice, for C++ and for JSON, so the shell gets plain ones around each
    // path and spaces in it do no harm. `mkdir -p` comes first because `cat >` cannot create
    // missing folders.
    return QStringLiteral("\"statusLine\": { \"type\": \"command\", \"command\": \"mkdir -p \\\"$(dirname \\\"")
           + path + QStringLiteral("\\\")\\\" && cat > \\\"") + path + QStringLiteral("\\\"\" }");
}

AgentSettings::AgentSettings(const SettingsServices& services, std::function<void()> openConnections, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    auto* form = new SettingsForm;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    SettingsSection* permissions = form->addSection(QStringLiteral("Permissions"));
    m_permissions = permissions->addSwitch(QStringLiteral("Answer Claude's permission prompts in Skelbrune"));
    // A missing query function shows as off.
    m_permissions->setChecked(m_services.claudePermissionsInstalled && m_services.claudePermissionsInstalled());
    connect(m_permissions, &SettingsSwitch::clicked, this, &AgentSettings::setPermissions);
    m_permissionsError = permissions->addNote();
    permissions->addFooter(QStringLiteral(
        "Permission prompts and Claude's questions appear in the conversation. The terminal prompt still works too; "
        "whichever you answer first counts. Uses a hook in Claude Code's settings. Codex prompts always show in "
        "Skelbrune."));

    SettingsSection* usage = form->addSection(QStringLiteral("Usage"));
    const bool connected = claudeUsageConnected();
    m_claudeUsage = usage->addValueRow(QStringLiteral("Claude"), connected ? QStringLiteral("Connected via status line")
                                                                           : QStringLiteral("Not connected"));
    if (!connected) {
        m_copy = usage->addButtonRow(QStringLiteral("Copy Claude status line setting"));
        connect(m_copy, &QPushButton::clicked, this, &AgentSettings::copySnippet);
    }
    usage->addValueRow(QStringLiteral("Codex"), QStringLiteral("Read from the Codex app"));

    SettingsSection* accounts = form->addSection(QStringLiteral("Accounts"));
    m_openConnections = accounts->addButtonRow(QStringLiteral("Open Connections…"));
    // The callback is moved into the handler, which then owns it for as long as the connection
    // lasts.
    connect(m_openConnections, &QPushButton::clicked, this, [open = std::move(openConnections)] {
        if (open) {
            open();
        }
    });
}

void AgentSettings::setPermissions(bool on)
{
    // Without a setter a failure is made up on the spot, so both cases share the note and the
    // switch handling below.
    const Status changed = m_services.setClaudePermissions
                               ? m_services.setClaudePermissions(on)
                               : Status(Failure{QString(), 1, QStringLiteral("This can't be changed here.")});
    if (changed) {
        SettingsSection::setNote(*m_permissionsError, QString());
    } else {
        // The sentence may quote a path of Claude Code's.
        SettingsSection::setNote(*m_permissionsError, changed.error());
    }
    // The click has already moved the switch, so a failure must move it back: a failed turn to on
    // sets it to off.
    m_permissions->setChecked(changed ? on : !on);
}

// Connected only where the copy button is made, so `m_copy` is not null here.
void AgentSettings::copySnippet()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(statusLineSnippet());
    m_copy->setText(QStringLiteral("Copied"));
}

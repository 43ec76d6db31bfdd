#include "settings/AboutSettings.h"

#include "platform/OutsideText.h"
#include "settings/AccountAndPrivacy.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTheme.h"
#include "ui/AppIconArtwork.h"
#include "ui/FormButton.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// The icon art, scaled down from its 1024-point frame.
class IconArt final : public QWidget {
public:
    IconArt() { setFixedSize(int(SettingsTheme::about.artworkFrame), int(SettingsTheme::about.artworkFrame)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        AppIconArtwork::paint(painter, QRectF(rect()));
    }
};

} // namespace

AboutSettings::AboutSettings(const SettingsServices& services, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, int(SettingsTheme::about.bottomInset));
    layout->setSpacing(int(SettingsTheme::about.spacing));
    layout->addStretch(1);
    layout->addWidget(new IconArt, 0, Qt::AlignHCenter);
    layout->addWidget(TextLabel::plain(QStringLiteral("Skelbrune"),
                                       OverlayStyle::system(SettingsTheme::about.nameSize, QFont::Bold),
                                       SettingsTheme::form.text.color()),
                      0, Qt::AlignHCenter);
    const QString version = services.version ? services.version() : QString();
    m_version = TextLabel::plain(
        QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("development") : version), OverlayStyle::system(SettingsTheme::form.rowSize), SettingsTheme::form.secondary.color());
    layout->addWidget(m_version, 0, Qt::AlignHCenter);
    if (services.updatesConfigured && services.updatesConfigured()) {
        m_check = FormButton::make(QStringLiteral("Check for Updates…"));
        connect(m_check, &QPushButton::clicked, this, [check = services.checkForUpdates] {
            if (check) {
                check();
            }
        });
        layout->addWidget(m_check, 0, Qt::AlignHCenter);
    }
    QLabel* description = TextLabel::plain(
        QStringLiteral("Every coding agent on your computer, one glance from the screen edge."), OverlayStyle::system(SettingsTheme::form.rowSize), SettingsTheme::form.secondary.color());
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    layout->addWidget(description);
    layout->addStretch(1);
    m_account = new AccountAndPrivacy(services);
    m_account->setFixedWidth(int(SettingsTheme::about.accountWidth));
    layout->addWidget(m_account, 0, Qt::AlignHCenter);
}

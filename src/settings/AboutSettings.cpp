#include "settings/AboutSettings.h"

#include "platform/OutsideText.h"
#include "settings/AccountAndPrivacy.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTheme.h"
#include "ui/AppIconArtwork.h"
#include "ui/CentredLines.h"
#include "ui/FormButton.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// The icon art, scaled down from its 1024-point frame. It is the one item of the pane that gives way when
// the pane is short, down to its least size, drawn square and centred in the height it is given.
class IconArt final : public QWidget {
public:
    IconArt()
    {
        const int frame = int(SettingsTheme::about.artworkFrame);
        setFixedWidth(frame);
        setMinimumHeight(int(SettingsTheme::about.leastArtwork));
        setMaximumHeight(frame);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    }
    [[nodiscard]] QSize sizeHint() const override { return maximumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(width(), height());
        AppIconArtwork::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }
};

// A text of the stack keeps the height its lines need.
QWidget* whole(QWidget* item)
{
    QSizePolicy policy = item->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    item->setSizePolicy(policy);
    return item;
}

} // namespace

AboutSettings::AboutSettings(const SettingsServices& services, QWidget* parent) : QWidget(parent)
{
    // The items stand 12 points apart. The flexible spaces share what is left, so the icon-to-description
    // block sits in the middle of the free room; spacing beside them would only keep room empty when the
    // pane is short, so the space above the icon has none and the one under the description has one.
    const int spacing = int(SettingsTheme::about.spacing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, int(SettingsTheme::about.bottomInset));
    layout->setSpacing(0);
    const auto add = [layout, spacing](QWidget* item) {
        if (layout->count() > 1) {
            layout->addSpacing(spacing);
        }
        layout->addWidget(item, 0, Qt::AlignHCenter);
    };
    layout->addStretch(1);
    add(new IconArt);
    add(whole(TextLabel::plain(QStringLiteral("Skelbrune"), OverlayStyle::system(SettingsTheme::about.nameSize, QFont::Bold),
                               SettingsTheme::form.text.color())));
    const QString version = services.version ? services.version() : QString();
    m_version = TextLabel::plain(
        QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("development") : version), OverlayStyle::system(SettingsTheme::form.rowSize), SettingsTheme::form.secondary.color());
    add(whole(m_version));
    if (services.updatesConfigured && services.updatesConfigured()) {
        m_check = FormButton::make(QStringLiteral("Check for Updates…"));
        connect(m_check, &QPushButton::clicked, this, [check = services.checkForUpdates] {
            if (check) {
                check();
            }
        });
        add(whole(m_check));
    }
    // One line, drawn a little smaller where the pane is narrow, so no word stands alone on a second.
    m_description = new CentredLines({QStringLiteral("Every coding agent on your computer, one glance from the screen edge.")},
                                     OverlayStyle::system(SettingsTheme::form.rowSize), SettingsTheme::form.secondary.color(),
                                     0, nullptr, CentredLines::Fit::wholeLines);
    layout->addSpacing(spacing);
    layout->addWidget(whole(m_description));
    layout->addSpacing(spacing);
    layout->addStretch(1);
    m_account = new AccountAndPrivacy(services);
    m_account->setFixedWidth(int(SettingsTheme::about.accountWidth));
    layout->addWidget(m_account, 0, Qt::AlignHCenter);
}

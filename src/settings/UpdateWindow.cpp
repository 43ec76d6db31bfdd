#include "settings/UpdateWindow.h"

#include "platform/OutsideText.h"
#include "platform/UrlOpener.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct UpdateWindowLook {
    int width = 380;
    int margin = 20;
    int spacing = 10;
    int headlineSize = 15;
    int detailSize = 13;
    int buttonSize = 13;
    QColor background{0xF6, 0xF6, 0xF7};
    QColor text{0x1D, 0x1D, 0x1F};
    QColor secondary{0x6E, 0x6E, 0x73};
};

const UpdateWindowLook updateLook;

QFont themeFont(int pixelSize, QFont::Weight weight) { return OverlayStyle::system(pixelSize, weight); }

QString headlineOf(const platform::UpdateCheck& check, const QString& current)
{
    switch (check.outcome) {
    case platform::UpdateCheck::Outcome::updateFound:
        return QStringLiteral("Skelbrune %1 is available.").arg(OutsideText::line(check.item.displayVersion));
    case platform::UpdateCheck::Outcome::upToDate:
        return QStringLiteral("Skelbrune %1 is up to date.").arg(current);
    case platform::UpdateCheck::Outcome::failed:
        break;
    }
    return QStringLiteral("Skelbrune couldn't check for updates.");
}

QString detailOf(const platform::UpdateCheck& check, const QString& current)
{
    switch (check.outcome) {
    case platform::UpdateCheck::Outcome::updateFound:
        return QStringLiteral("You have %1. Skelbrune doesn't install updates itself: your distribution's "
                              "package manager updates this copy.")
            .arg(current);
    case platform::UpdateCheck::Outcome::upToDate:
        return QStringLiteral("It's the newest version available.");
    case platform::UpdateCheck::Outcome::failed:
        break;
    }
    return check.failure;
}

QPointer<UpdateWindow>& current()
{
    static QPointer<UpdateWindow> window;
    return window;
}

} // namespace

UpdateWindow::UpdateWindow(const platform::UpdateCheck& check, const QString& currentVersion,
                           std::function<void()> closed, QWidget* parent)
    : QWidget(parent, Qt::Window), m_headline(TextLabel::plain({}, themeFont(updateLook.headlineSize, QFont::DemiBold), updateLook.text, TextLabel::Lines::wrapped)),
      m_detail(TextLabel::plain({}, themeFont(updateLook.detailSize, QFont::Normal), updateLook.secondary, TextLabel::Lines::wrapped)), m_closed(std::move(closed))
{
    setWindowTitle(QStringLiteral("Software Update"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, updateLook.background);
    setPalette(palette);

    m_headline->setText(headlineOf(check, currentVersion));
    m_detail->setText(detailOf(check, currentVersion));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const QUrl notes = check.item.releaseNotes;
    if (check.outcome == platform::UpdateCheck::Outcome::updateFound && notes.isValid()) {
        auto* notesButton = new QPushButton(QStringLiteral("Release Notes"));
        notesButton->setFont(themeFont(updateLook.buttonSize, QFont::Normal));
        connect(notesButton, &QPushButton::clicked, this, [notes] { platform::openUrl(notes); });
        buttons->addWidget(notesButton);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setFont(themeFont(updateLook.buttonSize, QFont::Normal));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(updateLook.margin, updateLook.margin, updateLook.margin, updateLook.margin);
    layout->setSpacing(updateLook.spacing);
    layout->addWidget(m_headline);
    layout->addWidget(m_detail);
    layout->addSpacing(updateLook.spacing);
    layout->addLayout(buttons);
    // A fixed width; the height follows the wrapped sentences.
    setFixedSize(updateLook.width, layout->totalHeightForWidth(updateLook.width));
}

UpdateWindow::~UpdateWindow() { finish(); }

void UpdateWindow::present(const platform::UpdateCheck& check, const QString& currentVersion,
                           std::function<void()> closed)
{
    if (current()) {
        current()->close();
    }
    auto* window = new UpdateWindow(check, currentVersion, std::move(closed));
    window->setAttribute(Qt::WA_DeleteOnClose);
    current() = window;
    window->show();
    window->raise();
    window->activateWindow();
}

QString UpdateWindow::headline() const { return m_headline->text(); }

QString UpdateWindow::detail() const { return m_detail->text(); }

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    finish();
    QWidget::closeEvent(event);
}

void UpdateWindow::finish()
{
    if (auto closed = std::exchange(m_closed, nullptr)) {
        closed();
    }
}

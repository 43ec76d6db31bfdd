/*
 * Shows the outcome of an update check as a headline, a detail and buttons. `present` closes an
 * earlier window, then builds, places and raises the new one, whose texts are set once in the
 * constructor. The OK button and the keys go through `close`; both the close event and the
 * destructor end in `finish`, which runs the caller's callback at most once.
 */
#include "settings/UpdateWindow.h"

#include "platform/OutsideText.h"
#include "platform/UrlOpener.h"
#include "platform/X11WindowStates.h"
#include "settings/SettingsTheme.h"
#include "ui/FormButton.h"
#include "ui/OverlayPalette.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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
    // A failed check ends here; the reason goes into the detail text.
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

// The QPointer does not own the window and turns null once it is deleted, so `present` can test it
// at any time.
QPointer<UpdateWindow>& current()
{
    static QPointer<UpdateWindow> window;
    return window;
}

} // namespace

UpdateWindow::UpdateWindow(const platform::UpdateCheck& check, const QString& currentVersion,
                           std::function<void()> closed, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_headline(TextLabel::plain({}, themeFont(SettingsTheme::updateWindow.headlineSize, QFont::DemiBold),
                                  SettingsTheme::form.text.color(), TextLabel::Lines::wrapped)),
      m_detail(TextLabel::plain({}, themeFont(SettingsTheme::updateWindow.detailSize, QFont::Normal),
                                SettingsTheme::form.secondary.color(), TextLabel::Lines::wrapped)),
      m_closed(std::move(closed))
{
    const auto& look = SettingsTheme::updateWindow;
    setWindowTitle(QStringLiteral("Software Update"));
    OverlayPalette::apply(*this);

    // The texts must be in place before the height is measured at the end: at a width of 380 with
    // margins of 20 they wrap at 340, and a longer sentence makes a taller window.
    m_headline->setText(headlineOf(check, currentVersion));
    m_detail->setText(detailOf(check, currentVersion));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Copied so that the button's lambda does not depend on `check`, which may be gone by the time
    // of the click.
    const QUrl notes = check.item.releaseNotes;
    if (check.outcome == platform::UpdateCheck::Outcome::updateFound && notes.isValid()) {
        QPushButton* notesButton = FormButton::make(QStringLiteral("Release Notes"));
        connect(notesButton, &QPushButton::clicked, this, [notes] { platform::openUrl(notes); });
        buttons->addWidget(notesButton);
    }
    QPushButton* ok = FormButton::make(QStringLiteral("OK"), true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(look.margin, look.margin, look.margin, look.margin);
    layout->setSpacing(look.spacing);
    layout->addWidget(m_headline);
    layout->addWidget(m_detail);
    layout->addSpacing(look.spacing);
    layout->addLayout(buttons);
    // A fixed width; the height follows the wrapped sentences.
    setFixedSize(look.width, layout->totalHeightForWidth(look.width));
}

// Covers a window destroyed without being closed, for example along with its parent; after a close
// there is nothing left to call.
UpdateWindow::~UpdateWindow() { finish(); }

void UpdateWindow::present(const platform::UpdateCheck& check, const QString& currentVersion,
                           std::function<void()> closed, QWidget* over)
{
    // The earlier window's callback runs here, before the new window exists. Its deletion comes
    // later, so `current()` can still point to it until it is overwritten below.
    if (current()) {
        current()->close();
    }
    // Made without a parent, as `over` only serves for placement; the delete-on-close attribute is
    // what frees it.
    auto* window = new UpdateWindow(check, currentVersion, std::move(closed));
    window->setAttribute(Qt::WA_DeleteOnClose);
    current() = window;
    // Centred over the window it stands in front of (the settings window the check was asked from), else
    // mid-screen; transient for nothing, like Settings.
    over = over ? over->window() : nullptr;
    platform::aboveWhileActive(*window);
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), window->size());
        const QRect area = screen->availableGeometry();
        frame.moveCenter(over ? over->frameGeometry().center() : area.center());
        // Keeps the window inside the screen's free area. With an area from 0 to 1919 and a width
        // of 380, the left edge is at most 1539, so a centre at 1900 moves it from 1711 to 1539.
        // If the window is wider than the area, `max` stops the upper bound from falling below the
        // lower one, which std::clamp does not allow.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        // The same for the height; a window taller than the area keeps its top visible.
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QString UpdateWindow::headline() const { return m_headline->text(); }

QString UpdateWindow::detail() const { return m_detail->text(); }

// The callback runs while the window still exists; hiding and deletion follow after the event.
void UpdateWindow::closeEvent(QCloseEvent* event)
{
    finish();
    QWidget::closeEvent(event);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget, unlike a QDialog, has no such closing keys of its own. Key_Enter is the one
    // on the numeric keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateWindow::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), SettingsTheme::window.background.color());
}

void UpdateWindow::finish()
{
    // The member is emptied before the call, so a callback that closes the window again finds
    // nothing to run. The local copy also keeps the function alive if the window is deleted
    // meanwhile.
    if (auto closed = std::exchange(m_closed, nullptr)) {
        closed();
    }
}

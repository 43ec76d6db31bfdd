#include "app/UtilityPanel.h"
#include "cards/CodexRequestCard.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "support/CodexCards.h"
#include "support/FakeWindowSystem.h"
#include "support/QuietServices.h"
#include "ui/SheetWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The standard controls in our dark windows are drawn dark: a Codex request's form (its fields, its
// pickers and their lists, its push buttons) shown in each kind of window.

namespace {

// How light the controls of a form in `window` draw, with the window shown.
struct Seen {
    int field = 0;
    int picker = 0;
    int pickerList = 0;
    int button = 0;
};

// The mean lightness of `widget` as drawn in `image`, its window.
int lightness(const QImage& image, const QWidget& widget)
{
    const QRect box = QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()).intersected(image.rect());
    qint64 sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            sum += image.pixelColor(x, y).lightness();
        }
    }
    return box.isEmpty() ? 255 : int(sum / (qint64(box.width()) * box.height()));
}

Seen seen(QWidget& window, QWidget& form)
{
    window.resize(460, 720);
    window.show();
    window.layout()->activate();
    // Over black, as over a dark desktop: what shows through a translucent fill stays dark.
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).drawPixmap(0, 0, window.grab());
    auto* field = form.findChild<QLineEdit*>();
    auto* picker = form.findChild<QComboBox*>();
    QPushButton* button = nullptr;
    for (QPushButton* candidate : form.findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Submit form")) {
            button = candidate;
        }
    }
    EXPECT_TRUE(field && picker && button);
    if (!field || !picker || !button) {
        return {255, 255, 255, 255};
    }
    return {lightness(image, *field), lightness(image, *picker), picker->view()->palette().color(QPalette::Base).lightness(),
            lightness(image, *button)};
}

} // namespace

TEST(DarkWindows, TheStandardControlsOfAFormAreDrawnDarkInEveryWindow)
{
    FakeWindowSystem windows;
    SpyController controller;
    const auto form = [&controller] {
        return new CodexRequestCard(
            controller,
            controller.add(QStringLiteral("mcpServer/elicitation/request"),
                           R"({"serverName":"Issue tracker","mode":"form","message":"Fill in the new issue.","requestedSchema":{"type":"object","properties":{
                               "title":{"type":"string","title":"Title"},
                               "kind":{"type":"string","enum":["bug","feature"]}}}})"),
            [](const QUrl&) { return true; });
    };
    const struct {
        const char* window;
        std::function<Seen(QWidget&)> show;
    } cases[] = {
        {"an edge window",
         [&](QWidget& card) {
             UtilityPanel panel(windows, {460, 720}, MouseInput::ignored, EdgeKind::focusable);
             panel.setContent(&card);
             return seen(panel, card);
         }},
        {"a sheet window over an edge window",
         [&](QWidget& card) {
             UtilityPanel host(windows, {460, 720}, MouseInput::ignored, EdgeKind::focusable);
             SheetWindow sheet(&card, host);
             return seen(sheet, card);
         }},
        {"the settings window",
         [&](QWidget& card) {
             SettingsWindow settings(QuietServices::settings());
             settings.show(SettingsPane::general);
             settings.view()->hide();  // the form takes the window's room
             settings.window()->layout()->addWidget(&card);
             card.show();  // a layout shows a widget added to a shown window only on a later turn
             return seen(*settings.window(), card);
         }},
    };
    // Qt's light palette draws a field at about 240 and a button at about 230; the dark one below 100.
    constexpr int dark = 128;
    for (const auto& c : cases) {
        const Seen drawn = c.show(*form());
        EXPECT_LT(drawn.field, dark) << c.window;
        EXPECT_LT(drawn.picker, dark) << c.window;
        EXPECT_LT(drawn.pickerList, dark) << c.window;
        EXPECT_LT(drawn.button, dark) << c.window;
    }
}

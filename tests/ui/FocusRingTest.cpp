/*
 * Compares grabbed images of controls to check how they show keyboard focus and what a click does
 * to it. controls() hands out factories rather than widgets, so the tests that loop over it build
 * a fresh control in a fresh window for each entry. The usual path is to put the keyboard
 * elsewhere, grab the control, bring focus by Tab or by setFocus with a chosen reason, grab again
 * and give both images to edgeChanges. The window must be active first, because a widget has focus
 * in Qt only inside the active window. The gallery case draws the focused controls onto one sheet,
 * and the last test drives a picker with its popup list.
 */
#include "cards/CardTheme.h"
#include "support/Gallery.h"
#include "ui/CapsuleButton.h"
#include "ui/CircleIconButton.h"
#include "ui/CodexDailyButton.h"
#include "ui/DarkPicker.h"
#include "ui/DisclosureHeader.h"
#include "ui/FormButton.h"
#include "ui/OverlayPalette.h"
#include "ui/OverlayPushButtons.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelTextButton.h"
#include "ui/RailButton.h"
#include "ui/SettingsSwitch.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Pixels within `band` of the image's edge that differ between the two images.
int edgeChanges(const QImage& a, const QImage& b, int band)
{
    // Both images must have the same size: the loops run over the bounds of `a` and read `b` at
    // the same coordinates.
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // In a 20 by 10 image with a band of 3, the inner 14 by 4 pixels are left out and the
            // other 144 are compared.
            const bool edge = x < band || y < band || x >= a.width() - band || y >= a.height() - band;
            // The conditional takes the whole `&&` expression as its test, so this adds 1 for a
            // differing edge pixel and 0 otherwise. pixel() includes alpha, so a change in
            // transparency alone counts too.
            changed += edge && a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

struct Control {
    const char* name;
    // Makes a widget without a parent. The caller must add it to a window's layout, which then
    // owns it and deletes it with the window.
    std::function<QWidget*()> make;
};

// The kit's controls that take the keyboard, or may.
QList<Control> controls()
{
    return {
        {"round icon button", [] { return new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), {}); }},
        {"overlay text button", [] { return new OverlayTextButton(QStringLiteral("Select · Enter"), {}); }},
        {"Codex controls button", [] { return new CodexDailyButton(QStringLiteral("Search"), {}); }},
        {"form button", [] { return FormButton::make(QStringLiteral("Apply")); }},
        {"prominent form button", [] { return FormButton::make(QStringLiteral("Save"), true); }},
        {"overlay push button",
         [] {
             auto* button = new QPushButton(QStringLiteral("Done"));
             OverlayPushButtons::apply(*button);
             return button;
         }},
        {"panel text button",
         [] { return new PanelTextButton(QStringLiteral("New session"), OverlayStyle::label(), Qt::white, {}); }},
        {"capsule button",
         [] { return new CapsuleButton(QStringLiteral("high"), Theme::CapsuleLook{.height = 26, .paddingX = 9}); }},
        {"capsule button a card lets Tab reach",
         [] {
             auto* button = new CapsuleButton(QStringLiteral("Yes"), Theme::CapsuleLook{.height = 26, .paddingX = 9});
             // TabFocus lacks the click bit, so Tab reaches the button while a click does not
             // bring it focus.
             button->setFocusPolicy(Qt::TabFocus);
             return button;
         }},
        {"rail button the rail lets Tab reach",
         [] {
             auto* button = new RailButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), false, {});
             button->setFocusPolicy(Qt::TabFocus);
             return button;
         }},
        {"round icon button a panel lets Tab reach",
         [] {
             auto* button = new CircleIconButton(QStringLiteral("plus"), QStringLiteral("New session"), {});
             button->setFocusPolicy(Qt::TabFocus);
             return button;
         }},
        {"switch", [] { return new SettingsSwitch; }},
        {"disclosure title",
         [] {
             return new DisclosureHeader(QStringLiteral("Terminal controls"),
                                         Theme::DisclosureLook{.chevron = 12, .spacing = 5, .height = 20});
         }},
    };
}

} // namespace

// Every kit control that Tab reaches shows that it has the keyboard: a ring along its edge. One that Tab
// passes by takes no focus at all.
TEST(FocusRing, EveryKitControlTabReachesShowsIt)
{
    for (const Control& control : controls()) {
        // The window lives for one turn of the loop and takes the field and the control with it,
        // also when the turn ends in `continue`.
        QWidget window;
        OverlayPalette::apply(window);
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        column->addWidget(field);
        QWidget* shown = control.make();
        // The alignment keeps the control at its own width instead of stretching it across the
        // column, so the width used in the ring's threshold is the control's own.
        column->addWidget(shown, 0, Qt::AlignLeft);
        window.show();
        QApplication::setActiveWindow(&window);
        // A failed ASSERT returns from the test, so the remaining controls are not tried.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << control.name;
        // Puts the keyboard in the field before the first grab, so that `before` shows the control
        // without focus and Tab has a known place to start from.
        field->setFocus(Qt::OtherFocusReason);
        const QImage before = shown->grab().toImage();
        QTest::keyClick(field, Qt::Key_Tab);
        if (!shown->hasFocus()) {
            // Focus that did not arrive is acceptable only if the policy lacks the Tab bit.
            // StrongFocus and WheelFocus contain that bit, so a control with either of them fails
            // here.
            EXPECT_FALSE(shown->focusPolicy() & Qt::TabFocus) << control.name;
            continue;
        }
        const QImage focused = shown->grab().toImage();
        const int ring = edgeChanges(before, focused, 3);
        // A closed ring one pixel wide has about twice width plus height pixels, so this asks for
        // roughly half of it. For a control of 60 by 26 that is 86 changed pixels out of about
        // 168, which leaves room for rounded corners and faint edges.
        EXPECT_GE(ring, shown->width() + shown->height()) << control.name;
    }
}

// A click on a control Tab reaches leaves the keyboard where it was: typing after it (or after the chooser
// it opened) is not lost, and Space does not press it again.
TEST(FocusRing, AClickLeavesTheKeyboardWhereItWas)
{
    for (const Control& control : controls()) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        column->addWidget(field);
        QWidget* shown = control.make();
        column->addWidget(shown, 0, Qt::AlignLeft);
        // Controls that Tab passes by are left out before their window is shown. The control
        // already belongs to the layout's window, so it is deleted with it.
        if (!(shown->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << control.name;
        field->setFocus(Qt::OtherFocusReason);
        // The point is in the control's own coordinates: a size of 60 by 26 gives (29, 12). Qt
        // moves focus to a clicked widget whose policy has the click bit, so a control with
        // StrongFocus would take it from the field here.
        QTest::mouseClick(shown, Qt::LeftButton, {}, QRect(QPoint(), shown->size()).center());
        EXPECT_TRUE(field->hasFocus()) << control.name;
    }
}

// Focus that the keyboard did not bring (the window handing it out as it opens, a click) shows no ring.
TEST(FocusRing, FocusTheKeyboardDidNotBringShowsNoRing)
{
    for (const Control& control : controls()) {
        QWidget window;
        OverlayPalette::apply(window);
        auto* column = new QVBoxLayout(&window);
        QWidget* shown = control.make();
        column->addWidget(shown, 0, Qt::AlignLeft);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << control.name;
        // There is no field in this window, so the control may have received focus as the window
        // opened. Moving it to the window itself gives a first image without focus.
        window.setFocus(Qt::OtherFocusReason);
        const QImage before = shown->grab().toImage();
        // setFocus does not consult the focus policy, so this also covers controls that Tab passes
        // by.
        for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::MouseFocusReason}) {
            shown->setFocus(reason);
            // Unlike the ring's lower bound, this is exact: a single changed pixel in the outer
            // three fails.
            EXPECT_EQ(edgeChanges(before, shown->grab().toImage(), 3), 0) << control.name << ", reason " << reason;
            // Focus has to leave the control between the reasons, as setting it on a widget that
            // already has it sends no new focus event.
            window.setFocus(Qt::OtherFocusReason);
        }
    }
}

// The controls Tab reaches, each with the keyboard brought to it, as they stand on an overlay's pane.
TEST(Gallery, FocusRingsOnTheKitsControls)
{
    const std::function<QWidget*()> controls[] = {
        [] { return new CodexDailyButton(QStringLiteral("Sessions"), {}); },
        [] { return FormButton::make(QStringLiteral("Check for Updates…")); },
        [] { return FormButton::make(QStringLiteral("Add path to draft"), true); },
        [] {
            auto* button = new QPushButton(QStringLiteral("Done"));
            OverlayPushButtons::apply(*button);
            return button;
        },
        [] { return new SettingsSwitch; },
        [] {
            auto* button = new CapsuleButton(QStringLiteral("Yes, don't ask again"), Theme::commandCard.button);
            // Buttons that get TabFocus here need it for the assertion below that Tab has reached
            // the control.
            button->setFocusPolicy(Qt::TabFocus);
            return button;
        },
        [] {
            auto* button = new CircleIconButton(QStringLiteral("plus"), QStringLiteral("New session"), {});
            button->setFocusPolicy(Qt::TabFocus);
            return button;
        },
    };
    QList<QImage> rows;
    for (const auto& make : controls) {
        QWidget window;
        OverlayPalette::apply(window);
        window.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&window);
        auto* field = new QLineEdit;
        field->setFixedWidth(120);
        row->addWidget(field);
        QWidget* control = make();
        row->addWidget(control);
        row->addStretch(1);
        // The rows share one size, which the sheet relies on: it takes the first row's size for
        // the rest.
        window.resize(360, 48);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        // The image outlives the window, which is destroyed at the end of this turn.
        rows.append(Gallery::render(window, 2));
    }
    // QImage::size counts device pixels. Rows of 720 by 96 would make the seven controls a sheet
    // of 720 by 672.
    const QSize row = rows.first().size();
    QImage sheet(row.width(), row.height() * int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (int i = 0; i < rows.size(); ++i) {
        QImage each = rows[i];
        // With a ratio of 1 the painter copies pixel for pixel. Left at 2, a row would be drawn at
        // half its size and leave gaps in the sheet. The change applies to this copy, not to the
        // image in `rows`.
        each.setDevicePixelRatio(1);
        painter.drawImage(0, i * row.height(), each);
    }
    // The painter must release the sheet before its ratio is changed and it is saved.
    painter.end();
    sheet.setDevicePixelRatio(2);
    Gallery::save(sheet, QStringLiteral("focus-rings"));
}

// A picker Tab reaches wears the ring, and a click opens its list and leaves the keyboard where it was.
// Closed, it changes its value only through its list: a key that would step the value unseen opens the list
// on it instead, and typed letters and the wheel change nothing.
TEST(DarkPicker, TabBringsItsRingAndNothingChangesItsValueUnseen)
{
    QWidget window;
    OverlayPalette::apply(window);
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    column->addWidget(field);
    auto* picker = new DarkPicker(OverlayStyle::body());
    for (const char* name : {"Codex", "Claude Code", "Cursor Agent CLI", "OpenCode"}) {
        picker->addItem(QString::fromLatin1(name));
    }
    // Starting at the second of four items leaves room to step either way: Up or Home would lead
    // to 0, Down to 2, End to 3, and typing "o" would match OpenCode. An unchanged index therefore
    // means that the input was held back, not that it had nowhere to go.
    picker->setCurrentIndex(1);
    picker->setFixedSize(220, 30);
    column->addWidget(picker);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QComboBox& box = picker->box();
    // The view's window is the popup that holds the list, so its visibility tells whether the list
    // is open.
    QWidget& list = *box.view()->window();

    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_TRUE(list.isVisible()) << "a click opens the list";
    // The list is closed before the focus check, so that the check sees where the keyboard rests
    // afterwards.
    box.hidePopup();
    EXPECT_TRUE(field->hasFocus()) << "and leaves the keyboard where it was";

    field->setFocus(Qt::OtherFocusReason);
    const QImage before = picker->grab().toImage();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(picker->hasFocus());
    EXPECT_GE(edgeChanges(before, picker->grab().toImage(), 3), picker->width() + picker->height()) << "the ring";

    const struct {
        const char* name;
        std::function<void()> press;
        // True for keys that would step a closed box and must open the list instead, false for
        // input that must do nothing.
        bool opens;
    } cases[] = {
        {"Down", [&] { QTest::keyClick(&box, Qt::Key_Down); }, true},
        {"Up", [&] { QTest::keyClick(&box, Qt::Key_Up); }, true},
        {"Page Down", [&] { QTest::keyClick(&box, Qt::Key_PageDown); }, true},
        {"End", [&] { QTest::keyClick(&box, Qt::Key_End); }, true},
        {"Home", [&] { QTest::keyClick(&box, Qt::Key_Home); }, true},
        {"a typed letter", [&] { QTest::keyClicks(&box, QStringLiteral("o")); }, false},
        {"the wheel",
         [&] {
             const QPointF at = box.rect().center();
             // An angle delta of -120 is one notch towards the user, which would move a plain
             // combo box from item 1 to item 2.
             QWheelEvent wheel(at, box.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&box, &wheel);
         },
         false},
    };
    for (const auto& c : cases) {
        c.press();
        EXPECT_EQ(picker->currentIndex(), 1) << c.name << " leaves the value as it was";
        // Visibility has to be read before hidePopup below closes the list.
        EXPECT_EQ(list.isVisible(), c.opens) << c.name;
        box.hidePopup();
        // Brings the next case back to the same start: list closed, keyboard on the picker.
        picker->setFocus(Qt::TabFocusReason);
    }
}

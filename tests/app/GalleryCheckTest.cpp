/*
 * Builds small windows with a known fault, and sound ones close to them, and holds the gallery's
 * checks to an exact number of findings, so a missed fault and a false alarm both fail. The table
 * tests share one path: a row fills a window, the loop asks Gallery what is wrong, asserts the
 * count, then looks for fragments of the expected sentence. Layout, contrast and typeface go
 * through Gallery::layoutFaults on a shown window; restlessness goes through
 * Gallery::settleAndCheck, whose GoogleTest failures are caught and turned into strings. The
 * painting test instead provokes a Qt warning and expects the failure it causes.
 */
#include "support/Gallery.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// What the gallery's checks catch: every render runs the layout check on the window, and the test main
// fails a test during which Qt warns about painting.

namespace {

const QString sentence = QStringLiteral("A sentence long enough to need three lines in a narrow window.");

// A label that wraps `sentence`, as the views make them.
QLabel* wrapped(QWidget* parent)
{
    // The parent owns the label. It gets no place here: the caller adds it to a layout or sets its
    // geometry.
    auto* label = new QLabel(sentence, parent);
    // With wrapping on, the height the label needs depends on its width, which is what
    // heightForWidth answers in the cases below.
    label->setWordWrap(true);
    return label;
}

// A shown window of 200 × 120 holding what `build` puts in it, its text in the kit's face at the size the
// windows' measures were chosen for.
struct CheckedWindow {
    // Size and font come before `build`, because the cases read window.rect(), heightForWidth()
    // and fontMetrics() while they build; set later, those measures would belong to another size
    // or face. The window is shown last, so that its layouts have placed everything before a check
    // looks.
    explicit CheckedWindow(const std::function<void(QWidget&)>& build)
    {
        window.resize(200, 120);
        // QFontInfo gives the pixel size in use even where the application's font was set in
        // points, for which QFont::pixelSize() returns -1.
        window.setFont(OverlayStyle::system(QFontInfo(QApplication::font()).pixelSize()));
        build(window);
        window.show();
        // An ASSERT returns from its function, which a constructor does not allow, so a window
        // that is not exposed is recorded as a failure and the case goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Held by value, so the widgets a case makes with `new` under this window are deleted with it
    // at the end of the loop's turn.
    QWidget window;
};

} // namespace

// The rows named "sound" are as important as the faulty ones: they fix what the check must let
// pass, such as text scrolled out of view, folded widgets and deliberate layers.
TEST(GalleryCheck, FindsSqueezedTextTextRunningOnAndWidgetsCutOff)
{
    const struct {
        const char* name;
        std::function<void(QWidget&)> build;
        QStringList faults;  // a part of each fault's sentence; none for a sound window
    } cases[] = {
        {"sound: wrapped text with its room over a scrolled list",
         [](QWidget& window) {
             // The second label starts 360 down a list inside a window 120 high, so it is out of
             // sight until scrolled to, which must not count as text cut off.
             auto* column = new QVBoxLayout(&window);
             column->addWidget(wrapped(&window));
             auto* scroll = new QScrollArea(&window);
             auto* list = new QWidget;
             list->setMinimumHeight(400);
             wrapped(list)->setGeometry(0, 360, 150, 60);
             scroll->setWidget(list);
             column->addWidget(scroll);
         },
         {}},
        {"sound: a dialog on a dimming layer over a page",
         [](QWidget& window) {
             (new QVBoxLayout(&window))->addWidget(wrapped(&window));
             // The dimming layer is made after the page's label and so stacks above it. It is in
             // no layout and takes the window's 200 × 120 directly, which works because the window
             // was sized before this ran.
             auto* scrim = new QWidget(&window);
             scrim->setAttribute(Qt::WA_StyledBackground);
             // The alpha of 100 is out of 255, about 39 %, so the page stays visible underneath.
             // The sheet has no selector and therefore reaches the dialog's label inside as well.
             scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 100)"));
             scrim->setGeometry(window.rect());
             QLabel* dialog = wrapped(scrim);
             dialog->setStyleSheet(QStringLiteral("color: white"));  // reads on the dimmed page
             dialog->setGeometry(20, 30, 160, 60);
         },
         {}},
        {"a wrapped label given one line",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             column->addWidget(wrapped(&window));
             // A fixed height overrides what the wrapped text asks of the layout: 16 pixels for a
             // sentence of several lines.
             window.findChild<QLabel*>()->setFixedHeight(16);
             // The stretch takes the height that is left, so the label stays at the top and the
             // squeeze is the one fault.
             column->addStretch();
         },
         {"is 16 high and needs"}},
        {"a label placed over its box and running into the button below it",
         [](QWidget& window) {
             QLabel* label = wrapped(&window);
             // The label gets exactly the height its text needs at 120 wide, so it is not
             // squeezed; what remains to be found is that its lower lines run under the button
             // that starts 30 down.
             label->setGeometry(0, 0, 120, label->heightForWidth(120));
             (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(0, 30, 80, 30);
         },
         {"runs into QPushButton"}},
        {"a button cut by its group",
         [](QWidget& window) {
             auto* group = new QWidget(&window);
             // The group is 20 high and the button in it 30, so the last 10 pixels are clipped.
             // The fault gives the button's place in the group's coordinates.
             group->setGeometry(0, 0, 200, 20);
             (new QPushButton(QStringLiteral("Go"), group))->setGeometry(0, 0, 80, 30);
         },
         {"QPushButton at (0, 0, 80×30) reaches outside QWidget"}},
        {"a button past the window's edge",
         [](QWidget& window) { (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(150, 100, 80, 30); },
         {"reaches outside its window"}},
        {"a scroll bar with nothing to scroll",
         [](QWidget& window) {
             auto* scroll = new QScrollArea(&window);
             scroll->setGeometry(window.rect());
             scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
             // The resizable empty widget is fitted to the viewport, so there is no range to
             // scroll; the policy set above keeps the bar on screen all the same.
             scroll->setWidgetResizable(true);
             scroll->setWidget(new QWidget);
         },
         {"is shown with nothing to scroll"}},
        {"a scroll bar whose scrolling shows only the blank under a sentence in sight",
         [](QWidget& window) {
             // Here the bar does have a range, since the 400 of spacing makes the content higher
             // than the window. A check that looked at the range alone would miss this: what
             // scrolling uncovers is blank.
             auto* scroll = new QScrollArea(&window);
             scroll->setGeometry(window.rect());
             scroll->setWidgetResizable(true);
             auto* content = new QWidget;
             auto* column = new QVBoxLayout(content);
             column->addWidget(new QLabel(QStringLiteral("Go"), content));
             column->addSpacing(400);
             scroll->setWidget(content);
             // This has to follow setWidget, which turns autoFillBackground on for the widget it
             // is given.
             content->setAutoFillBackground(false);  // as the views' scroll views keep the page's ground
         },
         {"QScrollBar of QScrollArea is shown with nothing to scroll"}},
        {"a list lower than its one row",
         [](QWidget& window) {
             // Without a frame the viewport is the full 40 high, the number the fault names. The
             // row is 90 high, so no scroll position shows the whole of it.
             auto* scroll = new QScrollArea(&window);
             scroll->setGeometry(0, 0, 200, 40);
             scroll->setFrameShape(QFrame::NoFrame);
             scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto* list = new QWidget;
             list->resize(180, 90);
             auto* row = new QWidget(list);
             row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
             row->setGeometry(0, 0, 180, 90);
             scroll->setWidget(list);
         },
         {"is 40 high and never shows whole its QWidget, 90 high"}},
        {"a column given less room than its widgets' least lays them over each other",
         [](QWidget& window) {
             // The buttons are fixed at 60 each, 120 together, in a group of 100. The layout hands
             // each a slot of 50 but cannot shrink them: the first covers 0 to 60, the second 50
             // to 110. They overlap for 10 pixels from 50 down, and the second leaves the group by
             // 10, hence two faults.
             auto* group = new QWidget(&window);
             group->setGeometry(0, 0, 200, 100);
             auto* column = new QVBoxLayout(group);
             // Default margins or spacing would shift the slots, and the rectangle in the expected
             // sentence would no longer hold.
             column->setContentsMargins(0, 0, 0, 0);
             column->setSpacing(0);
             for (const char* text : {"Go", "Stop"}) {
                 auto* button = new QPushButton(QString::fromLatin1(text), group);
                 button->setFixedHeight(60);
                 column->addWidget(button);
             }
         },
         {"reaches outside QWidget", "QPushButton and QPushButton overlap at (0, 50, 200×10)"}},
        {"sound: a badge over an icon, a card over the content, the pages of a stack",
         [](QWidget& window) {
             // StackAll keeps both pages shown in the same rectangle, so the first button lies
             // under the content page. Pages sharing a place this way must not be reported as
             // overlapping.
             auto* pages = new QStackedLayout(&window);
             pages->setStackingMode(QStackedLayout::StackAll);
             pages->addWidget(new QPushButton(QStringLiteral("Go")));
             auto* content = new QWidget;
             pages->addWidget(content);
             auto* row = new QHBoxLayout(content);
             row->addWidget(new QPushButton(QStringLiteral("Go"), content));
             auto* card = new QPushButton(QStringLiteral("Allow"), content);
             GlassSurface::standOverContent(*card);
             row->addWidget(card);
             row->setSpacing(-40);
             auto* badge = new QWidget(content);
             // The badge is placed by hand and the row's layout does not know of it, so nothing
             // makes room for it.
             badge->setGeometry(10, 10, 12, 12);
         },
         {}},
        {"a field lower than its line",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             auto* field = new QLineEdit(QStringLiteral("019a2b3c"), &window);
             // Four pixels less than one line of the field's own font, so the case holds whatever
             // size the font has.
             field->setFixedHeight(field->fontMetrics().height() - 4);
             column->addWidget(field);
             column->addStretch();
         },
         {"QLineEdit \"019a2b3c\" is"}},
        {"a button lower than its line",
         [](QWidget& window) {
             auto* button = new QPushButton(QStringLiteral("Go"), &window);
             button->setGeometry(0, 0, 80, button->fontMetrics().height() / 2);
         },
         {"QPushButton \"Go\" is"}},
        {"a button squeezed to nothing",
         [](QWidget& window) { (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(0, 0, 80, 0); },
         {"QPushButton \"Go\" is shown at 80×0, squeezed to nothing"}},
        {"sound: a list given no height, folded and empty widgets",
         [](QWidget& window) {
             // A fixed height of 0 sets the list's minimum and maximum to 0, so its absence is its
             // own wish and not a lack of room.
             auto* column = new QVBoxLayout(&window);
             auto* list = new QScrollArea(&window);
             list->setFixedHeight(0);
             column->addWidget(list);
             auto* folded = new QPushButton(QStringLiteral("Go"), &window);
             folded->setMaximumHeight(0);
             column->addWidget(folded);
             column->addWidget(new QWidget(&window));
             column->addStretch();
         },
         {}},
        {"a one-line label cut without a mark",
         [](QWidget& window) { (new QLabel(sentence, &window))->setGeometry(0, 0, 100, 30); },
         {"is 100 wide and its line needs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedWindow checked(c.build);
        const QStringList faults = Gallery::layoutFaults(checked.window);
        // The count is asserted before the loop indexes c.faults, which keeps both lists in range.
        // It also catches an extra finding, which matching fragments alone would let through.
        ASSERT_EQ(faults.size(), c.faults.size()) << faults.join('\n').toStdString();
        for (qsizetype i = 0; i < faults.size(); ++i) {
            // Findings are compared by position, so the order in which the check reports them
            // matters for a case with two.
            EXPECT_TRUE(faults[i].contains(c.faults[i])) << faults[i].toStdString();
        }
    }
}

namespace {

// Refits `row` whenever its parent asks for a layout, through `fit`; a fit that asks for another pass
// after its guard is let go keeps the window laying itself out.
class Refit final : public QObject {
public:
    // The row owns this filter, so a bare `new Refit(...)` does not leak, and m_row stays valid
    // for as long as events can arrive. The row must already have a parent, which is dereferenced
    // at once.
    Refit(QWidget& row, std::function<void(QWidget&)> fit) : QObject(&row), m_row(row), m_fit(std::move(fit))
    {
        row.parentWidget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Changing a child's size limits posts a LayoutRequest to its parent, so that is where the
        // filter listens. The guard stops a request delivered while m_fit runs; a posted one
        // arrives after m_fitting is false again and starts another fit.
        if (watched == m_row.parentWidget() && event->type() == QEvent::LayoutRequest && !m_fitting) {
            m_fitting = true;
            m_fit(m_row);
            m_fitting = false;
        }
        // The event is passed on, so the parent's layout still does its work after the fit.
        return false;
    }

private:
    QWidget& m_row;
    std::function<void(QWidget&)> m_fit;
    bool m_fitting = false;
};

// Paints, and asks for its next frame as it paints, as an animation does.
class Turning final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour alternates, red on the first frame and blue on the second, so that successive
        // frames differ.
        QPainter(this).fillRect(rect(), (++m_frame % 2) != 0 ? Qt::red : Qt::blue);
        // Queued, so the next frame is asked for from the event loop once this paint is over; this
        // goes on for as long as the widget lives and is painted. qOverload<> picks the update()
        // that takes no arguments.
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }

private:
    int m_frame = 0;
};

// The failures that settling `window` through the gallery adds.
QStringList settleFailures(QWidget& window)
{
    // Collects the failures instead of letting them fail the running test; without that, the cases
    // meant to fail could not pass.
    testing::TestPartResultArray results;
    {
        // The reporter intercepts until it is destroyed, so the inner block ends before the
        // results are read and later assertions report normally again. Failures raised on other
        // threads are not caught.
        testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                           &results);
        Gallery::settleAndCheck(window, QStringLiteral("the case"));
    }
    QStringList failures;
    for (int i = 0; i < results.size(); ++i) {
        failures << QString::fromStdString(results.GetTestPartResult(i).message());
    }
    return failures;
}

} // namespace

TEST(GalleryCheck, AWindowThatKeepsLayingItselfOutOrPaintingFails)
{
    const struct {
        const char* name;
        std::function<void(QWidget& window, QWidget& row)> build;
        const char* failure;  // a part of the one failure; none for a window that settles
    } cases[] = {
        {"sound: a fit that changes nothing asks for nothing",
         [](QWidget&, QWidget& row) {
             // The row starts at 40, so the condition is false, no limit changes and no further
             // layout request is posted.
             new Refit(row, [](QWidget& fitted) {
                 if (fitted.height() != 40) {
                     fitted.setFixedHeight(40);
                 }
             });
         },
         nullptr},
        {"a fit that sets a height up and back in every pass",
         [](QWidget&, QWidget& row) {
             new Refit(row, [](QWidget& fitted) {
                 // The row ends every pass at 40, where it began, so comparing sizes would show
                 // nothing. Both calls still change its limits, and the request they post starts
                 // the next pass.
                 fitted.setFixedHeight(41);
                 fitted.setFixedHeight(40);
             });
         },
         "never settles: after many turns it still goes on with layout requests"},
        {"a fit whose every pass grows what it fits",
         [](QWidget&, QWidget& row) { new Refit(row, [](QWidget& fitted) { fitted.setFixedHeight(fitted.height() + 1); }); },
         "never settles"},
        {"a widget that paints on and has not declared its animation",
         [](QWidget& window, QWidget&) {
             auto* turning = new Turning(&window);
             // The name tells the widget apart in the message: Turning has no Q_OBJECT, so its
             // meta-object calls it QWidget like its parent. The window is counted too, because a
             // child not marked opaque has what lies under it painted first.
             turning->setObjectName(QStringLiteral("turning"));
             turning->setGeometry(10, 90, 20, 20);
         },
         "never settles: after many turns it still goes on with paints (QWidget ×1, QWidget \"turning\" in QWidget ×1)"},
        {"sound: the same with its animation declared",
         [](QWidget& window, QWidget&) {
             auto* turning = new Turning(&window);
             turning->setGeometry(10, 90, 20, 20);
             // The declaration is made while building, before the window is settled; it is the one
             // difference that matters from the case above, which fails.
             Gallery::showsAnimation(*turning);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 120);
        auto* column = new QVBoxLayout(&window);
        auto* row = new QWidget(&window);
        row->setFixedHeight(40);
        column->addWidget(row);
        column->addStretch();
        // The build comes after the row is in place, since Refit needs the row's parent. Unlike
        // the other tables, this one hands the window on without showing it.
        c.build(window, *row);
        const QStringList failures = settleFailures(window);
        ASSERT_EQ(failures.size(), c.failure ? 1 : 0) << failures.join('\n').toStdString();
        if (c.failure) {
            // The expected text contains "×", which is more than one byte in UTF-8, so reading it
            // as Latin-1 would never match.
            EXPECT_TRUE(failures.first().contains(QString::fromUtf8(c.failure))) << failures.first().toStdString();
        }
    }
}

namespace {

// A plain text button that paints its text in `ink`, as a header's "Skip" does.
class InkButton final : public QAbstractButton {
public:
    // The ink and fill stay in private members and do not reach the palette, so a check has to
    // learn them from what is painted. With the default transparent fill the text stands on
    // whatever lies behind the button.
    InkButton(const QString& text, const QColor& ink, QWidget* parent, const QColor& fill = Qt::transparent) :
          QAbstractButton(parent), m_ink(ink), m_fill(fill)
    {
        // The base class keeps the text, so it can be read from outside and quoted in a fault.
        setText(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
        // A disabled button paints at half the brightness, which makes its text fainter still;
        // that it is disabled is what excuses it.
        painter.setPen(isEnabled() ? m_ink : m_ink.darker());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_ink;
    QColor m_fill;
};

// A widget that paints its own lines of text in `ink`, as a view's painted title or hint does.
class PaintedLines final : public QWidget {
public:
    // The lines have no accessor: the words exist outside this object only as it paints them, so a
    // fault that quotes them must have taken them from the painting.
    PaintedLines(QStringList lines, const QColor& ink, QWidget* parent) : QWidget(parent), m_lines(std::move(lines)), m_ink(ink) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_ink);
        const int line = fontMetrics().height();
        for (int index = 0; index < m_lines.size(); ++index) {
            // Each line gets a strip one font height high, so the second starts where the first
            // ends.
            painter.drawText(QRect(0, index * line, width(), line), Qt::AlignLeft, m_lines.at(index));
        }
    }

private:
    QStringList m_lines;
    QColor m_ink;
};

// QLabel draws plain text in the WindowText role. The change is made on a copy of the label's
// palette, so its other colours stay as inherited.
QLabel* inked(const QString& text, const QColor& ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

} // namespace

// Contrast is measured against a ground of (28, 28, 32). The near-white ink below reaches about
// 14:1 on it, while (110, 110, 116) gives about 3.4:1 and falls short of the 4.5:1 the faults
// name.
TEST(GalleryCheck, FindsTextTooFaintToRead)
{
    const QColor white(235, 235, 245);
    const QColor glass(38, 38, 43);   // a panel's glass over the backdrop
    const QColor button(52, 52, 57);  // a faint button's fill on it
    const QString line = QStringLiteral("Allow it once.");
    const struct {
        const char* name;
        std::function<void(QWidget&)> build;
        const char* fault;  // a part of the one fault; none for a window that reads
    } cases[] = {
        {"sound: a sentence, a time in the tertiary colour carrying the metadata role and a disabled button",
         [&](QWidget& window) {
             inked(line, white, &window)->setGeometry(10, 10, 180, 20);
             QLabel* time = inked(QStringLiteral("3m ago"), Theme::palette.tertiary.color(), &window);
             time->setGeometry(10, 40, 180, 20);
             // The role is what excuses the faint colour: "Choose any" in a later case has the
             // same ink without this call and is a fault.
             TextLabel::setMetadata(*time);
             auto* off = new InkButton(QStringLiteral("Continue"), QColor(80, 80, 84), &window);
             off->setGeometry(10, 80, 100, 30);
             // Disabled, its ink comes out at about (40, 40, 42), hardly apart from the ground,
             // and is still accepted.
             off->setEnabled(false);
         },
         nullptr},
        {"a sentence too faint", [&](QWidget& window) { inked(line, QColor(110, 110, 116), &window)->setGeometry(10, 10, 180, 20); },
         "QLabel \"Allow it once.\" reads at"},
        {"words to read in the tertiary colour, without the metadata role",
         [&](QWidget& window) { inked(QStringLiteral("Choose any"), Theme::palette.tertiary.color(), &window)->setGeometry(10, 10, 180, 20); },
         "QLabel \"Choose any\" reads at"},
        {"sound: an empty editor's placeholder in the tertiary colour",
         [&](QWidget& window) {
             auto* editor = new QPlainTextEdit(&window);
             editor->setPlaceholderText(QStringLiteral("Message the agent"));
             QPalette faint = editor->palette();
             // The editor paints its own ground from Base, not from the window's colour, so it is
             // set to the same dark value. The document is empty, so the placeholder is the text
             // on show.
             faint.setColor(QPalette::Base, QColor(28, 28, 32));
             faint.setColor(QPalette::PlaceholderText, Theme::palette.tertiary.color());
             editor->setPalette(faint);
             editor->setFrameShape(QFrame::NoFrame);
             editor->setGeometry(10, 10, 180, 40);
         },
         nullptr},
        {"the way out in the tertiary colour",
         [&](QWidget& window) { (new InkButton(QStringLiteral("Skip"), Theme::palette.tertiary.color(), &window))->setGeometry(10, 80, 100, 30); },
         "\"Skip\" reads at"},
        {"the kit's blue and red as text on the glass and as a fill under white",
         [&](QWidget& window) {
             (new InkButton(QStringLiteral("Open terminal"), Theme::palette.accentText.color(), &window, glass))->setGeometry(10, 10, 140, 30);
             (new InkButton(QStringLiteral("Remove"), Theme::palette.destructiveText.color(), &window, button))->setGeometry(10, 50, 140, 30);
             (new InkButton(QStringLiteral("Yes"), Theme::palette.white.color(), &window, Theme::palette.accentFill.color()))->setGeometry(10, 90, 140, 30);
         },
         nullptr},
        {"the system's blue as a link on the glass",
         [&](QWidget& window) { (new InkButton(QStringLiteral("Open terminal"), Theme::palette.systemBlue.color(), &window, glass))->setGeometry(10, 10, 140, 30); },
         "\"Open terminal\" reads at"},
        {"the system's red on a button's fill",
         [&](QWidget& window) { (new InkButton(QStringLiteral("Remove"), Theme::palette.systemRed.color(), &window, button))->setGeometry(10, 50, 140, 30); },
         "\"Remove\" reads at"},
        {"painted text, the faint line told by its words",
         [&](QWidget& window) {
             (new PaintedLines({line, QStringLiteral("Hover the lights")}, white, &window))->setGeometry(10, 10, 180, 60);
             (new PaintedLines({QStringLiteral("Hover the lights")}, QColor(70, 60, 130), &window))->setGeometry(10, 80, 180, 30);
         },
         "\"Hover the lights\" reads at"},
        {"painted metadata in the tertiary colour, and a faint painted line under a card over it",
         [&](QWidget& window) {
             auto* time = new PaintedLines({QStringLiteral("3m ago")}, Theme::palette.tertiary.color(), &window);
             time->setGeometry(10, 10, 180, 30);
             // The role works for a widget that paints its own text as it does for a label.
             TextLabel::setMetadata(*time);
             (new PaintedLines({line}, QColor(70, 60, 130), &window))->setGeometry(10, 50, 180, 60);
             // The card spans 45 to 75 down and the painter under it 50 to 110, so the faint line
             // is hidden while the rest of its widget is not. A check that asked only whether the
             // whole widget is covered would report text nobody sees.
             auto* card = new QWidget(&window);  // over the line, not the whole painter
             card->setGeometry(0, 45, 200, 30);
             // A plain child widget paints no background of its own; without this the faint line
             // would show through the card.
             card->setAutoFillBackground(true);
             QPalette fill = card->palette();
             fill.setColor(QPalette::Window, glass);
             card->setPalette(fill);
             // In the window's coordinates this label starts at (10, 50), right over the hidden
             // line, and must be judged by the card's colour.
             inked(line, white, card)->setGeometry(10, 5, 180, 20);
         },
         nullptr},
        {"white on the system's blue",
         [&](QWidget& window) { (new InkButton(QStringLiteral("Yes"), Theme::palette.white.color(), &window, Theme::palette.systemBlue.color()))->setGeometry(10, 90, 140, 30); },
         "\"Yes\" reads at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dark ground is set before the case builds, so that palettes which `inked` and the
        // cases copy from new widgets already carry it.
        CheckedWindow checked([&](QWidget& window) {
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, QColor(28, 28, 32));
            window.setPalette(palette);
            window.setAutoFillBackground(true);
            c.build(window);
        });
        const QStringList faults = Gallery::layoutFaults(checked.window);
        // A case names at most one fault, so its other texts must pass: one more faint text would
        // break the count.
        ASSERT_EQ(faults.size(), c.fault ? 1 : 0) << faults.join('\n').toStdString();
        if (c.fault) {
            EXPECT_TRUE(faults.first().contains(QLatin1String(c.fault))) << faults.first().toStdString();
            EXPECT_TRUE(faults.first().contains(QLatin1String("under 4.5:1"))) << faults.first().toStdString();
        }
    }
}

namespace {

// A control that is only a symbol (a back chevron), in `ink`, on a capsule of `backing` as high as a line
// of small text and a little wider than the chevron's box, as the tour's header draws Back.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QColor& ink, std::optional<QColor> backing, QWidget* parent)
        : QAbstractButton(parent), m_ink(ink), m_backing(backing)
    {
        // The text is the symbol's name, used twice: paintEvent draws the symbol by it, and the
        // fault quotes it.
        setText(QStringLiteral("chevron.left"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = Symbols::side(13);
        if (m_backing) {
            // The capsule leaves 4 pixels on either side of the symbol's box and, in a button 28
            // high, 4.5 above and below. The surroundings thus show inside the button's own
            // rectangle, and a check that took its ground from the edges would measure the wrong
            // colour.
            const double high = 19;
            const double wide = side + 8;
            painter.setPen(Qt::NoPen);
            painter.setBrush(*m_backing);
            painter.drawRoundedRect(QRectF((width() - wide) / 2, (height() - high) / 2, wide, high), high / 2, high / 2);
        }
        // Drawn after the capsule, in the same centre; without a backing the strokes stand
        // straight on the window's colour.
        Symbols::draw(painter, text(), QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_ink);
    }

private:
    QColor m_ink;
    std::optional<QColor> m_backing;
};

} // namespace

// A control that is only a symbol reads at 3:1 against what its strokes stand on: the capsule drawn behind
// them where it has one, however much lighter the sky around that capsule is.
TEST(GalleryCheck, FindsASymbolControlTooFaintToRead)
{
    const QColor sky(0x78, 0x91, 0xb5);        // the tour's snowy noon behind its header
    // Each channel is 60 % of the sky's: 120 becomes 72 (0x48), 145 becomes 87 (0x57) and 181
    // becomes about 109 (0x6d).
    const QColor capsule(0x48, 0x57, 0x6d);    // black at 40 % over it
    const QColor nearWhite(0xf1, 0xf2, 0xf4);  // 2.9:1 on the sky, 6:1 on the capsule
    const struct {
        const char* name;
        QColor ink;
        std::optional<QColor> backing;
        // The first two cases share their ink and differ in the capsule alone, so the ground
        // decides between them. The third keeps the capsule and changes the ink, to about 1.7:1.
        bool fault;
    } cases[] = {
        {"near-white on a dark capsule barely wider than its box", nearWhite, capsule, false},
        {"near-white straight on the sky", nearWhite, std::nullopt, true},
        {"a faint chevron on the dark capsule", QColor(0x6a, 0x7a, 0x92), capsule, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 120);
        window.setFont(OverlayStyle::body());
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, sky);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        (new SymbolButton(c.ink, c.backing, &window))->setGeometry(20, 20, 28, 28);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QStringList faults = Gallery::layoutFaults(window);
        ASSERT_EQ(faults.size(), c.fault ? 1 : 0) << faults.join('\n').toStdString();
        if (c.fault) {
            // The sentence differs from the one for text, as does the limit: a symbol has to reach
            // 3:1 where text has to reach 4.5:1.
            EXPECT_TRUE(faults.first().contains(QLatin1String("\"chevron.left\" is a control whose symbol reads at")))
                << faults.first().toStdString();
            EXPECT_TRUE(faults.first().contains(QLatin1String("under 3:1"))) << faults.first().toStdString();
        }
    }
}

// Text in a face the kit does not use: a widget nobody gave a font draws in the desktop's. The kit's face,
// its monospaced and serif faces and its symbols' font are its own.
TEST(GalleryCheck, FindsTextInAFaceTheKitDoesNotUse)
{
    const struct {
        const char* name;
        std::optional<QFont> font;  // none: the desktop's
        bool fault;
    } cases[] = {
        {"the desktop's face", std::nullopt, true},
        {"the kit's face", OverlayStyle::body(), false},
        {"the monospaced face", OverlayStyle::output(), false},
        {"the serif face", OverlayStyle::serif(20), false},
        {"the symbols' font", QFont(Symbols::iconFamily()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 120);
        window.setFont(OverlayStyle::body());
        auto* button = new QPushButton(QStringLiteral("Allow once"), &window);
        // Set on the button itself, since it would otherwise inherit the kit's face from the
        // window and the first case would have no fault to find.
        button->setFont(c.font.value_or(QApplication::font()));
        button->setGeometry(10, 10, 180, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Only findings that mention a face are kept, so a complaint about the room these
        // different fonts need does not upset the count.
        const QStringList faults = Gallery::layoutFaults(window).filter(QStringLiteral("face"));
        ASSERT_EQ(faults.size(), c.fault ? 1 : 0) << faults.join('\n').toStdString();
        if (c.fault) {
            // The family is taken from the running application, so the expectation follows
            // whatever font the desktop has. It relies on that font not being one of the kit's.
            EXPECT_TRUE(faults.first().contains(QStringLiteral("\"Allow once\" in %1, a face the kit does not use").arg(QApplication::font().family())))
                << faults.first().toStdString();
        }
    }
}

// A widget under a graphics effect inside another effect's widget, painted on the screen: the outer effect
// draws its source straight onto the backing store, the inner one finds no painter and Qt draws nothing
// of it. Rendering it offscreen (grab, render) shows it whole; only the screen's way warns.
TEST(GalleryCheck, APainterWarningFailsTheTest)
{
    QWidget window;
    window.resize(120, 80);
    auto* outer = new QWidget(&window);
    outer->setGeometry(window.rect());
    auto* inner = new QLabel(QStringLiteral("Hidden"), outer);
    // The window is shown and exposed before it has any effect, so its first paint gives no
    // warning outside the statement that expects one.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* whole = new QGraphicsOpacityEffect;
    whole->setOpacity(1);  // passes its source straight through
    // The widget takes ownership of its effect, so neither of the two is deleted here.
    outer->setGraphicsEffect(whole);
    auto* fade = new QGraphicsOpacityEffect;
    fade->setOpacity(0.5);
    inner->setGraphicsEffect(fade);
    // repaint() paints at once, so the failure falls inside the macro; update() would paint later,
    // after it. The macro takes exactly one non-fatal failure containing this text and keeps it
    // from failing the test.
    EXPECT_NONFATAL_FAILURE(window.repaint(), "Qt warned about painting");
}

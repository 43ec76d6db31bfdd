#include "bridges/ClaudePermissions.h"
#include "onboarding/AgentsPage.h"
#include "onboarding/AnswersPage.h"
#include "onboarding/EdgeDemo.h"
#include "onboarding/ExtrasPage.h"
#include "onboarding/FadingLine.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/RepliesPage.h"
#include "onboarding/SkyBackdrop.h"
#include "onboarding/TryItPage.h"
#include "services/LocalSky.h"
#include "services/SkelbruneModel.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "ui/AgentStatusLine.h"
#include "ui/PanelScrollArea.h"
#include "ui/WholeRows.h"
#include "ui/SettingsSwitch.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <tuple>

namespace {

// Cards drawn at a fixed moment in London, so every rendering is the same.
class Gallery : public testing::Test {
protected:
    Gallery() { m_environment.set("TZ", QStringLiteral("Europe/London")); }

    // A shown card on `step` whose sky got `forecast` at `utc`.
    std::unique_ptr<OnboardingCard> card(OnboardingStep step, const QByteArray& forecast, const QDateTime& utc,
                                         Account& account, RepliesPage::Check checkTerminal = &TerminalAccess::check)
    {
        clock.setNow(utc);
        weather.setBody(forecast);
        auto shown = std::make_unique<OnboardingCard>(model, account, step, placement, [] {}, checkTerminal);
        shown->show();
        auto* network = shown->sky().findChild<QNetworkAccessManager*>();
        EXPECT_NE(network, nullptr);
        if (network) {
            QSignalSpy answered(network, &QNetworkAccessManager::finished);
            EXPECT_TRUE(answered.wait()) << "the forecast";
            QCoreApplication::processEvents(); // the sky reads the reply after the signal
        }
        return shown;
    }

    ManualClock clock;
    WeatherService weather;
    SkelbruneModel model{false};
    FakeWindowSystem windows;
    OnboardingPlacement placement{windows};

private:
    ScopedEnvironment m_environment;
};

const QDateTime summerMorning(QDate(2026, 6, 21), QTime(8, 0), Qt::UTC);
const QDateTime winterNight(QDate(2026, 12, 14), QTime(22, 30), Qt::UTC);
const QDateTime winterNoon(QDate(2026, 12, 14), QTime(11, 30), Qt::UTC);
const QDateTime summerNoon(QDate(2026, 6, 21), QTime(12, 0), Qt::UTC);

// The relative luminance of an opaque colour, and the contrast ratio of two, 1 to 21, as the
// accessibility guidelines measure them.
double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over the opaque `below`, as a painter lays it.
QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

} // namespace

// The slowest case of the suite (about 10 s in the sanitizer build): three skies, each run through its
// 2.5-second cross-fade frame by frame, and the welcome mascot morphs on every one of those frames, which
// blurs its shadow and sheen afresh. The cross-fade is what the case shows, so it keeps the time.
TEST_F(Gallery, welcomeOverTheSky)
{
    MemorySecretStore secrets;
    Account account(secrets);
    const struct {
        const char* name;
        QByteArray forecast;
        QDateTime at;
        const char* label;
    } cases[] = {
        {"onboarding-welcome-clear-morning", R"({"current":{"weather_code":0,"cloud_cover":5}})", summerMorning,
         "Painted for a clear morning in London"},
        {"onboarding-welcome-rainy-night", R"({"current":{"weather_code":63}})", winterNight,
         "Painted for a rainy night in London"},
        {"onboarding-welcome-snow", R"({"current":{"weather_code":73}})", winterNoon,
         "Painted for a snowy morning in London"},
    };
    for (const auto& c : cases) {
        const auto shown = card(OnboardingStep::welcome, c.forecast, c.at, account);
        EXPECT_EQ(shown->sky().label().toStdString(), c.label);
        clock.advance(std::chrono::milliseconds(2500)); // the sky line's cross-fade
        ::Gallery::renderBoth(*shown, c.name);
    }
}

namespace {

// The lightest skies the tour paints, and a dark one.
const struct Sky {
    const char* name;
    QByteArray forecast;
    QDateTime at;
} skies[] = {
    {"clear noon", R"({"current":{"weather_code":0,"cloud_cover":0}})", summerNoon},
    {"clear morning", R"({"current":{"weather_code":0,"cloud_cover":5}})", summerMorning},
    {"snowy noon", R"({"current":{"weather_code":73}})", winterNoon},
    {"snowy summer noon", R"({"current":{"weather_code":73}})", summerNoon},
    {"foggy noon", R"({"current":{"weather_code":45}})", summerNoon},
    {"cloudy noon", R"({"current":{"weather_code":3}})", summerNoon},
    {"rainy night", R"({"current":{"weather_code":63}})", winterNight},
};

} // namespace

// The welcome page's quiet lines ("Takes about a minute." and the sky line) read at 4.5:1 at least over
// every sky: the text's colour against the lightest pixel of the sky as drawn behind it, with what the
// line lays between them. White at 0.55 and 0.45 straight on a snowy or clear sky measured 2.3 to 3.0.
TEST_F(Gallery, welcomeQuietLinesReadOnEverySky)
{
    MemorySecretStore secrets;
    Account account(secrets);
    for (const auto& sky : skies) {
        const auto shown = card(OnboardingStep::welcome, sky.forecast, sky.at, account);
        // What the user acts on reads too: the gallery's contrast rule measures "Skip" and the button.
        ::Gallery::settleAndCheck(*shown, QStringLiteral("welcome over a %1 sky").arg(QLatin1String(sky.name)));
        // The sky as its backdrop draws it once its cross-fade has settled, with the lines' new texts.
        QImage backdrop(shown->size(), QImage::Format_ARGB32_Premultiplied);
        backdrop.fill(Qt::black);
        {
            QPainter painter(&backdrop);
            SkyBackdrop::paint(painter, QSizeF(shown->size()), SkyBackdrop::snapshot(shown->sky()),
                               SkyBackdrop::referenceSeconds(platform::now()));
        }
        const QList<FadingLine*> lines = shown->page()->findChildren<FadingLine*>();
        ASSERT_EQ(lines.size(), 2) << sky.name;
        for (const FadingLine* line : lines) {
            const QFontMetrics metrics(line->font());
            const int width = std::min(metrics.horizontalAdvance(line->text()), line->width());
            const QRect text(line->mapTo(shown.get(), QPoint((line->width() - width) / 2, (line->height() - metrics.height()) / 2)),
                             QSize(width, metrics.height()));
            QColor lightest = Qt::black;
            for (int y = text.top(); y <= text.bottom(); ++y) {
                for (int x = text.left(); x <= text.right(); ++x) {
                    const QColor pixel = backdrop.pixelColor(x, y);
                    lightest = luminance(pixel) > luminance(lightest) ? pixel : lightest;
                }
            }
            const QColor behind = line->backing() ? over(line->backing()->colour, lightest) : lightest;
            EXPECT_GE(contrast(over(line->colour(), behind), behind), 4.5)
                << sky.name << ": " << line->text().toStdString() << " over " << lightest.name().toStdString();
        }
    }
}

// The header's Back control reads at 3:1 at least over every sky, as a control's symbol must: its chevron
// against what lies right behind it, drawn as the card draws it (Back once more with no chevron gives what
// lies behind). Grey straight on a clear or snowy sky measured 2.3:1; it stands on Skip's dark capsule now.
TEST_F(Gallery, backReadsOnEverySky)
{
    MemorySecretStore secrets;
    Account account(secrets);
    for (const auto& sky : skies) {
        const auto shown = card(OnboardingStep::answers, sky.forecast, sky.at, account);
        QAbstractButton& back = *shown->backButton();
        ASSERT_TRUE(back.isEnabled()) << sky.name;
        const QRect area(back.mapTo(shown.get(), QPoint(0, 0)), back.size());
        const QImage drawn = ::Gallery::render(*shown).copy(area);
        const QString chevron = back.text();
        back.setText(QString());
        const QImage behind = ::Gallery::render(*shown).copy(area);
        back.setText(chevron);
        double best = 1;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                best = std::max(best, contrast(drawn.pixelColor(x, y), behind.pixelColor(x, y)));
            }
        }
        EXPECT_GE(best, 3.0) << sky.name;
    }
}

TEST_F(Gallery, accountPage)
{
    AccountBackend backend;
    const QByteArray clear = R"({"current":{"weather_code":1}})";
    {
        const auto shown = card(OnboardingStep::account, clear, summerMorning, backend.account());
        QList<QImage> states{::Gallery::renderBoth(*shown, "onboarding-account-signed-out")};
        backend.start(Account::Provider::google);
        states << ::Gallery::renderBoth(*shown, "onboarding-account-signing-in");
        backend.fail();
        states << ::Gallery::renderBoth(*shown, "onboarding-account-problem");
        backend.start(Account::Provider::apple);
        backend.arrive();
        clock.advance(std::chrono::milliseconds(500));
        states << ::Gallery::renderBoth(*shown, "onboarding-account-signed-in");
        // Each state of the sign-in draws something of its own on the card.
        for (qsizetype i = 1; i < states.size(); ++i) {
            EXPECT_NE(states[i], states[i - 1]) << "state " << i;
        }
        EXPECT_GT(::Gallery::brightPixels(states.last(), states.last().rect()), 0);
    }
}

TEST_F(Gallery, headerOnEachStep)
{
    AccountBackend backend;
    QList<QImage> headers;
    for (OnboardingStep step : OnboardingSteps::allCases) {
        const auto shown = card(step, R"({"current":{"weather_code":3}})", summerMorning, backend.account());
        QImage header = ::Gallery::render(*shown, 2).copy(0, 0, 460 * 2, 64 * 2);
        header.setDevicePixelRatio(2);
        ::Gallery::save(header, "onboarding-header-" + OnboardingSteps::name(step));
        // The progress in the header moves on with every step.
        for (const QImage& earlier : std::as_const(headers)) {
            EXPECT_NE(header, earlier) << OnboardingSteps::name(step).toStdString();
        }
        headers << header;
    }
}

TEST_F(Gallery, tourWindowWithItsShadow)
{
    clock.setNow(summerMorning);
    MemorySecretStore secrets;
    Account account(secrets);
    OnboardingWindow tour(windows, account);
    tour.show(model, [] { return QRectF(); }, OnboardingStep::agents);
    const QImage image = ::Gallery::renderBoth(*tour.window(), "onboarding-window");
    // The card stands inside the window with a soft shadow around it that fades out before the edge.
    const QRect card = ::Gallery::brightBounds(image);
    ASSERT_FALSE(card.isEmpty());
    EXPECT_TRUE(image.rect().contains(card));
    EXPECT_EQ(::Gallery::at(image, QPointF(0, 0)).alpha(), 0);
    const QColor shadow = ::Gallery::at(image, QPointF(image.width() / 2.0, image.height() - 4));
    EXPECT_GT(shadow.alpha(), 0) << "shadow under the card";
    EXPECT_LT(shadow.alpha(), 255);
}

namespace {


// Settles and checks the tour's window as it stands on `screen` and saves the screen with it as `state`.
void lookAtTheTour(OnboardingWindow& tour, QSize screen, const QString& state)
{
    const QString name = QStringLiteral("onboarding-window-%1x%2-").arg(screen.width()).arg(screen.height()) + state;
    SCOPED_TRACE(name.toStdString());
    ::Gallery::settleAndCheck(*tour.window(), name);
    // The page's scrolling middle ends on a gap above its buttons, never on a line cut at its edge, and the
    // plate it cuts there closes where the view ends, whether or not a row was cut.
    for (const PanelScrollArea* middle : tour.window()->findChildren<PanelScrollArea*>()) {
        if (middle->isVisible()) {
            EXPECT_EQ(::Gallery::cutAtTheEdge(*middle).join(QStringLiteral(", ")).toStdString(), "");
            const QWidget& content = *middle->widget();
            const int from = middle->verticalScrollBar()->value();
            const QRect band(0, from, content.width(), middle->viewport()->height());
            EXPECT_TRUE(band.contains(WholeRows::shownPart(content)))
                << "the plate stands within the view, " << WholeRows::shownPart(content).top() << " to "
                << WholeRows::shownPart(content).bottom() << " in " << band.top() << " to " << band.bottom();
        }
    }
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3a, 0x40, 0x4c));
    {
        QPainter painter(&image);
        tour.window()->render(&painter, tour.window()->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
    }
    ::Gallery::save(image, name);
}

const QSize shortScreens[] = {QSize(960, 540), QSize(910, 512)};

} // namespace

// The tour on short screens: 960 x 540 points (1920 x 1080 at scale 2) and 910 x 512 (1366 x 768 at 1.5).
// The window is shorter and stands on the screen, a page's middle scrolls only where its content does not
// fit (a bar over nothing but blank is a fault of the layout check), and its header and buttons are in
// sight, on every page; the agents page also once five agents' rows have come in.
// One instance per screen and page (the last past the pages: the agents page with five agents in), each well
// within a test's time on a busy machine.
class TourWindow : public Gallery, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(TourWindow, onAShortScreen)
{
    clock.setNow(summerMorning);
    MemorySecretStore secrets;
    Account account(secrets);
    const auto [screenIndex, page] = GetParam();
    const QSize screen = shortScreens[screenIndex];
    if (page < int(OnboardingSteps::allCases.size())) {
        const OnboardingStep step = OnboardingSteps::allCases[std::size_t(page)];
        if (step == OnboardingStep::account && !Account::isConfigured()) {
            GTEST_SKIP() << "the tour goes past the account page without the account backend";
        }
        FakeWindowSystem shortScreen{double(screen.width()), double(screen.height()), 0};
        OnboardingWindow tour(shortScreen, account);
        tour.show(model, [] { return QRectF(); }, OnboardingStep::welcome);
        tour.card()->go(step);
        clock.advance(std::chrono::seconds(1));
        lookAtTheTour(tour, screen, OnboardingSteps::name(step));
        return;
    }
    HerdrAgents herdr;
    herdr.connect(model.herdr(), 5);
    FakeWindowSystem shortScreen{double(screen.width()), double(screen.height()), 0};
    OnboardingWindow tour(shortScreen, account);
    tour.show(model, [] { return QRectF(); }, OnboardingStep::agents);
    clock.advance(std::chrono::milliseconds(2500));  // three rows and the overflow line in
    lookAtTheTour(tour, screen, QStringLiteral("agents-five"));
}

INSTANTIATE_TEST_SUITE_P(Gallery, TourWindow,
                         testing::Combine(testing::Range(0, int(std::size(shortScreens))),
                                          testing::Range(0, int(OnboardingSteps::allCases.size()) + 1)));

TEST_F(Gallery, onboardingAgentsPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    HerdrAgents herdr;
    const QByteArray clear = R"({"current":{"weather_code":1}})";
    QImage looking, none;
    {
        herdr.connect(model.herdr(), 0);
        const auto shown = card(OnboardingStep::agents, clear, summerMorning, account);
        looking = ::Gallery::renderBoth(*shown, "onboarding-agents-looking");
        clock.advance(std::chrono::milliseconds(1500));
        none = ::Gallery::renderBoth(*shown, "onboarding-agents-none");
    }
    herdr.connect(model.herdr(), 5);
    const auto shown = card(OnboardingStep::agents, clear, summerMorning, account);
    clock.advance(std::chrono::milliseconds(2500));
    const QImage five = ::Gallery::renderBoth(*shown, "onboarding-agents-five");
    // Five agents fit the tour's window as it is: three rows and the line for the other two, in sight,
    // with nothing to scroll.
    const auto* agents = qobject_cast<const AgentsPage*>(shown->page());
    ASSERT_NE(agents, nullptr);
    EXPECT_EQ(agents->rowTitles().size(), 3);
    EXPECT_EQ(agents->overflow(), QStringLiteral("+ 2 more, all in your Agents list"));
    const auto* middle = agents->findChild<PanelScrollArea*>();
    ASSERT_NE(middle, nullptr);
    // The overflow line, the last on the plate, keeps the plate's padding below it.
    for (const QLabel* line : agents->findChildren<QLabel*>()) {
        if (line->isVisible() && line->text() == agents->overflow()) {
            EXPECT_LE(line->mapTo(middle->widget(), QPoint(0, line->height())).y() + int(OnboardingStyle::plate.below),
                      middle->widget()->height());
        }
    }
    EXPECT_EQ(middle->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(middle->verticalScrollBar()->isVisible());
    // Looking, finding none and finding five each read differently.
    EXPECT_NE(looking, none);
    EXPECT_NE(none, five);
    EXPECT_NE(looking, five);
}

TEST_F(Gallery, onboardingAnswersPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), R"({"hooks": {)");
    const auto shown = card(OnboardingStep::answers, R"({"current":{"weather_code":2}})", summerMorning, account);
    auto* page = qobject_cast<AnswersPage*>(shown->page());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->toggle(), Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(1800));  // the mock card's "Yes" pressed
    ::Gallery::renderBoth(*shown, "onboarding-answers-error");
}

namespace {

// A check that answers from `states` only after an hour of the test's clock.
struct GalleryAccess {
    static inline QHash<QString, TerminalAccess::State> states;
    static inline bool slow = false;
    static QCoro::Task<TerminalAccess::State> check(QString app, bool)
    {
        if (slow) {
            co_await platform::sleep(std::chrono::hours(1));
        }
        co_return states.value(app, TerminalAccess::State::unknown);
    }
};

} // namespace

TEST_F(Gallery, onboardingRepliesPage)
{
    using State = TerminalAccess::State;
    const QString tmux = QString::fromLatin1(TerminalAccess::tmux);
    const QString ghostty = QString::fromLatin1(TerminalAccess::ghostty);
    const struct {
        const char* name;
        bool slow;
        QHash<QString, State> states;
    } cases[] = {
        {"onboarding-replies-allow", true, {}},
        {"onboarding-replies-allowed", false, {{tmux, State::allowed}, {ghostty, State::unknown}}},
        {"onboarding-replies-not-running", false, {{tmux, State::allowed}, {ghostty, State::notRunning}}},
        {"onboarding-replies-not-installed", false, {{tmux, State::notInstalled}, {ghostty, State::notInstalled}}},
    };
    MemorySecretStore secrets;
    Account account(secrets);
    QList<QImage> drawn;
    for (const auto& c : cases) {
        GalleryAccess::states = c.states;
        GalleryAccess::slow = c.slow;
        const auto shown = card(OnboardingStep::replies, R"({"current":{"weather_code":1}})", summerMorning, account,
                                &GalleryAccess::check);
        auto* page = qobject_cast<RepliesPage*>(shown->page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->status(tmux).has_value(), !c.slow);
        clock.advance(std::chrono::milliseconds(2500));  // the badges and the sky line have settled
        const QImage image = ::Gallery::renderBoth(*shown, c.name);
        // Each answer of the checks reads differently on the page.
        for (const QImage& other : std::as_const(drawn)) {
            EXPECT_NE(image, other) << c.name;
        }
        drawn << image;
    }
    clock.advance(std::chrono::hours(2));  // the slow checks end
}

TEST_F(Gallery, onboardingExtrasPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    const auto shown = card(OnboardingStep::extras, R"({"current":{"weather_code":0}})", winterNoon, account);
    auto* page = qobject_cast<ExtrasPage*>(shown->page());
    ASSERT_NE(page, nullptr);
    clock.advance(std::chrono::milliseconds(700));
    ::Gallery::renderBoth(*shown, "onboarding-extras-off");
    QTest::mouseClick(page->shortcutSwitch(), Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(400));  // the hint's cross-fade
    ::Gallery::renderBoth(*shown, "onboarding-extras-on");
    QTest::keyPress(shown->windowHandle(), Qt::Key_Control);
    clock.advance(std::chrono::milliseconds(320));  // lit, not yet dark again
    ::Gallery::renderBoth(*shown, "onboarding-extras-one-key");
    clock.advance(std::chrono::seconds(1));
    model.setPanelVisible(true);
    clock.advance(std::chrono::milliseconds(400));
    ::Gallery::renderBoth(*shown, "onboarding-extras-worked");
    model.setPanelVisible(false);
}

TEST_F(Gallery, onboardingTryItPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    const auto shown = card(OnboardingStep::tryIt, R"({"current":{"weather_code":0}})", winterNight, account);
    clock.advance(std::chrono::milliseconds(1600));  // the demo's panel open
    const QImage searching = ::Gallery::renderBoth(*shown, "onboarding-tryit-searching");
    model.setPanelVisible(true);
    clock.advance(std::chrono::milliseconds(100));  // the mascot growing in, the texts on their way
    const QImage midway = ::Gallery::renderBoth(*shown, "onboarding-tryit-found-midway");
    clock.advance(std::chrono::milliseconds(900));  // the swap settled
    const QImage found = ::Gallery::renderBoth(*shown, "onboarding-tryit-found");
    model.setPanelVisible(false);
    EXPECT_NE(searching, found) << "finding the panel changes the page";
    EXPECT_NE(midway, found);
}

TEST_F(Gallery, onboardingEdgeDemoPhases)
{
    EdgeDemo demo;
    ::Gallery::renderBoth(demo, "onboarding-edge-demo-0");
    demo.show();
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(demo.phase(), 1);
    ::Gallery::renderBoth(demo, "onboarding-edge-demo-1");
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(demo.phase(), 2);
    ::Gallery::renderBoth(demo, "onboarding-edge-demo-2");
}

// Every page's words read over the lightest skies the tour has, in every state a gallery case shows it
// in (its orange and green messages, its agents' status lines, the try-it page searching, finding and
// found): the gallery's contrast rule measures each against the pixels behind it (a foggy sky lies
// between the two). Straight on those skies the subtitles read at about 3:1 and the orange at 2.5:1.
// One instance per sky and card, so no one test runs the whole tour.
class EveryPage : public Gallery, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(EveryPage, readsOnTheLightestSkies)
{
    const auto [skyIndex, cardIndex] = GetParam();
    const struct {
        const char* name;
        QByteArray forecast;
        QDateTime at;
    } skies[] = {
        {"snowy noon", R"({"current":{"weather_code":73}})", winterNoon},
        {"clear noon", R"({"current":{"weather_code":0,"cloud_cover":0}})", summerNoon},
    };
    using State = TerminalAccess::State;
    const QString tmux = QString::fromLatin1(TerminalAccess::tmux);
    const QString ghostty = QString::fromLatin1(TerminalAccess::ghostty);
    AccountBackend backend;
    HerdrAgents herdr;
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), R"({"hooks": {)");
    using Move = std::function<void(OnboardingCard&)>;
    const auto wait = [this](int milliseconds) {
        return [this, milliseconds](OnboardingCard&) { clock.advance(std::chrono::milliseconds(milliseconds)); };
    };
    const auto replies = [&](bool slow, QHash<QString, State> states) {
        return [slow, states] {
            GalleryAccess::states = states;
            GalleryAccess::slow = slow;
        };
    };
    // A card on each step, made once what it shows is set up, and the states it is brought to in turn.
    const struct {
        OnboardingStep step;
        std::function<void()> before;
        QList<QPair<const char*, Move>> states;
    } cards[] = {
        {OnboardingStep::account, [] {},
         {{"signed out", wait(0)},
          {"signing in", [&](OnboardingCard&) { backend.start(Account::Provider::google); }},
          {"problem", [&](OnboardingCard&) { backend.fail(); }},
          {"signed in", [&](OnboardingCard& card) {
               backend.start(Account::Provider::apple);
               backend.arrive();
               wait(500)(card);
           }}}},
        {OnboardingStep::agents, [&] { herdr.connect(model.herdr(), 0); }, {{"looking", wait(0)}, {"none", wait(1500)}}},
        {OnboardingStep::agents, [&] { herdr.connect(model.herdr(), 5); }, {{"five", wait(2500)}}},
        {OnboardingStep::answers, [] {},
         {{"error", [&](OnboardingCard& card) {
               QTest::mouseClick(qobject_cast<AnswersPage*>(card.page())->toggle(), Qt::LeftButton);
               wait(1800)(card);
           }}}},
        {OnboardingStep::replies, replies(true, {}), {{"allow", wait(2500)}}},
        {OnboardingStep::replies, replies(false, {{tmux, State::allowed}, {ghostty, State::unknown}}), {{"allowed", wait(2500)}}},
        {OnboardingStep::replies, replies(false, {{tmux, State::allowed}, {ghostty, State::notRunning}}), {{"not running", wait(2500)}}},
        {OnboardingStep::replies, replies(false, {{tmux, State::notInstalled}, {ghostty, State::notInstalled}}),
         {{"not installed", wait(2500)}}},
        {OnboardingStep::extras, [] {},
         {{"off", wait(700)},
          {"on", [&](OnboardingCard& card) {
               QTest::mouseClick(qobject_cast<ExtrasPage*>(card.page())->shortcutSwitch(), Qt::LeftButton);
               wait(400)(card);
           }},
          {"one key", [&](OnboardingCard& card) {
               QTest::keyPress(card.windowHandle(), Qt::Key_Control);
               wait(320)(card);
           }},
          {"worked", [&](OnboardingCard& card) {
               wait(1000)(card);
               model.setPanelVisible(true);
               wait(400)(card);
           }}}},
        {OnboardingStep::tryIt, [] {},
         {{"searching", wait(1600)},
          {"found midway", [&](OnboardingCard& card) {
               model.setPanelVisible(true);
               wait(100)(card);
           }},
          {"found", wait(900)}}},
    };
    static_assert(std::size(skies) == 2 && std::size(cards) == 10, "the instances below cover every sky and card");
    const auto& sky = skies[skyIndex];
    const auto& c = cards[cardIndex];
    c.before();
    auto shown = card(c.step, sky.forecast, sky.at, backend.account(), &GalleryAccess::check);
    for (const auto& [state, move] : c.states) {
        const QString name = OnboardingSteps::name(c.step) + QStringLiteral(" ") + QLatin1String(state) +
                             QStringLiteral(" over a ") + QLatin1String(sky.name) + " sky";
        SCOPED_TRACE(name.toStdString());
        move(*shown);
        ::Gallery::settleAndCheck(*shown, name);
    }
    model.setPanelVisible(false);
    if (GalleryAccess::slow) {
        shown.reset();  // its sky would be drawn through the two hours below
        clock.advance(std::chrono::hours(2));  // the slow checks end
    }
}

INSTANTIATE_TEST_SUITE_P(Gallery, EveryPage, testing::Combine(testing::Range(0, 2), testing::Range(0, 10)));

// The contrast rule reads a painted status line as the sentence it is, its light's word and its details
// each against what lies behind them: the panel's inks straight on the tour's sky are too faint; the
// tour's lifted inks on its glass over that sky read.
TEST(GalleryRule, measuresAPaintedStatusLine)
{
    const QColor sky(0x6b, 0x85, 0xa2);
    const double through = 1 - OnboardingStyle::plate.fill.alpha;
    const QColor glass = QColor::fromRgbF(float(sky.redF() * through), float(sky.greenF() * through), float(sky.blueF() * through));
    HerdrAgent agent;
    agent.paneID = QStringLiteral("p1");
    agent.session = QStringLiteral("main");
    agent.title = QStringLiteral("Fix the flaky login test");
    agent.provider = QStringLiteral("claude");
    agent.herdrOwned = true;
    const QDateTime now(QDate(2026, 6, 21), QTime(8, 0), Qt::UTC);
    agent.since = now.addSecs(-180);
    const struct {
        const char* name;
        QColor ground;
        AgentLight light;
        double lift;
        QColor details;
        int faults;  // the line's parts that read too faintly
    } cases[] = {
        {"the panel's inks on the sky", sky, AgentLight::needsYou, 0, Theme::palette.secondary.color(), 2},
        {"the tour's inks on its glass, needing you", glass, AgentLight::needsYou, OnboardingStyle::page.lightLift,
         OnboardingStyle::page.detail.color(), 0},
        {"the tour's inks on its glass, working", glass, AgentLight::working, OnboardingStyle::page.lightLift,
         OnboardingStyle::page.detail.color(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(260, 40);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, c.ground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* line = new AgentStatusLine(&window);
        line->setInks(c.lift, c.details);
        line->set(agent, c.light, now);
        ASSERT_FALSE(line->shown().details.isEmpty());
        line->setGeometry(QRect(QPoint(10, 10), line->sizeHint()));
        const QStringList faults = ::Gallery::layoutFaults(window);
        ASSERT_EQ(faults.size(), c.faults) << faults.join('\n').toStdString();
        for (const QString& fault : faults) {
            EXPECT_TRUE(fault.startsWith(QLatin1String("AgentStatusLine"))) << fault.toStdString();
        }
    }
}

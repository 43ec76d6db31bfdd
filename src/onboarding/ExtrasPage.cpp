/*
 * Builds the tour page with two optional switches, one for the double-tap shortcut and one for
 * launch at login, and two drawn keys that light up as Control is pressed. Input comes from the
 * switches, an application-wide key filter, the preference store, the model's panel visibility and
 * the application becoming active. Apart from launch at login, these end in refresh, which works
 * out the hint, the detail text and both keys from m_lit, m_worked, m_trusted and the stored
 * preference. The key filter is installed only while the page is shown.
 */
#include "onboarding/ExtrasPage.h"

#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingStyle.h"
#include "platform/Clock.h"
#include "platform/LaunchAtLogin.h"
#include "platform/NotificationCenter.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"
#include "services/DoubleOptionShortcut.h"
#include "services/SkelbruneModel.h"
#include "ui/SettingsSwitch.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A switch row: title and detail on the left, the switch on the right, on a dark plate.
class SwitchRow final : public QWidget {
public:
    // Takes the detail label and the switch ready made, so the page can keep pointers to them and
    // change them later. The text column gets all the stretch, which holds the switch at the right
    // edge.
    SwitchRow(const QString& title, QLabel* detail, SettingsSwitch* toggle)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(int(OnboardingStyle::extras.rowSide), int(OnboardingStyle::extras.rowVertical),
                                int(OnboardingStyle::extras.rowSide), int(OnboardingStyle::extras.rowVertical));
        auto* label = new QVBoxLayout;
        label->setSpacing(int(OnboardingStyle::extras.labelSpacing));
        label->addWidget(TextLabel::plain(title,
                                          OnboardingStyle::system(OnboardingStyle::extras.titleSize, QFont::Medium),
                                          Theme::palette.primary.color(), TextLabel::Lines::wrapped));
        label->addWidget(detail);
        row->addLayout(label, 1);
        toggle->setTint(OnboardingStyle::blue.color());
        // The title is a separate label, so the switch needs the name itself for a screen reader
        // to announce it.
        toggle->setAccessibleName(title);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OnboardingStyle::extras.rowFill.color());
        painter.drawRoundedRect(QRectF(rect()), OnboardingStyle::extras.rowRadius, OnboardingStyle::extras.rowRadius);
    }
};

} // namespace

// The two drawn Control keys: the ⌃ glyph top right, "control" bottom left, on light keys that OnboardingStyle::extras
// pressed and glow while lit (green and full size once the shortcut worked).
class ControlKey final : public QWidget {
public:
    explicit ControlKey(QWidget* parent = nullptr) : QWidget(parent)
    {
        // Room for the glow around both keys.
        setFixedSize(int(2 * OnboardingStyle::extras.key.width() + OnboardingStyle::extras.keySpacing
                         + 2 * OnboardingStyle::extras.glowRadius),
                     int(OnboardingStyle::extras.key.height() + 2 * OnboardingStyle::extras.glowRadius));
    }
    // Sets one key's target and starts its move there; `index` must be 0 or 1. `worked` is shared
    // by both keys, so the first call that changes it recolours the other key as well.
    void set(int index, bool on, bool worked)
    {
        // refresh calls this for both keys whatever has changed; without the check each call would
        // restart a running move.
        if (on == m_on[index] && worked == m_worked) {
            return;
        }
        m_on[index] = on;
        m_worked = worked;
        // Lighting springs in, going dark eases out.
        const double from = m_level[index];
        const double to = on ? 1 : 0;
        // The move starts from the level drawn now, so a press during a fade doesn't jump: from
        // 0.4 towards 1, a curve value of 0.5 gives 0.4 + 0.6 × 0.5 = 0.7.
        m_tweens[index].start(on ? OnboardingStyle::extras.keyPress : OnboardingStyle::extras.fade, this,
                              [this, index, from, to, on](double x) {
                                  // While lighting, x from 0 to 1 covers 0.3 s of the spring, so x
                                  // = 0.5 reads it at 0.15 s. The last step is exactly 1, which
                                  // also brings a darkening key to exactly 0, where paintKey
                                  // leaves out the glow and the outline.
                                  const double f = x >= 1 ? 1
                                      : on                ? Transition::spring(x * 0.3, 0.2, 0.825)
                                                          : Transition::easeOut(x);
                                  m_level[index] = from + (to - from) * f;
                                  update();
                              });
    }
    [[nodiscard]] bool isOn(int index) const { return m_on[index]; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int index = 0; index < 2; ++index) {
            const QRectF key(
                QPointF(OnboardingStyle::extras.glowRadius
                            + index * (OnboardingStyle::extras.key.width() + OnboardingStyle::extras.keySpacing),
                        OnboardingStyle::extras.glowRadius),
                OnboardingStyle::extras.key);
            // paintKey scales the painter around its key; without the restore the second key would
            // be drawn in the first one's scale.
            painter.save();
            paintKey(painter, key, m_level[index]);
            painter.restore();
        }
    }

private:
    // `level`: 0 dark, 1 lit, between while changing.
    void paintKey(QPainter& painter, const QRectF& key, double level) const
    {
        const bool on = level > 0;
        // A pressed key shrinks with its level: with a pressedScale of 0.9, level 0.5 gives 1 -
        // 0.1 × 0.5 = 0.95. Once the shortcut has worked, lit keys stand at full size.
        const double scale = m_worked ? 1 : 1 - (1 - OnboardingStyle::extras.pressedScale) * level;
        // Moving the centre to the origin and back makes the key shrink in place rather than
        // towards the widget's corner.
        painter.translate(key.center());
        painter.scale(scale, scale);
        painter.translate(-key.center());
        const QColor accent = (m_worked ? Theme::palette.systemGreen : OnboardingStyle::blue).color();

        // The drop shadow, then the glow, as soft plates below the key.
        const double dropRadius = OnboardingStyle::extras.dropRadiusOff
            + (OnboardingStyle::extras.dropRadiusOn - OnboardingStyle::extras.dropRadiusOff) * level;
        const double drop = OnboardingStyle::extras.dropOff
            + (OnboardingStyle::extras.dropOn - OnboardingStyle::extras.dropOff) * level;
        softShadow(painter, key.translated(0, drop), dropRadius, OnboardingStyle::extras.drop.color());
        if (on) {
            QColor glow = accent;
            glow.setAlphaF(float(OnboardingStyle::extras.glowOpacity * level));
            softShadow(painter, key, OnboardingStyle::extras.glowRadius, glow);
        }
        QLinearGradient fill(key.topLeft(), key.bottomLeft());
        fill.setColorAt(0, OnboardingStyle::extras.keyTop.color());
        fill.setColorAt(1, OnboardingStyle::extras.keyBottom.color());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(key, OnboardingStyle::extras.keyRadius, OnboardingStyle::extras.keyRadius);
        // At level 0 the pen's width would be 0, which Qt draws as a one-pixel line, so a dark key
        // must skip the outline altogether.
        if (on) {
            painter.setPen(QPen(accent, OnboardingStyle::extras.outline * level));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(key, OnboardingStyle::extras.keyRadius, OnboardingStyle::extras.keyRadius);
        }
        const QRectF inner = key.adjusted(OnboardingStyle::extras.keyInset, OnboardingStyle::extras.keyInset,
                                          -OnboardingStyle::extras.keyInset, -OnboardingStyle::extras.keyInset);
        painter.setPen(OnboardingStyle::extras.keyText.color());
        painter.setFont(OnboardingStyle::system(OnboardingStyle::extras.glyphSize, QFont::Medium));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignTop, QStringLiteral("⌃"));
        painter.setFont(OnboardingStyle::system(OnboardingStyle::extras.wordSize));
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("control"));
    }

    // Imitates a blur with six stacked plates, each a step larger than the next and holding a
    // sixth of the colour's alpha. With radius 12 they reach 12, 10, 8, 6, 4 and 2 beyond the
    // shape, so the outer rim is covered once and the area next to the shape six times, which
    // gives the fall-off.
    static void softShadow(QPainter& painter, const QRectF& shape, double radius, const QColor& colour)
    {
        const int steps = 6;
        painter.setPen(Qt::NoPen);
        for (int step = steps; step >= 1; --step) {
            const double spread = radius * step / steps;
            QColor shade = colour;
            shade.setAlphaF(colour.alphaF() / steps);
            painter.setBrush(shade);
            painter.drawRoundedRect(shape.adjusted(-spread, -spread, spread, spread),
                                    OnboardingStyle::extras.keyRadius + spread,
                                    OnboardingStyle::extras.keyRadius + spread);
        }
    }

    // The state each key is heading for, as told by `set`; m_level is what is drawn on the way
    // there.
    bool m_on[2] = {false, false};
    double m_level[2] = {0, 0};
    bool m_worked = false;
    // One for each key, so the second press doesn't cut short the first key's move.
    Transition m_tweens[2];
};

// The line under the keys: what to do next, or the green confirmation; a new line cross-fades in.
class HintLine final : public QWidget {
public:
    HintLine()
    {
        setFont(OnboardingStyle::system(OnboardingStyle::extras.hintSize, QFont::Medium));
        // The height is fixed from the font, so a change of hint never shifts the keys above it.
        setFixedHeight(QFontMetrics(font()).height() + 2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const QString& text, const QColor& colour, bool check)
    {
        const Line line{text, colour, check};
        // refresh passes the hint on each call; an unchanged line must not fade in again.
        if (line == m_line) {
            return;
        }
        // The first line has nothing to fade from, so it shows at once with m_blend at 1.
        const bool first = m_line.text.isEmpty();
        m_previous = m_line;
        m_line = line;
        m_blend = first ? 1 : 0;
        if (!first) {
            m_fade.start(OnboardingStyle::extras.fade, this, [this](double x) {
                m_blend = x;
                update();
            });
        }
        update();
    }
    [[nodiscard]] const QString& text() const { return m_line.text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The old line fades out as the new one fades in: at m_blend 0.3 they are drawn at 0.7 and
        // 0.3. Once the fade is over the old line is skipped.
        if (m_blend < 1) {
            painter.setOpacity(1 - m_blend);
            paintLine(painter, m_previous);
        }
        painter.setOpacity(m_blend);
        paintLine(painter, m_line);
    }

private:
    struct Line {
        QString text;
        QColor colour;
        bool check = false;
        bool operator==(const Line&) const = default;
    };

    void paintLine(QPainter& painter, const Line& line) const
    {
        const double side = line.check ? Symbols::side(OnboardingStyle::extras.hintSize) : 0;
        const double gap = line.check ? OnboardingStyle::extras.hintGap : 0;
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(line.text);
        // Symbol, gap and text are centred as one group: in a width of 400 with a symbol of 16, a
        // gap of 6 and text of 200, it starts at (400 - 222) / 2 = 89 and the text at 111.
        double x = (width() - side - gap - textWidth) / 2;
        if (line.check) {
            Symbols::draw(painter, QStringLiteral("checkmark.circle.fill"), QRectF(x, (height() - side) / 2, side, side),
                          line.colour);
            x += side + gap;
        }
        painter.setPen(line.colour);
        // The spare pixel keeps the last glyph from being clipped when the measured width is
        // rounded.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, line.text);
    }

    Line m_line;
    Line m_previous;
    double m_blend = 1;
    Transition m_fade;
};

// Creates the parts before the page itself, because the base class and the other constructor's
// layouts need the same three widgets.
ExtrasPage::ExtrasPage(SkelbruneModel& model, std::function<void()> next, QWidget* parent)
    : ExtrasPage(model, std::move(next),
                 Parts{new QWidget, new QWidget, new OnboardingButton(QStringLiteral("Continue"), true)}, parent)
{
}

ExtrasPage::ExtrasPage(SkelbruneModel& model, std::function<void()> next, Parts parts, QWidget* parent)
    : OnboardingPage(QStringLiteral("A couple of extras"),
                     QStringLiteral("Both optional, and you can change them any time in Settings."), parts.art,
                     parts.content, parts.button, parent),
      m_model(&model), m_next(std::move(next)), m_continue(parts.button),
      m_launchAtLogin(platform::LaunchAtLogin::isEnabled()), m_trusted(DoubleOptionShortcut::globalWatchAvailable())
{
    auto* art = new QVBoxLayout(parts.art);
    art->setContentsMargins(0, 0, 0, 0);
    // The keys' glow room below them is the gap to the hint.
    art->setSpacing(int(OnboardingStyle::extras.artSpacing - OnboardingStyle::extras.glowRadius));
    m_keys = new ControlKey;
    art->addStretch(1);
    art->addWidget(m_keys, 0, Qt::AlignHCenter);
    m_hint = new HintLine;
    m_hint->setMinimumWidth(int(OnboardingStyle::card.size.width() - 2 * OnboardingStyle::page.sidePadding));
    art->addWidget(m_hint);
    art->addStretch(1);

    auto* content = new QVBoxLayout(parts.content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(int(OnboardingStyle::extras.contentSpacing));
    m_shortcut = new SettingsSwitch;
    m_shortcut->bind(SkelbrunePreferences::shared(), PreferenceKeys::doubleOptionOpens);
    m_shortcutDetail = TextLabel::plain(QString(), OnboardingStyle::system(OnboardingStyle::extras.detailSize),
                                        OnboardingStyle::page.detail.color(), TextLabel::Lines::wrapped);
    auto* shortcutRow = new SwitchRow(QStringLiteral("Open with ⌃⌃"), m_shortcutDetail, m_shortcut);
    m_launch = new SettingsSwitch;
    // The switch starts from what the system reports, not from a stored preference.
    m_launch->setChecked(m_launchAtLogin);
    auto* launchRow =
        new SwitchRow(QStringLiteral("Launch at login"),
                      TextLabel::plain(QStringLiteral("So your agents' lights are there when you start your computer."),
                                       OnboardingStyle::system(OnboardingStyle::extras.detailSize),
                                       OnboardingStyle::page.detail.color(), TextLabel::Lines::wrapped),
                      m_launch);
    content->addWidget(shortcutRow);
    content->addWidget(launchRow);
    parts.content->setMinimumWidth(int(OnboardingStyle::card.size.width() - 2 * OnboardingStyle::page.sidePadding));
    // The hint under the keys is a sentence to read too.
    setPlate(parts.art);

    // `clicked` comes from the user's action and not from setChecked, so correcting the launch
    // switch in setLaunchAtLogin doesn't call that method again.
    connect(m_shortcut, &QAbstractButton::clicked, this, &ExtrasPage::setDoubleOption);
    connect(m_launch, &QAbstractButton::clicked, this, &ExtrasPage::setLaunchAtLogin);
    // Catches changes to the shortcut made elsewhere, such as in Settings. A change made on this
    // page may lead to refresh twice, which does no harm because it only sets what differs.
    connect(&SkelbrunePreferences::shared(), &PreferencesStore::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::doubleOptionOpens.key) {
            refresh();
        }
    });
    connect(&model, &SkelbruneModel::isPanelVisibleChanged, this, &ExtrasPage::panelVisibilityChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // What the desktop allows may have changed while another application was in front, so it
        // is asked again on return.
        if (state == Qt::ApplicationActive && isVisible()) {
            m_trusted = DoubleOptionShortcut::globalWatchAvailable();
            refresh();
        }
    });
    connect(m_continue, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw.
        if (m_next) {
            m_next();
        }
    });
    refresh();
}

// Destroying a page that is still shown doesn't reach this class's hideEvent, so the
// application-wide filter is taken off here.
ExtrasPage::~ExtrasPage() { watchKeys(false); }

bool ExtrasPage::doubleOption() const { return SkelbrunePreferences::shared().boolValue(PreferenceKeys::doubleOptionOpens); }

// Stores the choice, reports it, and then brings the page up to date. m_trusted is read again only
// when switching on, since the detail text ignores it while the shortcut is off.
void ExtrasPage::setDoubleOption(bool on)
{
    SkelbrunePreferences::shared().setValue(PreferenceKeys::doubleOptionOpens.key, on);
    Analytics::capture(QStringLiteral("setting_changed"), {{QStringLiteral("setting"), QStringLiteral("double_option")},
                                                           {QStringLiteral("on"), on},
                                                           {QStringLiteral("where"), QStringLiteral("tour")}});
    if (on) {
        // No desktop prompt exists for this: the answer is whether taps are seen in other apps.
        m_trusted = DoubleOptionShortcut::globalWatchAvailable();
    }
    // Sent after the preference is stored, so a listener that reads it gets the new value.
    platform::NotificationCenter::shared().postShortcutChanged();
    refresh();
}

// Asks for the change, then reads back what really holds. If switching on is refused, isEnabled
// stays false, the switch returns to off and the event carries on = false.
void ExtrasPage::setLaunchAtLogin(bool on)
{
    // A refusal shows nothing: the switch settles on the real state and the event reports it.
    (void)platform::LaunchAtLogin::setEnabled(on, QCoreApplication::applicationFilePath());
    m_launchAtLogin = platform::LaunchAtLogin::isEnabled();
    m_launch->setChecked(m_launchAtLogin);
    Analytics::capture(QStringLiteral("setting_changed"),
                       {{QStringLiteral("setting"), QStringLiteral("launch_at_login")},
                        {QStringLiteral("on"), m_launchAtLogin},
                        {QStringLiteral("where"), QStringLiteral("tour")}});
}

QString ExtrasPage::hint() const { return m_hint->text(); }

QString ExtrasPage::shortcutDetail() const { return m_shortcutDetail->text(); }

bool ExtrasPage::keyLit(int index) const { return m_keys->isOn(index); }

// Derives everything the page shows from the current flags and can be called at any time. Whoever
// changes m_lit, m_worked or m_trusted has to call it afterwards.
void ExtrasPage::refresh()
{
    const bool on = doubleOption();
    // Success comes first, so the confirmation stays even if the shortcut is switched off later.
    if (m_worked) {
        m_hint->set(QStringLiteral("That's the one. Your agents opened."), OnboardingStyle::page.success.color(), true);
    } else if (on) {
        m_hint->set(QStringLiteral("Try it now: tap Control twice, quickly."), OnboardingStyle::extras.hintOn.color(),
                    false);
    } else {
        m_hint->set(QStringLiteral("Turn it on below, then try it."), OnboardingStyle::extras.hintOff.color(), false);
    }
    const QString detail = on && !m_trusted
                               ? QStringLiteral("Works in Skelbrune now. This desktop doesn't let it work in other apps.")
                               : QStringLiteral("Double-tap Control in any app to open your agents.");
    if (detail != m_shortcutDetail->text()) {
        m_shortcutDetail->setText(detail);
        // The row's height follows the detail's lines now, not on the next pass of the event loop.
        for (QWidget* widget = m_shortcutDetail->parentWidget(); widget; widget = widget->parentWidget()) {
            // Works outwards from the detail's own row to the page and stops there, since each
            // outer layout needs the new height of the one inside it.
            if (widget->layout()) {
                widget->layout()->activate();
            }
            if (widget == this) {
                break;
            }
        }
    }
    // m_lit counts presses: 1 lights the first key and 2 lights both. After success both stay lit
    // and green, whatever m_lit is reset to.
    m_keys->set(0, m_lit >= 1 || m_worked, m_worked);
    m_keys->set(1, m_lit >= 2 || m_worked, m_worked);
}

// The double tap itself isn't seen here: the panel becoming visible while the shortcut is on
// counts as success. This happens once, as m_worked then blocks further calls.
void ExtrasPage::panelVisibilityChanged()
{
    if (m_model && m_model->isPanelVisible() && doubleOption() && !m_worked) {
        m_worked = true;
        refresh();
    }
}

void ExtrasPage::controlPressed()
{
    // Capped at the number of keys, so a third quick press leaves both lit.
    m_lit = std::min(m_lit + 1, 2);
    refresh();
    // Each press darkens the keys 0.6 s later; nothing cancels an earlier reset.
    platform::Clock::shared().schedule(OnboardingStyle::extras.keyReset, this, [this] {
        m_lit = 0;
        refresh();
    });
}

// Puts the filter on the whole application, so presses count whichever widget has the focus.
// m_watching makes repeated calls harmless and pairs each install with one removal.
void ExtrasPage::watchKeys(bool on)
{
    if (on == m_watching) {
        return;
    }
    m_watching = on;
    if (on) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool ExtrasPage::eventFilter(QObject* watched, QEvent* event)
{
    // A key event reaches the window and then each widget on its way; the window sees it once.
    if (m_watching && event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Holding the key down sends repeats, which would otherwise light the second key without a
        // second tap.
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) {
            controlPressed();
        }
    }
    // The press is only observed: the base class decides the result, so a Control tap isn't
    // swallowed here and can still reach the shortcut.
    return OnboardingPage::eventFilter(watched, event);
}

void ExtrasPage::showEvent(QShowEvent* event)
{
    OnboardingPage::showEvent(event);
    // Keys are watched only from here until hideEvent, so Control presses on other pages don't
    // count.
    watchKeys(true);
}

void ExtrasPage::hideEvent(QHideEvent* event)
{
    OnboardingPage::hideEvent(event);
    watchKeys(false);
}

void ExtrasPage::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the number pad. Both go through the
    // button's click, so they take the same path to m_next as the mouse, and other keys are left
    // to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_continue->click();
        return;
    }
    OnboardingPage::keyPressEvent(event);
}

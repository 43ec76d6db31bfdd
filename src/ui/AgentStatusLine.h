#pragma once

#include "model/AgentLight.h"
#include "model/HerdrAgent.h"
#include "ui/Spinner.h"

#include <QDateTime>
#include <QTransform>
#include <QWidget>

#include <functional>

// One line about an agent: its light's symbol (a spinner while working), the light's label in its text colour
// (semibold when unread), then "· age · host · machine" in the secondary colour, leaving out what is
// missing. In OverlayStyle::metadata, one line, truncated at the end. Holds no state beyond what it shows;
// the owner sets a new `now` when the age should move on.
class AgentStatusLine final : public QWidget {
    Q_OBJECT
public:
    // What the line shows, worked out from the agent.
    struct Content {
        AgentLight light = AgentLight::idle;
        QString label;
        bool semibold = false;
        QString details;  // empty, or "· " and the parts; outside texts already made plain

        bool operator==(const Content&) const = default;
    };
    [[nodiscard]] static Content content(const HerdrAgent& agent, AgentLight light, const QDateTime& now);

    explicit AgentStatusLine(QWidget* parent = nullptr);

    // Shows `agent` with `light`, its age measured from `now`.
    void set(const HerdrAgent& agent, AgentLight light, const QDateTime& now);
    [[nodiscard]] const Content& shown() const { return m_content; }
    // The indicator's square, the label's and the details' boxes, as painted (widget coordinates).
    struct Layout {
        QRectF indicator;
        QRectF label;
        QRectF details;
    };
    [[nodiscard]] Layout layout() const;

    [[nodiscard]] QSize sizeHint() const override;
    // For a line on a lighter ground than the panel's: the light's colour mixed toward white by `lift`
    // (0 to 1) and the details in `details`, so both read there.
    void setInks(double lift, const QColor& details);

    // The transform the holder draws its own content with (a press scale), in this line's coordinates;
    // the line follows it so it shrinks with the rest. Read at every paint.
    void setTransformSource(std::function<QTransform()> source) { m_transform = std::move(source); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMotion();

    Content m_content;
    double m_lift = 0;
    QColor m_details;
    Spinner m_spinner;
    std::function<QTransform()> m_transform;
};

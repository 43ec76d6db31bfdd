#pragma once

#include "ui/ComponentLooks.h"

#include <QAbstractButton>

// The title of a disclosure group: a chevron that turns down while the group is open, then the title in
// the metadata font (or the font set on it), drawn as a button's text. Checked while open; a click toggles it.
class DisclosureHeader final : public QAbstractButton {
    Q_OBJECT
public:
    DisclosureHeader(const QString& title, const Theme::DisclosureLook& look, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::DisclosureLook m_look;
};

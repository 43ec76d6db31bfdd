/*
 * Stacks a text button over a failure sentence; the button's callback hands the stored page to the
 * opener, and the result of each click decides whether the sentence is visible.
 */
#include "ui/OpenLink.h"

#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

OpenLink::OpenLink(const QString& title, const QFont& font, const QColor& colour, QUrl page, platform::UrlOpener opener,
                   QWidget* parent)
    : QWidget(parent), m_page(std::move(page)), m_opener(std::move(opener)),
      m_button(new PanelTextButton(title, font, colour, [this] { open(); }, this)),
      m_failure(TextLabel::plain(platform::openUrlFailure(), OverlayStyle::caption(), Theme::webLink.failure.color(),
                                 TextLabel::Lines::wrapped, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::webLink.spacing));
    column->addWidget(m_button, 0, Qt::AlignLeft);
    column->addWidget(m_failure);
    m_failure->hide();
}

void OpenLink::open()
{
    // An opener that tests false is not called and counts as a failure, so the sentence appears
    // then too.
    const bool opened = m_opener && m_opener(m_page);
    m_failure->setVisible(!opened);
}

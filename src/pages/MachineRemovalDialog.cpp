#include "pages/MachineRemovalDialog.h"

#include "pages/PageKit.h"
#include "pages/PagesTheme.h"
#include "ui/OverlayStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const auto& look = PagesTheme::machines;
const auto& colours = PagesTheme::page;
}

MachineRemovalDialog::MachineRemovalDialog(const QString& title, std::function<void()> remove,
                                           std::function<void()> dismiss, QWidget& page)
    : QWidget(&page), m_dismiss(std::move(dismiss)), m_cancel(PageKit::button(QStringLiteral("Cancel"), OverlayStyle::metadata())),
      m_remove(PageKit::button(QStringLiteral("Remove"), OverlayStyle::metadata()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* centre = new QVBoxLayout(this);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(int(look.dialogWidth));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#card { background: %1; border-radius: %2px; }")
                            .arg(look.dialog.color().name(QColor::HexArgb))
                            .arg(look.dialogRadius));
    centre->addWidget(card, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(card);
    const int padding = int(look.dialogPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(look.dialogSpacing));
    column->addWidget(PageKit::label(title, OverlayStyle::title(), colours.text, true));
    column->addWidget(PageKit::label(
        QStringLiteral("Skelbrune and Herdr stop connecting to it. Nothing on the machine is deleted."),
        OverlayStyle::metadata(), colours.secondary, true));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_remove->setStyleSheet(m_remove->styleSheet() + QStringLiteral(" QPushButton { color: %1; }")
                                                         .arg(look.destructive.color().name(QColor::HexArgb)));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_remove);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_dismiss(); });
    connect(m_remove, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
    setGeometry(page.rect());
}

void MachineRemovalDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), look.scrim.color());
}

void MachineRemovalDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

/*
 * Lays out a fixed-width card that asks one question and hands the answer to the callbacks it was
 * given. The card neither removes anything nor takes itself down: the caller's callbacks do both.
 * The dismiss callback is kept as a member because the Cancel button and the Escape key share it,
 * while the remove callback lives in the Remove button's connection alone.
 */
#include "pages/MachineRemovalDialog.h"

#include "pages/PageKit.h"
#include "pages/PagesTheme.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
}

MachineRemovalDialog::MachineRemovalDialog(const QString& title, std::function<void()> remove,
                                           std::function<void()> dismiss)
    : m_dismiss(std::move(dismiss)), m_cancel(PageKit::button(QStringLiteral("Cancel"), OverlayStyle::metadata())),
      m_remove(PageKit::button(QStringLiteral("Remove"), OverlayStyle::metadata()))
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("card"));
    setFixedWidth(int(PagesTheme::machines.dialogWidth));
    // A QWidget subclass paints a style sheet's background only with this attribute; without it
    // the card would have no fill or rounded corners.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#card { background: %1; border-radius: %2px; }")
                      .arg(PagesTheme::machines.dialog.fill.color().name(QColor::HexArgb))
                      .arg(PagesTheme::machines.dialog.radius));
    auto* column = new QVBoxLayout(this);
    const int padding = int(PagesTheme::machines.dialog.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(PagesTheme::machines.dialogSpacing));
    column->addWidget(TextLabel::plain(title, OverlayStyle::title(), PagesTheme::page.text.color(), TextLabel::Lines::wrapped));
    column->addWidget(TextLabel::plain(
        QStringLiteral("Skelbrune and Herdr stop connecting to it. Nothing on the machine is deleted."),
        OverlayStyle::metadata(), PagesTheme::page.secondary.color(), TextLabel::Lines::wrapped));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Appended after whatever rules the button already has, so these colours win while its other
    // rules stay.
    m_remove->setStyleSheet(m_remove->styleSheet()
                            + QStringLiteral(" QPushButton { color: %1; background: %2; } QPushButton:hover { background: %3; }")
                                  .arg(PagesTheme::machines.destructiveText.color().name(QColor::HexArgb),
                                       PagesTheme::machines.destructive.color().name(QColor::HexArgb),
                                       PagesTheme::machines.destructiveHovered.color().name(QColor::HexArgb)));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_remove);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_dismiss(); });
    connect(m_remove, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

QSize MachineRemovalDialog::sizeHint() const
{
    // The constructor fixed the width, so the maximum is the card's real width. heightForWidth
    // gives -1 when the layout has no height that depends on width; the plain hint's height is
    // used then.
    const int width = maximumWidth();
    const int height = heightForWidth(width);
    return {width, height >= 0 ? height : QWidget::sizeHint().height()};
}

void MachineRemovalDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

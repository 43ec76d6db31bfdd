/*
 * Tests the cursor's present position against a visible widget's rectangle.
 */
#include "ui/PointerRests.h"

#include <QCursor>
#include <QWidget>

bool pointerRestsOn(const QWidget& widget)
{
    return widget.isVisible() && widget.rect().contains(widget.mapFromGlobal(QCursor::pos(widget.screen())));
}

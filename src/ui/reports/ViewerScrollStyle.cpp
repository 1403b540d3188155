/*
 * Paints the viewers' scroll bars with a light trough and a darker rounded handle, and leaves the
 * arrows to the application's style. Apply puts one shared instance on both bars of an area, and
 * Qt then calls drawComplexControl when a bar is repainted. Positions come from subControlRect,
 * which is not overridden here, so the painted handle lies where the style places it.
 */
#include "ui/reports/ViewerScrollStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

CViewerScrollStyle::CViewerScrollStyle() : QProxyStyle(nullptr)
{
    // Without a base of its own the proxy follows the application's style, which it does not own.
    setParent(qApp);
}

CViewerScrollStyle* CViewerScrollStyle::Instance()
{
    // Needs an existing QApplication on the first call, since the constructor makes it the parent.
    static CViewerScrollStyle* style = new CViewerScrollStyle;
    return style;
}

void CViewerScrollStyle::Apply(QAbstractScrollArea* area)
{
    if (area == nullptr) {
        return;
    }
    // QWidget::setStyle does not take ownership, so many bars can share the instance.
    area->verticalScrollBar()->setStyle(Instance());
    area->horizontalScrollBar()->setStyle(Instance());
}

void CViewerScrollStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette& palette = bar->palette;
    const QRect groove = subControlRect(control, bar, SC_ScrollBarGroove, widget);
    const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;

    painter->save();
    painter->fillRect(groove, palette.color(QPalette::Window).lighter(103));
    // A disabled bar, or one with nothing to scroll (maximum equal to minimum), shows the trough
    // without a handle.
    if ((bar->state & State_Enabled) != 0 && bar->maximum > bar->minimum && handle.isValid()) {
        QColor colour = palette.color(QPalette::Mid);
        if ((bar->activeSubControls & SC_ScrollBarSlider) != 0 && (bar->state & State_Sunken) != 0) {
            colour = palette.color(QPalette::Dark);
        } else if ((bar->activeSubControls & SC_ScrollBarSlider) != 0 && (bar->state & State_MouseOver) != 0) {
            colour = colour.darker(115);
        }
        // Leaves a margin of 2 across the bar and 1 along it: a vertical handle of 16 by 40 is
        // painted as 12 by 38.
        const QRect body = horizontal ? handle.adjusted(1, 2, -1, -2) : handle.adjusted(2, 1, -2, -1);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(body), 3, 3);
    }
    painter->restore();

    // The arrows as the application's style draws them.
    QStyleOptionSlider arrows(*bar);
    // Asks the base style for the two arrow buttons alone; with the groove and slider left in, it
    // could paint its own over those above.
    arrows.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
    QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
}

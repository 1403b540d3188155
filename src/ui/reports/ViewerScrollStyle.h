#pragma once

#include <QProxyStyle>

class QAbstractScrollArea;

// The scroll bars of the page viewers (reports and summaries). The application's style draws the
// handle nearly as white as the page and the trough darker, so that the trough reads as the handle:
// at the top of a page the "handle" sat at the bottom, and in the middle there were two. Here the
// handle is the dark part, as on most desktops; the arrows stay the application style's. One style
// for the whole process, owned by the application object.
class CViewerScrollStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static CViewerScrollStyle* Instance();
    // Gives both scroll bars of the area this style.
    static void Apply(QAbstractScrollArea* area);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    CViewerScrollStyle();
};

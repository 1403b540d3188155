// Draws the program's own icons, status bitmaps and tool-bar buttons and writes them as PNG files
// into the res/ folder given as the argument. Icons and buttons are painted in a 32 x 32 design
// square and scaled, so every size of one picture looks alike. Run by hand under
// QT_QPA_PLATFORM=offscreen; the PNG files live in the repository, so the build never needs it.
// Prints the resource-file lines of what it wrote; a file it cannot write ends it with status 1.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// Coordinates are in design units (32 to the picture). Edges sit on odd units so that 1-pixel lines
// fall on whole pixels at 16 and 32.
const QColor kOutline(0x26, 0x2a, 0x30);
const QColor kBlue(0x2f, 0x74, 0xd0);
const QColor kGreen(0x2e, 0xa0, 0x43);
const QColor kRed(0xd9, 0x30, 0x25);
const QColor kAmber(0xf2, 0xa3, 0x00);
const QColor kIdle(0x9a, 0xa0, 0xa6);
const QColor kGold(0xf6, 0xc3, 0x1c);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kPaperFold(0xd0, 0xd6, 0xdd);
const QColor kTextLine(0x7a, 0x84, 0x8e);
const QColor kSkin(0xf1, 0xc2, 0x8c);
const QColor kSilver(0xc6, 0xcc, 0xd3);
const QColor kDisk(0x34, 0x5f, 0xa8);

// The width is in the painter's current units, so a 2-unit outline shrinks or grows with the
// picture.
QPen OutlinePen(qreal width = 2.0)
{
    QPen pen(kOutline, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The pen and brush stay set on the painter afterwards. Whoever draws next without this helper has
// to set both, or the shape takes this outline and fill.
void FillOutlined(QPainter& p, const QPainterPath& path, const QColor& fill, qreal width = 2.0)
{
    p.setPen(OutlinePen(width));
    p.setBrush(fill);
    p.drawPath(path);
}

// A thick coloured stroke with a dark rim: the dark line first, the coloured one on top.
void RimmedStroke(QPainter& p, const QPainterPath& path, const QColor& colour, qreal width)
{
    p.setBrush(Qt::NoBrush);
    // The extra 3 units show as a rim of 1.5 on each side: a stroke of width 5 lies on a dark one
    // of width 8.
    p.setPen(OutlinePen(width + 3.0));
    p.drawPath(path);
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawPath(path);
}

// The points are joined in the order given and the path stays open, so it suits strokes; Polygon
// closes it for filled shapes.
QPainterPath Polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
        first = false;
    }
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path = Polyline(points);
    path.closeSubpath();
    return path;
}

// A block arrow from the tail to the tip; the head is headWidth wide, the shaft a little under half.
QPainterPath BlockArrow(QPointF tail, QPointF tip, qreal headWidth)
{
    const QLineF line(tail, tip);
    const qreal length = line.length();
    const qreal shaft = headWidth * 0.46;
    // The second bound keeps some shaft on short arrows. With a head 13 wide and a length of 14,
    // 0.8 of the width would be 10.4, so the head becomes 9.8 long and 4.2 remains for the shaft.
    const qreal head = std::min(headWidth * 0.8, length * 0.7);
    QPainterPath path = Polygon({{0, -shaft / 2},
                                 {length - head, -shaft / 2},
                                 {length - head, -headWidth / 2},
                                 {length, 0},
                                 {length - head, headWidth / 2},
                                 {length - head, shaft / 2},
                                 {0, shaft / 2}});
    QTransform transform;
    // The arrow is built along the x axis from the origin. The transform turns it first and moves
    // it to the tail afterwards, although the calls stand the other way round.
    transform.translate(tail.x(), tail.y());
    // QLineF measures angles counter-clockwise, while a positive rotation turns clockwise on a
    // y-down picture, hence the minus sign. An arrow from (8, 15) to (8, 1) has angle 90 and is
    // turned by -90, so it points up.
    transform.rotate(-line.angle());
    return transform.map(path);
}

// `half` is the reach from the centre and `arm` is half the thickness of a bar, so `arm` must stay
// below `half`. With 8.5 and 3.5 the plus is 17 across with bars 7 thick.
QPainterPath Plus(QPointF centre, qreal half, qreal arm)
{
    const qreal x = centre.x();
    const qreal y = centre.y();
    return Polygon({{x - arm, y - half},
                    {x + arm, y - half},
                    {x + arm, y - arm},
                    {x + half, y - arm},
                    {x + half, y + arm},
                    {x + arm, y + arm},
                    {x + arm, y + half},
                    {x - arm, y + half},
                    {x - arm, y + arm},
                    {x - half, y + arm},
                    {x - half, y - arm},
                    {x - arm, y - arm}});
}

QPainterPath Star(QPointF centre, qreal outer)
{
    const qreal inner = outer * 0.46;
    QPainterPath path;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first is at
    // 90 degrees, and the sine is subtracted because y grows downwards, so one tip points straight
    // up.
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const qreal angle = M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

void GreenPlus(QPainter& p, QPointF centre, qreal half = 8.5, qreal arm = 3.5)
{
    FillOutlined(p, Plus(centre, half, arm), kGreen, 1.8);
}

void GoldStar(QPainter& p, QPointF centre, qreal outer)
{
    FillOutlined(p, Star(centre, outer), kGold, 1.8);
}

// A sheet of paper with a folded corner and a few grey lines of text.
void Page(QPainter& p, const QRectF& r, int lines)
{
    const qreal fold = 6;
    FillOutlined(
        p,
        Polygon(
            {r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(), r.bottomLeft()}),
        kPaper);
    // This triangle fills the corner cut from the sheet and is painted second, so that its outline
    // lies over the slanted edge.
    FillOutlined(
        p, Polygon({{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}}),
        kPaperFold, 1.6);
    QPen pen(kTextLine, 2);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    for (int i = 0; i < lines; ++i) {
        // The number of lines is the caller's choice and is not worked out from the height. Three
        // lines on a sheet whose top is 3 lie at 11, 17 and 23.
        const qreal y = r.top() + 8 + i * 6;
        // The first line stops 8 units before the right edge to stay clear of the fold; the others
        // stop 4 units before it.
        const qreal right = (i == 0) ? r.right() - fold - 2 : r.right() - 4;
        p.drawLine(QPointF(r.left() + 4, y), QPointF(right, y));
    }
}

// Head and shoulders, about 20 x 28 units at scale 1 with the top at `top`.
void Person(QPainter& p, qreal cx, qreal top, qreal s = 1.0)
{
    const QRectF shoulders(cx - 10 * s, top + 14 * s, 20 * s, 20 * s);
    QPainterPath body;
    body.moveTo(cx - 10 * s, top + 27 * s);
    body.lineTo(cx - 10 * s, top + 24 * s);
    // The arc starts at the left end of the circle, where the line before it stopped, at top + 24.
    // The negative sweep takes it clockwise over the top to the right end, which forms the
    // shoulders.
    body.arcTo(shoulders, 180, -180);
    body.lineTo(cx + 10 * s, top + 27 * s);
    body.closeSubpath();
    // The body is painted before the head, so the head's outline lies on top where the two meet.
    FillOutlined(p, body, kBlue);
    QPainterPath head;
    head.addEllipse(QPointF(cx, top + 7.5 * s), 6 * s, 6 * s);
    FillOutlined(p, head, kSkin);
}

// A pencil lying from its tip at an angle (degrees, counter-clockwise from pointing right).
void Pencil(QPainter& p, QPointF tip, qreal length, qreal width, qreal angle)
{
    // The pencil is drawn along the x axis with its tip at the origin. Saving and restoring keeps
    // the move and the turn from affecting what the caller draws next.
    p.save();
    p.translate(tip);
    p.rotate(-angle);
    const qreal w = width / 2;
    // Cone and eraser together take twice the width, so the length must be greater than that to
    // leave a shaft. A pencil 21 long and 7 wide has a cone of 9.1, an eraser of 4.9 and a shaft
    // of 7.
    const qreal point = width * 1.3;
    const qreal eraser = width * 0.7;
    FillOutlined(p, Polygon({{point, -w}, {length - eraser, -w}, {length - eraser, w}, {point, w}}), kGold);
    FillOutlined(p, Polygon({{length - eraser, -w}, {length, -w}, {length, w}, {length - eraser, w}}),
                 QColor(0xee, 0x82, 0x94));
    FillOutlined(p, Polygon({{0, 0}, {point, -w}, {point, w}}), QColor(0xf3, 0xd9, 0xae));
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    // Both factors are 0.4 because the cone widens evenly from its tip: at 0.4 of its length it
    // has 0.4 of its full half-width, so the dark lead ends exactly on the cone's edges.
    p.drawPolygon(QPolygonF({{0, 0}, {point * 0.4, -w * 0.4}, {point * 0.4, w * 0.4}}));
    p.restore();
}

// A floppy disk in the 26-unit square at `origin`, scaled to `size`.
void Disk(QPainter& p, QPointF origin, qreal size)
{
    p.save();
    p.translate(origin);
    // Outlines are scaled along with the shape: in a disk of size 23, a 2-unit outline comes out
    // about 1.8 units wide.
    p.scale(size / 26.0, size / 26.0);
    QPainterPath body = Polygon({{1, 1}, {22, 1}, {25, 4}, {25, 25}, {1, 25}});
    FillOutlined(p, body, kDisk);
    QPainterPath shutter;
    shutter.addRect(QRectF(7, 1, 12, 8));
    FillOutlined(p, shutter, kSilver, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(kDisk);
    p.drawRect(QRectF(14, 3, 3, 4));
    QPainterPath label;
    label.addRect(QRectF(5, 14, 16, 11));
    FillOutlined(p, label, kPaper, 1.6);
    p.restore();
}

void RedCross(QPainter& p, const QRectF& r, qreal width = 5)
{
    // Both bars are parts of one path, so the whole rim is painted before any red. Stroked one
    // after the other, the second bar's rim would cut across the first bar.
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.bottomRight());
    path.moveTo(r.topRight());
    path.lineTo(r.bottomLeft());
    RimmedStroke(p, path, kRed, width);
}

void CheckMark(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& colour, qreal width = 5)
{
    RimmedStroke(p, Polyline({a, b, c}), colour, width);
}

void Magnifier(QPainter& p, QPointF centre, qreal radius, qreal handle)
{
    // This is the offset of the point on the lens's edge 45 degrees down to the right, where the
    // handle starts. The handle is drawn before the lens, which then covers its rounded inner end.
    const qreal d = radius / std::sqrt(2.0);
    QPen grip(kOutline, radius * 0.7);
    grip.setCapStyle(Qt::RoundCap);
    p.setPen(grip);
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + handle, d + handle));
    QPainterPath lens;
    lens.addEllipse(centre, radius, radius);
    FillOutlined(p, lens, QColor(0xd4, 0xe8, 0xfc), 3);
    QPen shine(kPaper, 2);
    shine.setCapStyle(Qt::RoundCap);
    p.setPen(shine);
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock, so the highlight
    // runs from 100 to 160 degrees, at the upper left of the lens.
    p.drawArc(QRectF(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2, radius * 1.2), 100 * 16,
              60 * 16);
}

void Microphone(QPainter& p)
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(10, 1, 12, 20), 6, 6);
    FillOutlined(p, capsule, QColor(0x6b, 0x75, 0x80));
    QPen grille(QColor(0xb8, 0xc0, 0xc8), 1.6);
    p.setPen(grille);
    p.drawLine(QPointF(13, 7), QPointF(19, 7));
    p.drawLine(QPointF(13, 11), QPointF(19, 11));
    p.drawLine(QPointF(13, 15), QPointF(19, 15));
    QPainterPath holder;
    holder.moveTo(6, 13);
    // The arc begins at (6, 15), and arcTo joins it to the current point (6, 13) with a short
    // upright line. It then runs under the capsule through (16, 25), where the stand begins.
    holder.arcTo(QRectF(6, 5, 20, 20), 180, 180);
    holder.moveTo(16, 25);
    holder.lineTo(16, 29);
    holder.moveTo(9.5, 29.5);
    holder.lineTo(22.5, 29.5);
    QPen pen = OutlinePen(3.2);
    p.setPen(pen);
    // drawPath would also fill the open curve, with the capsule's brush still set from before, and
    // paint over the microphone.
    p.setBrush(Qt::NoBrush);
    p.drawPath(holder);
}

// Rows with bullets under a left arrow: going back to the list of patients.
void BackToList(QPainter& p)
{
    QPainterPath sheet;
    sheet.addRect(QRectF(9, 3, 20, 22));
    FillOutlined(p, sheet, kPaper);
    for (int row = 0; row < 3; ++row) {
        const qreal y = 8 + row * 6;
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(12, y - 1.5, 3, 3));
        QPen pen(kTextLine, 2.2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(17, y), QPointF(26, y));
    }
    // Painted last, the arrow covers the sheet's lower edge. This function serves both an icon and
    // tool-bar buttons, so a change here alters all of them.
    FillOutlined(p, BlockArrow({24, 25}, {1, 25}, 13), kGreen);
}

void LeftArrow(QPainter& p)
{
    FillOutlined(p, BlockArrow({29, 16}, {3, 16}, 22), kBlue);
}

// --- The icons, one function each -----------------------------------------------------------------

void NewPatient(QPainter& p)
{
    // Centred at 12 rather than 16, the figure spans 2 to 22 and leaves the lower right to the
    // green plus.
    Person(p, 12, 2);
    GreenPlus(p, {23, 22});
}

void EditPatient(QPainter& p)
{
    Person(p, 12, 2);
    // The pencil rises to the right from its tip at (15, 30) and ends near (29.8, 15.2), within
    // the square.
    Pencil(p, {15, 30}, 21, 7, 45);
}

void Delete(QPainter& p)
{
    QPainterPath body = Polygon({{6, 11}, {26, 11}, {24, 30}, {8, 30}});
    FillOutlined(p, body, kSilver);
    QPen rib(kOutline, 1.8);
    rib.setCapStyle(Qt::RoundCap);
    p.setPen(rib);
    p.drawLine(QPointF(12.5, 15), QPointF(13, 26));
    p.drawLine(QPointF(19.5, 15), QPointF(19, 26));
    QPainterPath lid;
    // Lid and handle touch at y = 6 without overlapping. A path is filled by the odd-even rule
    // unless told otherwise, so an overlap would be left as a hole.
    lid.addRect(QRectF(3, 6, 26, 5));
    lid.addRect(QRectF(12, 2, 8, 4));
    FillOutlined(p, lid, kRed);
}

void EnterCharges(QPainter& p)
{
    Page(p, QRectF(3, 3, 20, 26), 4);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(27);
    QPainterPath dollar;
    dollar.addText(0, 0, font, QStringLiteral("$"));
    // The sign is placed by the box of its actual shape, not by its baseline, so it stays centred
    // on (23, 18) even if another font stands in for the one named.
    const QRectF box = dollar.boundingRect();
    dollar.translate(QPointF(23, 18) - box.center());
    FillOutlined(p, dollar, kGreen, 1.2);
}

void PatientSummary(QPainter& p)
{
    Page(p, QRectF(5, 3, 22, 26), 4);
}

void LaunchOther(QPainter& p)
{
    QPainterPath window;
    window.addRect(QRectF(3, 9, 20, 20));
    FillOutlined(p, window, kPaper);
    QPainterPath title;
    title.addRect(QRectF(3, 9, 20, 5));
    FillOutlined(p, title, kBlue);
    FillOutlined(p, BlockArrow({12, 20}, {30, 2}, 13), kGreen);
}

void Dictation(QPainter& p)
{
    Microphone(p);
}

void AddCptCharge(QPainter& p)
{
    Page(p, QRectF(3, 3, 20, 24), 3);
    GreenPlus(p, {22, 22});
}

void AddEmCharge(QPainter& p)
{
    // A stethoscope: ear tubes joining into one tube that ends in the chest piece.
    QPainterPath tubes;
    // The two ear tubes and the long tube meet at (11, 18). They are kept in one path so that no
    // rim is drawn across the joint.
    tubes.moveTo(5, 3);
    tubes.lineTo(5, 10);
    tubes.cubicTo(5, 16, 11, 18, 11, 18);
    tubes.moveTo(17, 3);
    tubes.lineTo(17, 10);
    tubes.cubicTo(17, 16, 11, 18, 11, 18);
    tubes.moveTo(11, 18);
    tubes.cubicTo(11, 31, 25, 31, 25, 23);
    RimmedStroke(p, tubes, QColor(0x4a, 0x55, 0x62), 2.0);
    // The tube ends at (25, 23), inside this disc, which spans 14 to 24 in height and hides the
    // tube's end.
    QPainterPath chest;
    chest.addEllipse(QPointF(25, 19), 5, 5);
    FillOutlined(p, chest, kSilver);
    QPainterPath tips;
    tips.addEllipse(QPointF(5, 3), 2, 2);
    tips.addEllipse(QPointF(17, 3), 2, 2);
    FillOutlined(p, tips, kOutline, 1);
    GreenPlus(p, {25, 7}, 6.5, 2.6);
}

void BackToPatientList(QPainter& p)
{
    BackToList(p);
}

void RepeatLast(QPainter& p)
{
    const QPointF centre(15, 18);
    const qreal radius = 9.5;
    const qreal startAngle = 0;
    // Negative sweeps run clockwise: from three o'clock round the bottom and the left to 95
    // degrees, just short of the top, which leaves the gap for the arrow head.
    const qreal sweep = -265;
    QPainterPath arc;
    // Without this move the path would begin at (0, 0), and arcTo would draw a line from there to
    // the arc.
    arc.arcMoveTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle);
    arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
    RimmedStroke(p, arc, kBlue, 4.5);
    // The head sits at the end of the arc and points along it (clockwise).
    const qreal end = (startAngle + sweep) * M_PI / 180.0;
    const QPointF at(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // This is the unit tangent in the clockwise direction. At the arc's end it is about (1.00,
    // -0.09), so the head points right and very slightly up; `across` is the same vector turned by
    // a quarter.
    const QPointF along(std::sin(end), std::cos(end));
    const QPointF across(-along.y(), along.x());
    // The tip is 8 units ahead of the arc's end, and the 14-unit base lies 1 unit behind it, so
    // the base overlaps the stroke.
    FillOutlined(p, Polygon({at + along * 8, at + across * 7 - along * 1, at - across * 7 - along * 1}), kBlue, 1.8);
}

void Search(QPainter& p)
{
    Magnifier(p, {13, 13}, 9, 9);
}

void FindNext(QPainter& p)
{
    // Lens and handle are smaller than in Search, to leave the bottom of the square to the arrow.
    Magnifier(p, {11, 11}, 8, 4);
    FillOutlined(p, BlockArrow({14, 25}, {31, 25}, 12), kGreen);
}

void Accept(QPainter& p)
{
    CheckMark(p, {5, 17}, {13, 25}, {27, 8}, kGreen);
}

void Modifiers(QPainter& p)
{
    FillOutlined(p, Polygon({{1, 16}, {10, 5}, {31, 5}, {31, 27}, {10, 27}}), kGold);
    QPainterPath hole;
    hole.addEllipse(QPointF(8.5, 16), 2, 2);
    FillOutlined(p, hole, kPaper, 1.4);
    QPen pen(kOutline, 3.5);
    // Mitred joins keep the corners of the letter M sharp, where the round joins used elsewhere
    // would blunt them.
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(Polyline({{14.5, 23}, {14.5, 9.5}, {20.75, 17}, {27, 9.5}, {27, 23}}));
}

void SaveFavourites(QPainter& p)
{
    // At size 23 the disk leaves a margin at the right and the bottom, into which the star,
    // painted over its corner, reaches.
    Disk(p, {0, 0}, 23);
    GoldStar(p, {21.5, 21}, 10.5);
}

void SaveWithoutDiagnosis(QPainter& p)
{
    Disk(p, {0, 0}, 23);
    QPainterPath sign;
    sign.addEllipse(QPointF(22.5, 22.5), 8.5, 8.5);
    FillOutlined(p, sign, kRed);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(QRectF(17, 20.5, 11, 4));
}

void IcdFavourites(QPainter& p)
{
    Page(p, QRectF(3, 3, 20, 24), 3);
    GoldStar(p, {21.5, 21}, 10.5);
}

void Back(QPainter& p)
{
    LeftArrow(p);
}

void AcceptOk(QPainter& p)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(16, 16), 13.5, 13.5);
    FillOutlined(p, disc, kGreen);
    QPen pen(kPaper, 4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(Polyline({{9, 16.5}, {14, 21.5}, {23, 11}}));
}

void Cancel(QPainter& p)
{
    // The rimmed stroke is 8 wide with round ends, so it reaches 4 units beyond this rectangle,
    // from 3 to 29, and is not clipped.
    RedCross(p, QRectF(7, 7, 18, 18));
}

// Edit List's Add: a list of entries with a green plus for the new one, unlike the OK check.
void AddEntry(QPainter& p)
{
    QPainterPath sheet;
    sheet.addRect(QRectF(2, 3, 22, 22));
    FillOutlined(p, sheet, kPaper);
    QPen line(kTextLine, 2);
    line.setCapStyle(Qt::FlatCap);
    for (int i = 0; i < 3; ++i) {
        const qreal y = 8 + i * 6;
        QPainterPath bullet;
        bullet.addRect(QRectF(5, y - 1.5, 3, 3));
        FillOutlined(p, bullet, kBlue, 1.0);
        p.setPen(line);
        // The third line stops at 14 because the plus, centred on 23 with a reach of 8.5, begins
        // at 14.5.
        p.drawLine(QPointF(10, y), QPointF(i == 2 ? 14 : 21, y));
    }
    GreenPlus(p, {23, 23});
}

void Edit(QPainter& p)
{
    Pencil(p, {4, 28}, 33, 9, 45);
}

// Tool-bar buttons.
void SaveAndBackToList(QPainter& p)
{
    // This button and the next share the disk; the direction and colour of the arrow tell them
    // apart.
    Disk(p, {0, 0}, 21);
    FillOutlined(p, BlockArrow({31, 24}, {10, 24}, 14), kBlue);
}

void SaveAndToCharges(QPainter& p)
{
    Disk(p, {0, 0}, 21);
    FillOutlined(p, BlockArrow({10, 24}, {31, 24}, 14), kGreen);
}

using Painter = void (*)(QPainter&);

// The id becomes part of the file name, so it must be unique within the table: a second entry with
// the same id would overwrite the first one's pictures.
struct Icon
{
    int id;
    Painter paint;
};

const Icon kIcons[] = {
    {167, NewPatient},
    {230, EditPatient},
    {326, Delete},
    {327, EnterCharges},
    {328, PatientSummary},
    {350, LaunchOther},
    {357, Dictation},
    {329, AddCptCharge},
    {330, AddEmCharge},
    {321, BackToPatientList},
    {391, RepeatLast},
    {332, Search},
    {352, FindNext},
    {319, Accept},
    {334, Modifiers},
    {335, SaveFavourites},
    {336, SaveWithoutDiagnosis},
    {337, IcdFavourites},
    {338, Back},
    {346, AcceptOk},
    {347, Cancel},
    {348, Edit},
    {344, AddEntry},
};

struct Toolbar
{
    int id;
    // A button's position in this list becomes part of its file name, so reordering the list
    // changes which picture each file holds. The list only refers to its elements; here they live
    // as long as the constant table does.
    std::initializer_list<Painter> buttons;
};

const Toolbar kToolbars[] = {
    {293, {SaveAndBackToList, SaveAndToCharges, Dictation, Cancel}},
    {342, {BackToList}},
    {343, {BackToList}},
    {387, {LeftArrow}},
};

// --- The status bitmaps, drawn in pixels ---------------------------------------------------------------

enum class Picture
{
    Plug,
    Up,
    Down,
    Check,
    Cross
};

// The id names the file. The word is read as Latin-1 and also takes part in choosing the font size
// for all the bitmaps.
struct Bitmap
{
    int id;
    Picture picture;
    QColor colour;
    const char* word;
};

const Bitmap kBitmaps[] = {
    {368, Picture::Plug, kIdle, "Connect"},   {361, Picture::Plug, kAmber, "Connect"},
    {362, Picture::Plug, kGreen, "Connect"},  {366, Picture::Up, kIdle, "Upload"},
    {367, Picture::Up, kAmber, "Upload"},     {360, Picture::Up, kGreen, "Upload"},
    {363, Picture::Down, kIdle, "Download"},  {364, Picture::Down, kAmber, "Download"},
    {365, Picture::Down, kGreen, "Download"}, {381, Picture::Check, kGreen, "Done"},
    {369, Picture::Cross, kRed, "Failed"},
};

const QSize kBitmapSize(75, 16);
const qreal kTextLeft = 18;

// The picture takes the 16 x 16 square at the left.
void PaintStatusPicture(QPainter& p, Picture picture, const QColor& colour)
{
    // These coordinates are whole-picture pixels with no scaling applied, which is why the
    // outlines are 1 wide here instead of the 2 used in the design square.
    switch (picture) {
    case Picture::Plug: {
        QPen line(kOutline, 2);
        line.setCapStyle(Qt::FlatCap);
        p.setPen(line);
        p.drawLine(QPointF(0, 8), QPointF(4, 8));
        // The prongs start at 11, inside the body's right edge at 11.5, and the body is painted
        // afterwards, so they seem to come out of it.
        p.drawLine(QPointF(11, 5), QPointF(15.5, 5));
        p.drawLine(QPointF(11, 11), QPointF(15.5, 11));
        QPainterPath body;
        body.addRoundedRect(QRectF(3.5, 2.5, 8, 11), 1.5, 1.5);
        FillOutlined(p, body, colour, 1.0);
        break;
    }
    case Picture::Up:
        FillOutlined(p, BlockArrow({8, 15}, {8, 1}, 13), colour, 1.0);
        break;
    case Picture::Down:
        FillOutlined(p, BlockArrow({8, 1}, {8, 15}, 13), colour, 1.0);
        break;
    case Picture::Check:
        RimmedStroke(p, Polyline({{2.5, 8.5}, {6, 12}, {13.5, 3.5}}), colour, 2.2);
        break;
    case Picture::Cross: {
        QPainterPath path;
        path.moveTo(3.5, 3.5);
        path.lineTo(12.5, 12.5);
        path.moveTo(12.5, 3.5);
        path.lineTo(3.5, 12.5);
        RimmedStroke(p, path, colour, 2.2);
        break;
    }
    }
}

// The largest bold font in which every word fits beside the picture.
QFont BitmapFont()
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    // 75 less 18 for the picture and 1 to spare leaves 56 pixels for the longest word.
    const qreal room = kBitmapSize.width() - kTextLeft - 1;
    // Sizes are tried from 12 down to 7. If none fits, the font keeps the last size tried, 7, and
    // is returned all the same.
    for (int pixels = 12; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font);
        // The line height may exceed the bitmap's by one pixel, so up to 17 is accepted for a
        // height of 16.
        bool fits = metrics.height() <= kBitmapSize.height() + 1;
        // One word that is too wide rejects the size for all of them, so that every bitmap shows
        // its text equally large.
        for (const Bitmap& bitmap : kBitmaps) {
            fits = fits && metrics.horizontalAdvance(QString::fromLatin1(bitmap.word)) <= room;
        }
        if (fits) {
            break;
        }
    }
    return font;
}

QImage NewImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted on
    // it.
    image.fill(Qt::transparent);
    return image;
}

QImage PaintIcon(Painter paint, int pixels)
{
    QImage image = NewImage(QSize(pixels, pixels));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painters work in the 32-unit square whatever the size asked for: at 16 pixels the factor is
    // 0.5 and a 2-unit outline is 1 pixel wide, at 24 it is 1.5.
    p.scale(pixels / 32.0, pixels / 32.0);
    paint(p);
    return image;
}

QImage PaintBitmap(const Bitmap& bitmap, const QFont& font)
{
    QImage image = NewImage(kBitmapSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintStatusPicture(p, bitmap.picture, bitmap.colour);
    // Font and pen are set after the picture is painted, because painting it leaves its own pen on
    // the painter.
    p.setFont(font);
    p.setPen(kOutline);
    p.drawText(QRectF(kTextLeft, 0, kBitmapSize.width() - kTextLeft, kBitmapSize.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(bitmap.word));
    return image;
}

class Writer
{
public:
    explicit Writer(const QString& root) : m_root(root) {}

    // `relative` serves as the path below the root and as the alias in the printed line. Missing
    // folders are created, and the line is printed only once the file has been written.
    bool Save(const QImage& image, const QString& relative)
    {
        const QString path = m_root + u'/' + relative;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
            QTextStream(stderr) << "cannot write " << path << '\n';
            return false;
        }
        // The ../../res/ prefix is fixed and does not follow the folder given on the command line.
        m_out << "        <file alias=\"" << relative << "\">../../res/" << relative << "</file>\n";
        return true;
    }

private:
    QString m_root;
    // This stream is buffered and writes out what is left when the Writer is destroyed, whereas
    // each error message goes out at once through its own short-lived stream.
    QTextStream m_out{stdout};
};

} // namespace

int main(int argc, char** argv)
{
    // Fonts need the application object, so it comes first. It also removes the options Qt knows,
    // such as -platform, from argc, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: pellix_make_icons <res folder>\n";
        return 2;
    }
    Writer writer(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (const Icon& icon : kIcons) {
        for (int pixels : {16, 24, 32}) {
            // Save stands to the left of &&, so it runs even after an earlier failure: every file
            // is tried, and one failure is enough to make the final status 1.
            ok = writer.Save(PaintIcon(icon.paint, pixels),
                             QStringLiteral("icons/%1_%2.png").arg(icon.id).arg(pixels)) &&
                 ok;
        }
    }
    const QFont font = BitmapFont();
    for (const Bitmap& bitmap : kBitmaps) {
        ok = writer.Save(PaintBitmap(bitmap, font), QStringLiteral("bitmaps/%1.png").arg(bitmap.id)) && ok;
    }
    for (const Toolbar& toolbar : kToolbars) {
        // The index starts again for each tool bar. The first button of 293 gives
        // toolbars/293_0_16.png and toolbars/293_0_24.png, the next one 293_1_16.png and so on.
        int index = 0;
        for (Painter paint : toolbar.buttons) {
            for (int pixels : {16, 24}) {
                ok = writer.Save(PaintIcon(paint, pixels),
                                 QStringLiteral("toolbars/%1_%2_%3.png").arg(toolbar.id).arg(index).arg(pixels)) &&
                     ok;
            }
            ++index;
        }
    }
    return ok ? 0 : 1;
}

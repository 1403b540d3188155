/*
 * Checks the pictures loaded by number: icons, status bitmaps and toolbar strips. The tables at
 * the top list the expected ids and supply both the test rows and the labels of the contact sheet,
 * so a new picture is covered by adding it there. The helpers reduce a picture to facts that can
 * be compared, such as its sizes, transparency and pixels. InitResources() has to run before
 * anything is loaded, which initTestCase() sees to. The last test draws everything on one sheet
 * for the eye.
 */
#include "ui/kit/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>

namespace {

// The name only labels test rows and the contact sheet; no check compares it with what the picture
// shows.
struct Named
{
    int id;
    const char* name;
};

// What the screens ask for, with what each picture shows.
const Named kIcons[] = {
    {167, "new patient"},   {230, "edit patient"},   {326, "delete"},      {327, "enter charges"},
    {328, "summary"},       {350, "launch other"},   {357, "dictation"},   {329, "add CPT"},
    {330, "add E/M"},       {321, "back to list"},   {391, "repeat last"}, {332, "search"},
    {352, "find next"},     {319, "accept"},         {334, "modifiers"},   {335, "save favourites"},
    {336, "save w/o diag"}, {337, "ICD favourites"}, {338, "back"},        {346, "OK"},
    {347, "cancel"},        {348, "edit"},
};

const Named kBitmaps[] = {
    {368, "connect idle"}, {361, "connecting"}, {362, "connected"},     {366, "upload idle"},
    {367, "uploading"},    {360, "uploaded"},   {363, "download idle"}, {364, "downloading"},
    {365, "downloaded"},   {381, "success"},    {369, "failure"},
};

struct Strip
{
    int id;
    // How many icons the strip has to split into.
    int buttons;
    const char* name;
};

const Strip kStrips[] = {
    {293, 4, "edit patient"},
    {342, 1, "back to list"},
    {343, 1, "back to list"},
    {387, 1, "go back"},
};

// Gives the widths in rising order, so that the order in which the icon reports its sizes does not
// matter. An image of 16 by 24 adds -24 next to 16, and no expected list has a negative number.
QList<int> SortedSides(const QIcon& icon)
{
    QList<int> sides;
    for (const QSize& size : icon.availableSizes()) {
        sides.append(size.width());
        if (size.height() != size.width()) {
            sides.append(-size.height()); // shows up as a mismatch
        }
    }
    std::sort(sides.begin(), sides.end());
    return sides;
}

// Drawn pixels and background both present: a picture on a transparent ground.
bool HasPictureOnTransparency(const QImage& image)
{
    bool drawn = false;
    bool clear = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            // Nearly opaque pixels count as drawn and fully transparent ones as background; soft
            // edges in between count as neither. A picture that fills its whole area fails, and so
            // does an empty image, since the loops never run.
            drawn = drawn || alpha > 200;
            clear = clear || alpha == 0;
        }
    }
    return drawn && clear;
}

// Even a faint pixel counts as drawn here, which is stricter than the test above. The column has
// to lie inside the image.
bool ColumnIsClear(const QImage& image, int x)
{
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) != 0) {
            return false;
        }
    }
    return true;
}

QImage Image16(const QIcon& icon)
{
    // Converting to one fixed format makes the comparison of two images depend on their pixels,
    // not on how each was stored.
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { pellix::ui::InitResources(); }

    void icons_data()
    {
        QTest::addColumn<int>("id");
        for (const Named& icon : kIcons) {
            // The id and name make a row title such as "167 new patient", so a failure says which
            // picture is meant.
            QTest::addRow("%d %s", icon.id, icon.name) << icon.id;
        }
    }

    void icons()
    {
        QFETCH(int, id);
        const QIcon icon = pellix::ui::LoadIconResource(id);
        QVERIFY(!icon.isNull());
        QCOMPARE(SortedSides(icon), (QList<int>{16, 24, 32}));
        for (int side : {16, 24, 32}) {
            const QPixmap pixmap = icon.pixmap(QSize(side, side));
            // An icon may return a smaller pixmap than asked for but does not enlarge one, so the
            // exact size matters here.
            QCOMPARE(pixmap.size(), QSize(side, side));
            QVERIFY2(HasPictureOnTransparency(pixmap.toImage()), qPrintable(QString::number(side)));
        }
    }

    // Two buttons with the same face would be a slip in the artwork, not a design.
    void iconsDiffer()
    {
        // Each icon is compared with all those before it, 231 pairs for the 22 in the table.
        // Images are appended in table order, so index i in seen also finds the name and id in
        // kIcons.
        QList<QImage> seen;
        for (const Named& icon : kIcons) {
            const QImage image = Image16(pellix::ui::LoadIconResource(icon.id));
            for (int i = 0; i < seen.size(); ++i) {
                QVERIFY2(seen.at(i) != image,
                         qPrintable(QStringLiteral("%1 looks like %2").arg(icon.id).arg(kIcons[i].id)));
            }
            seen.append(image);
        }
    }

    void bitmaps_data()
    {
        QTest::addColumn<int>("id");
        for (const Named& bitmap : kBitmaps) {
            QTest::addRow("%d %s", bitmap.id, bitmap.name) << bitmap.id;
        }
    }

    void bitmaps()
    {
        QFETCH(int, id);
        const QPixmap pixmap = pellix::ui::LoadBitmapResource(id);
        // A picture that was not found has size 0 by 0 and fails here, before its pixels are
        // looked at.
        QCOMPARE(pixmap.size(), QSize(75, 16));
        const QImage image = pixmap.toImage();
        QVERIFY(HasPictureOnTransparency(image));
        // A word running into the right edge would be cut off.
        QVERIFY(ColumnIsClear(image, image.width() - 1));
    }

    void toolbars_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("buttons");
        for (const Strip& strip : kStrips) {
            QTest::addRow("%d %s", strip.id, strip.name) << strip.id << strip.buttons;
        }
    }

    void toolbars()
    {
        QFETCH(int, id);
        QFETCH(int, buttons);
        const QList<QIcon> icons = pellix::ui::LoadToolbarResource(id);
        QCOMPARE(icons.size(), buttons);
        QList<QImage> seen;
        for (const QIcon& icon : icons) {
            // Strip icons come in two sizes, without the 32-pixel one that the single icons have.
            QCOMPARE(SortedSides(icon), (QList<int>{16, 24}));
            const QImage image = Image16(icon);
            QVERIFY(HasPictureOnTransparency(image));
            // Buttons are compared within one strip only; two strips may share a picture.
            QVERIFY(!seen.contains(image));
            seen.append(image);
        }
    }

    void unknownIds_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("string-table id") << 65018;
        QTest::newRow("large") << 999999;
    }

    void unknownIds()
    {
        QFETCH(int, id);
        // An unknown id gives an empty result from each of the three loaders, and the same ids are
        // tried on all of them.
        QVERIFY(pellix::ui::LoadIconResource(id).isNull());
        QVERIFY(pellix::ui::LoadBitmapResource(id).isNull());
        QVERIFY(pellix::ui::LoadToolbarResource(id).isEmpty());
    }

    // The program icon and the login picture are single pictures found under their ids too.
    void singlePictures()
    {
        QVERIFY(!pellix::ui::LoadIconResource(128).isNull());
        QVERIFY(!pellix::ui::LoadBitmapResource(358).isNull());
        // A status bitmap id is not an icon, and a strip id is neither.
        QVERIFY(pellix::ui::LoadIconResource(360).isNull());
        // Ids are looked up by kind: 360 is in the bitmap table and 293 in the strip table, and
        // neither may turn up through another kind's loader.
        QVERIFY(pellix::ui::LoadBitmapResource(293).isNull());
    }

    // Every picture at its real sizes on a button-grey ground, for a person to look at; the second
    // file is the same sheet magnified three times.
    void contactSheet()
    {
        const int cellWidth = 250;
        const int iconRow = 38;
        const int columns = 3;
        // Division rounded up, so a part-filled last row still gets its space: (22 + 2) / 3 = 8
        // rows of icons, and 4 rows for the 11 bitmaps.
        const int iconRows = (int(std::size(kIcons)) + columns - 1) / columns;
        const int bitmapTop = 8 + iconRows * iconRow + 8;
        const int bitmapRow = 24;
        const int bitmapRows = (int(std::size(kBitmaps)) + columns - 1) / columns;
        const int stripTop = bitmapTop + bitmapRows * bitmapRow + 8;
        const int stripRow = 34;
        // The blocks are stacked with 8 pixels between them. With the present tables the bitmaps
        // start at 320 and the strips at 424, and the sheet is 758 by 568 pixels.
        QImage sheet(columns * cellWidth + 8, stripTop + int(std::size(kStrips)) * stripRow + 8, QImage::Format_ARGB32);
        sheet.fill(QColor(0xe4, 0xe4, 0xe4));
        QPainter p(&sheet);
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(Qt::black);

        for (int i = 0; i < int(std::size(kIcons)); ++i) {
            // Cells fill from left to right, then down: icon 4 is in column 1 of row 1, at 258,
            // 46.
            const QPoint at(8 + (i % columns) * cellWidth, 8 + (i / columns) * iconRow);
            const QIcon icon = pellix::ui::LoadIconResource(kIcons[i].id);
            // The offsets 8, 4 and 0 put the 16, 24 and 32 pixel images on one middle line, 16
            // pixels below the top of the cell.
            p.drawPixmap(at + QPoint(0, 8), icon.pixmap(16));
            p.drawPixmap(at + QPoint(22, 4), icon.pixmap(24));
            p.drawPixmap(at + QPoint(52, 0), icon.pixmap(32));
            p.drawText(QRect(at + QPoint(92, 0), QSize(cellWidth - 92, 32)), Qt::AlignVCenter,
                       QStringLiteral("%1 %2").arg(kIcons[i].id).arg(QString::fromLatin1(kIcons[i].name)));
        }
        for (int i = 0; i < int(std::size(kBitmaps)); ++i) {
            const QPoint at(8 + (i % columns) * cellWidth, bitmapTop + (i / columns) * bitmapRow);
            p.drawPixmap(at, pellix::ui::LoadBitmapResource(kBitmaps[i].id));
            // The bitmaps are 75 pixels wide, so text starting at 84 stays clear of them.
            p.drawText(QRect(at + QPoint(84, 0), QSize(cellWidth - 84, 16)), Qt::AlignVCenter,
                       QStringLiteral("%1 %2").arg(kBitmaps[i].id).arg(QString::fromLatin1(kBitmaps[i].name)));
        }
        for (int i = 0; i < int(std::size(kStrips)); ++i) {
            const QPoint at(8, stripTop + i * stripRow);
            const QList<QIcon> buttons = pellix::ui::LoadToolbarResource(kStrips[i].id);
            // As on the command bar: 16-pixel images on 24-pixel buttons; then the 24-pixel images.
            for (int b = 0; b < buttons.size(); ++b) {
                p.drawPixmap(at + QPoint(b * 24 + 4, 8), buttons.at(b).pixmap(16));
                // Four small buttons end at 96, and four large images starting at 110 end at 218,
                // before the text at 230. A strip with more buttons would run into its neighbours.
                p.drawPixmap(at + QPoint(110 + b * 28, 4), buttons.at(b).pixmap(24));
            }
            p.drawText(QRect(at + QPoint(230, 0), QSize(400, 32)), Qt::AlignVCenter,
                       QStringLiteral("%1 %2").arg(kStrips[i].id).arg(QString::fromLatin1(kStrips[i].name)));
        }
        // Painting has to be finished before the image is saved and scaled.
        p.end();

        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        // This also succeeds when the folder is already there, so the test can be run again.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(sheet.save(folder + QStringLiteral("/resources.png")));
        // Fast scaling repeats pixels instead of blending them, so each one becomes a sharp block
        // of 3 by 3.
        QVERIFY(sheet.scaled(sheet.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(folder + QStringLiteral("/resources_zoom.png")));
    }
};

QTEST_MAIN(TestResources)
#include "tst_resources.moc"

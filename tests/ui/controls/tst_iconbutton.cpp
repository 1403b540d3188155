/*
 * Tests CIconButton under Qt Test: loading face icons, choosing which of three icons shows, clicks
 * from mouse and keyboard, hover and edge drawing, check-box toggling and link length. A slot with
 * a _data partner runs once per row of that table, and the other slots build the buttons they
 * need, so tests share no button. Drawing is checked in two steps: grab() makes the button paint
 * itself, then the button is asked how it was last drawn. The last slot builds a row of buttons
 * and hands it over to be saved as a picture.
 */
#include "ui/UiTestSupport.h"
#include "ui/controls/IconButton.h"
#include "ui/kit/Resources.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

class TestIconButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots, so it comes ahead of the first icon load.
    void initTestCase() { pellix::ui::InitResources(); }

    // Every face icon the screens use loads at the buttons' 25 x 25.
    void faceIcons_data()
    {
        QTest::addColumn<int>("id");
        for (int id : {167, 230, 326, 327, 328, 350, 357, 329, 330, 321, 391,
                       332, 352, 319, 334, 335, 336, 337, 338, 346, 347, 348}) {
            // The id is also the row name, so a failure report names the icon that did not load.
            QTest::newRow(qPrintable(QString::number(id))) << id;
        }
    }

    void faceIcons()
    {
        QFETCH(int, id);
        CIconButton button;
        QVERIFY(button.SetIconsFromResources(id, 25, 25));
        const QPixmap& icon = button.CurrentIcon();
        // Dividing by the device pixel ratio gives the logical size: a 50 x 50 pixmap at ratio 2
        // passes as 25 x 25.
        QCOMPARE((QSizeF(icon.size()) / icon.devicePixelRatio()).toSize(), QSize(25, 25));
    }

    void unknownIcon()
    {
        CIconButton button;
        // An id that cannot be loaded is reported by the return value and leaves the button
        // without an icon.
        QVERIFY(!button.SetIconsFromResources(9999, 25, 25));
        QVERIFY(!button.HasIcon());
    }

    // Which of the three icons shows: disabled with no third icon shows the first.
    void iconChoice_data()
    {
        // "second" and "third" say whether that icon is supplied; "shown" is the index, 0 to 2, of
        // the icon expected.
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("third");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("shown");
        QTest::newRow("one icon, disabled") << false << false << false << false << 0;
        QTest::newRow("one icon, enabled") << false << false << true << false << 0;
        QTest::newRow("disabled icon when disabled") << true << true << false << false << 2;
        QTest::newRow("normal icon at rest") << true << false << true << false << 1;
        QTest::newRow("first icon while pressed") << true << false << true << true << 0;
    }

    void iconChoice()
    {
        QFETCH(bool, second);
        QFETCH(bool, third);
        QFETCH(bool, enabled);
        QFETCH(bool, down);
        QFETCH(int, shown);
        QPixmap icons[3];
        for (int i = 0; i < 3; ++i) {
            // The widths 10, 11 and 12 tell the icons apart, so a row with shown = 2 expects a
            // width of 12.
            icons[i] = QPixmap(10 + i, 10 + i);
            icons[i].fill(Qt::red);
        }
        CIconButton button;
        // A null pixmap stands for an icon that is not supplied.
        button.SetIcons(icons[0], second ? icons[1] : QPixmap(), third ? icons[2] : QPixmap());
        button.setEnabled(enabled);
        // setDown gives the pressed state without a mouse event and without a click.
        button.setDown(down);
        QCOMPARE(button.CurrentIcon().width(), 10 + shown);
    }

    // A double tap gives two presses; Space activates the focused button like a push button.
    void pressesAndKeyboard()
    {
        QWidget parent;
        auto* button = new CIconButton(&parent);
        button->SetIconsFromResources(319, 25, 25);
        button->SetFlatStyle(false);
        button->resize(button->sizeHint());
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        const QPointF at(button->width() / 2, button->height() / 2);
        // Qt reports the second press of a double tap as MouseButtonDblClick, so the button has to
        // treat that event as a press to reach two clicks.
        const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (QEvent::Type type : sequence) {
            // The fifth argument holds the buttons still down after the event: left after a press,
            // none after a release.
            QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(button, &event);
        }
        QCOMPARE(clicks.size(), 2);
        button->setFocus();
        // keyClick sends both the press and the release of Space, which adds the third click.
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.size(), 3);
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    }

    // A flat button shows no edge until the pointer is over it, and loses it when the pointer leaves.
    void flatHover()
    {
        CIconButton button;
        button.SetIconsFromResources(319, 25, 25);
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The window may have opened under the pointer.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.IsHovering());
        // The drawn-edge answer belongs to the last paint, so each check needs a new grab after
        // the hover state has changed.
        button.grab();
        QVERIFY(!button.WasDrawnWithEdge());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&button, &enter);
        QVERIFY(button.IsHovering());
        button.grab();
        QVERIFY(button.WasDrawnWithEdge());
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.IsHovering());
        button.grab();
        QVERIFY(!button.WasDrawnWithEdge());

        // A button that is not flat always has its edge and never hovers.
        button.SetFlatStyle(false);
        QApplication::sendEvent(&button, &enter);
        QVERIFY(!button.IsHovering());
        button.grab();
        QVERIFY(button.WasDrawnWithEdge());
    }

    // Check-box mode toggles and draws pressed while checked; a plain button only reports its click.
    void checkBoxMode()
    {
        CIconButton button;
        button.SetCheckBoxMode(true);
        button.click();
        QVERIFY(button.GetCheck());
        button.grab();
        QVERIFY(button.WasDrawnPressed());
        button.click();
        QVERIFY(!button.GetCheck());

        CIconButton plain;
        QSignalSpy clicks(&plain, &QAbstractButton::clicked);
        plain.click();
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!plain.GetCheck());
    }

    void linkLimit()
    {
        CIconButton button;
        // A link that is too long is cut, not refused: 300 characters go in and 260 stay.
        button.SetLinkUrl(QString(300, u'a'));
        QCOMPARE(button.GetLinkUrl().size(), 260);
    }

    void screenshot()
    {
        QWidget row;
        row.setWindowTitle(QStringLiteral("Buttons"));
        auto* layout = new QHBoxLayout(&row);
        for (int id : {167, 230, 326, 327, 357, 350}) {
            auto* button = new CIconButton(&row);
            button->SetIconsFromResources(id, 25, 25);
            button->SetFlatStyle(false);
            layout->addWidget(button);
        }
        // A disabled button and a focused one are added so that the picture shows those states
        // too.
        auto* disabled = new CIconButton(QStringLiteral("Off"), &row);
        disabled->SetIconsFromResources(347, 25, 25);
        disabled->SetFlatStyle(false);
        disabled->setEnabled(false);
        layout->addWidget(disabled);
        auto* captioned = new CIconButton(QStringLiteral("Accept"), &row);
        captioned->SetIconsFromResources(319, 25, 25);
        captioned->SetFlatStyle(false);
        layout->addWidget(captioned);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        captioned->setFocus();
        SaveScreenshot(&row, QStringLiteral("iconbuttons"));
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates; the .moc include is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestIconButton)
#include "tst_iconbutton.moc"

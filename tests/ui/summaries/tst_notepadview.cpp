/*
 * Tests the notepad text view, its Go To dialog and the scrolling dialog as bare widgets, without
 * a frame or a stored patient. Every test builds its own widget, so the message sink is the only
 * state that outlives one. It is installed before each data row and emptied after it, which lets a
 * test compare the whole list of messages with what it expects.
 */
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/summaries/GoToDialog.h"
#include "ui/summaries/NotepadView.h"
#include "ui/summaries/ScrollingDialog.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

QString Lines(int count)
{
    // No newline follows the last line, so Lines(200) makes exactly 200 text blocks, 0 to 199, and
    // 201 is the first line beyond the end.
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    return lines.join(u'\n');
}

} // namespace

class TestNotepadView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scoped = std::make_unique<CScopedMessageSink>(&m_sink); }
    void cleanup()
    {
        m_scoped.reset();
        m_sink.Clear();
    }

    // Go To: a line of the text becomes the first one shown with the caret at its start; below 1
    // and beyond the end are refused with their messages and move nothing.
    void goToLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("message");
        QTest::newRow("first") << 1 << true << QString();
        QTest::newRow("middle") << 40 << true << QString();
        QTest::newRow("last") << 200 << true << QString();
        QTest::newRow("zero") << 0 << false << QStringLiteral("Line number must be greater than 0");
        QTest::newRow("negative") << -3 << false << QStringLiteral("Line number must be greater than 0");
        QTest::newRow("beyond the end") << 201 << false << QStringLiteral("Line number is beyond end of document");
    }
    void goToLine()
    {
        QFETCH(int, line);
        QFETCH(bool, moved);
        QFETCH(QString, message);
        CNotepadView view;
        view.resize(240, 200);
        view.show();
        view.setPlainText(Lines(200));
        // The caret starts away from the top, so a refused jump that still reset it to the start
        // would show up as a changed position.
        view.moveCursor(QTextCursor::End);
        const int before = view.textCursor().position();
        QCOMPARE(view.GoToLine(line), moved);
        if (moved) {
            QCOMPARE(view.textCursor().blockNumber(), line - 1);
            QCOMPARE(view.textCursor().positionInBlock(), 0);
            if (line + view.VisibleLines() <= view.LineCount()) {
                QCOMPARE(view.verticalScrollBar()->value(), line - 1);
            }
            QVERIFY(m_sink.Messages().isEmpty());
        } else {
            QCOMPARE(view.textCursor().position(), before);
            QCOMPARE(m_sink.Messages(), (QList<Message>{{message, QStringLiteral("Pellix"), MB_OK}}));
        }
    }

    // The command through the dialog: the typed number is taken on Go To; an empty text disables it.
    void goToCommand()
    {
        CNotepadView view;
        view.resize(240, 200);
        view.show();
        QVERIFY(!view.IsCommandEnabled(CNotepadView::ID_GOTO_LINE));
        view.setPlainText(Lines(60));
        QVERIFY(view.IsCommandEnabled(CNotepadView::ID_GOTO_LINE));
        // The caret is checked right after ExecuteCommand, so the number must be typed while that
        // call is still running the dialog. The timer is therefore queued first and fires in the
        // dialog's own event loop.
        QTimer::singleShot(0, &view, [&view] {
            CGoToDialog* dialog = view.GetGoToDialog();
            dialog->GetLineEdit()->setText(QStringLiteral("12"));
            SaveScreenshot(dialog, QStringLiteral("dlg1028-goto"));
            dialog->accept();
        });
        QVERIFY(view.ExecuteCommand(CNotepadView::ID_GOTO_LINE));
        QCOMPARE(view.textCursor().blockNumber(), 11);
        SaveScreenshot(&view, QStringLiteral("notepad"));
    }

    // The scroll bar is there only while the text does not fit; without it the text shows from the
    // top.
    void scrollBar()
    {
        CNotepadView view;
        view.resize(240, 200);
        view.show();
        view.setPlainText(Lines(3));
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        view.setPlainText(Lines(100));
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Deleting by key checks that the policy follows edits too, not only setPlainText.
        view.selectAll();
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view.verticalScrollBar()->value(), 0);
    }

    // The scrolling dialog: a line is a hundredth and a page a tenth of what does not fit, never
    // past either end; a new size returns to the top.
    void scrolling_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("position");
        // The content is 1300 high in a 300 high dialog, so 1000 does not fit: a line moves 10 and
        // a page 100.
        QTest::newRow("line down") << QList<int>{CScrollingDialog::SB_LINEDOWN} << 10;
        QTest::newRow("page down twice") << QList<int>{CScrollingDialog::SB_PAGEDOWN, CScrollingDialog::SB_PAGEDOWN}
                                         << 200;
        QTest::newRow("line up at the top") << QList<int>{CScrollingDialog::SB_LINEUP} << 0;
        QTest::newRow("page up from a line")
            << QList<int>{CScrollingDialog::SB_LINEDOWN, CScrollingDialog::SB_PAGEUP} << 0;
        // Twelve pages would reach 1200, and the position must stop at the range, 1000.
        QList<int> pages(12, CScrollingDialog::SB_PAGEDOWN);
        QTest::newRow("pages past the end") << pages << 1000;
    }
    void scrolling()
    {
        QFETCH(QList<int>, codes);
        QFETCH(int, position);
        CScrollingDialog dialog;
        dialog.resize(200, 300);
        dialog.SetContentHeight(1300);
        dialog.OnSize(300);
        QCOMPARE(dialog.GetScrollRange(), 1000);
        for (int code : codes) {
            dialog.OnVScroll(code);
        }
        QCOMPARE(dialog.GetScrollPos(), position);
        // Scrolling down moves the content up inside the dialog, hence the negative sign.
        QCOMPARE(dialog.GetContent()->y(), -position);
        dialog.OnSize(250);
        QCOMPARE(dialog.GetScrollPos(), 0);
        QCOMPARE(dialog.GetContent()->y(), 0);
        QCOMPARE(dialog.GetScrollRange(), 1050);
        // The dialog is now higher than its content; 1300 - 2000 must give a range of 0, not -700.
        dialog.OnSize(2000);
        QCOMPARE(dialog.GetScrollRange(), 0);
    }

    // Command 1000 ends the dialog with OK; the dialog's id 1 is no command of it.
    void okCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("handled");
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << false;
    }
    void okCommand()
    {
        QFETCH(int, command);
        QFETCH(bool, handled);
        CScrollingDialog dialog;
        dialog.show();
        QCOMPARE(dialog.OnCommand(command), handled);
        // A fresh QDialog already has the result Rejected, so only its visibility tells an ignored
        // command from one that closed it.
        QCOMPARE(dialog.isVisible(), !handled);
        QCOMPARE(dialog.result(), handled ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

private:
    // Declared before m_scoped, so that it is destroyed after the scope that points to it.
    CRecordingMessageSink m_sink;
    std::unique_ptr<CScopedMessageSink> m_scoped;
};

QTEST_MAIN(TestNotepadView)
#include "tst_notepadview.moc"

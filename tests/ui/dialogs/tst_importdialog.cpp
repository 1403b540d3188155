/*
 * Checks a dialog that offers five kinds of data to import and hands back the chosen kind as a
 * number. The tests read the combo box, press Proceed with and without a choice, and press Cancel.
 * A recording sink takes the message about a missing choice, so the test can read it instead of
 * waiting on a message box.
 */
#include "datamodel/ClassKind.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/ImportDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

class TestImportDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The five sets, sorted, none chosen at first.
    void entries()
    {
        // The dialog is not shown here: the combo box is already filled once the dialog is
        // constructed.
        CImportDialog dialog;
        QComboBox* combo = dialog.GetCombo();
        QStringList texts;
        QList<int> kinds;
        // Text and kind are collected by the same index, so the two lists also prove that each
        // kind stayed with its text in the sorted order.
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            kinds << combo->itemData(i).toInt();
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("CPT Favorites"), QStringLiteral("E&M Codes"),
                                     QStringLiteral("ICD9 Favorites"), QStringLiteral("Master Drilldown"),
                                     QStringLiteral("Modifiers")}));
        QCOMPARE(kinds, (QList<int>{KindFavoriteCPT, KindEMCode, KindFavoriteICD, KindCode, KindModifier}));
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import"));
    }

    // Proceed without a choice says so and stays; a choice ends the dialog with its kind.
    void proceed_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("messages");
        // Without a choice the kind stays 0 and exactly one message is expected.
        QTest::newRow("no selection") << QString() << false << 0 << 1;
        QTest::newRow("Modifiers") << QStringLiteral("Modifiers") << true << int(KindModifier) << 0;
        QTest::newRow("Master Drilldown") << QStringLiteral("Master Drilldown") << true << int(KindCode) << 0;
        QTest::newRow("E&M Codes") << QStringLiteral("E&M Codes") << true << int(KindEMCode) << 0;
    }

    void proceed()
    {
        QFETCH(QString, choice);
        QFETCH(bool, accepted);
        QFETCH(int, kind);
        QFETCH(int, messages);
        CRecordingMessageSink sink;
        // Declared after the sink, so it is destroyed first and the sink outlives its use.
        CScopedMessageSink scoped(&sink);
        CImportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (!choice.isEmpty()) {
            // findText gives -1 for a text that is not in the list, which leaves nothing chosen
            // and makes the accepted check fail.
            dialog.GetCombo()->setCurrentIndex(dialog.GetCombo()->findText(choice));
        }
        QTest::mouseClick(dialog.GetProceedButton(), Qt::LeftButton);
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.GetClassKind(), kind);
        QCOMPARE(sink.Messages().size(), messages);
        // The guard keeps first() from being called on an empty list.
        if (messages > 0) {
            QCOMPARE(sink.Messages().first(), (Message{QStringLiteral("Please make a selection"),
                                                       QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}));
        }
    }

    void cancel()
    {
        CImportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // An entry is chosen first, so the kind of 0 below shows that Cancel does not pass on the
        // selection.
        dialog.GetCombo()->setCurrentIndex(0);
        QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.GetClassKind(), 0);
    }

    void screenshot()
    {
        CImportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        SaveScreenshot(&dialog, QStringLiteral("import"));
    }
};

// QTEST_MAIN supplies main() with a QApplication, which the widgets need.
QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"

#include "sync/LoopbackServer.h"
#include "sync/SyncTestSupport.h"

#include "ui/ViewTestSupport.h"
#include "ui/patients/PatientListView.h"
#include "ui/sync/SyncDialog.h"
#include "ui/sync/SyncMessagesDialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = CTestPeer::Reply;

// The synchronisation dialog driven through its one button against the test server, the message
// list, and the frame's Synchronize command.

namespace {

// Upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so
// only a failing run takes this long.
constexpr int kRunMs = 20000;

// Starts with the text the button has before drive() and appends each caption the dialog announces
// meanwhile. A successful run gives Start, Cancel, Done; a caption shown only briefly is recorded
// too, which reading the button at intervals could miss.
QStringList Captions(CSyncDialog& dialog, const std::function<void()>& drive)
{
    QStringList captions{dialog.GetButton()->text()};
    QObject::connect(&dialog, &CSyncDialog::CaptionChanged, &dialog,
                     [&captions](const QString& caption) { captions << caption; });
    drive();
    return captions;
}

// QPixmap has no comparison by content, so both sides are turned into images and compared as
// those.
bool PixmapIs(const QLabel* label, int bitmapId)
{
    return label->pixmap().toImage() == pellix::ui::LoadBitmapResource(bitmapId).toImage();
}

} // namespace

class TestSyncDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pellix::ui::InitResources(); }
    void captions_data();
    void captions();
    void messageList();
    void cancelDuringConnect();
    void frameSynchronize_data();
    void frameSynchronize();
};

// The script picks the branches in captions(); the empty one of the success row matches none of
// them, so the peer gives its normal answers. A resultImage of 0 means that no run is expected,
// not a bitmap.
void TestSyncDialog::captions_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("resultImage");

    QTest::newRow("missing settings") << u"no settings"_s << QStringList{u"Start"_s, u"Cancel"_s, u"Done"_s} << 0;
    QTest::newRow("success") << QString() << QStringList{u"Start"_s, u"Cancel"_s, u"Done"_s}
                             << CSyncClient::IDB_RESULT_SUCCESS;
    QTest::newRow("refused row") << u"refuse"_s << QStringList{u"Start"_s, u"Cancel"_s, u"Details..."_s, u"Done"_s}
                                 << CSyncClient::IDB_RESULT_ERROR;
    QTest::newRow("cancel during upload")
        << u"cancel"_s << QStringList{u"Start"_s, u"Cancel"_s, u"Details..."_s, u"Done"_s}
        << CSyncClient::IDB_RESULT_ERROR;
}

void TestSyncDialog::captions()
{
    QFETCH(QString, script);
    QFETCH(QStringList, captions);
    QFETCH(int, resultImage);

    CRecordingMessageSink boxes;
    // Points to boxes and is declared after it, so it goes out of scope first.
    const CScopedMessageSink scopedBoxes(&boxes);
    CScriptedDialogs dialogs;
    pellix::ui::SetDialogFactory(&dialogs);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    CTestPeer& peer = device.StartPeer();
    if (script == u"refuse") {
        peer.QueueReply("UPLOAD_DELTA", CTestPeer::Answer({CTestPeer::Ack("UPLOAD_DELTA", false)}));
    } else if (script == u"cancel") {
        // The answer to START_UPLOAD is held until peer.Release(), which keeps the run waiting
        // there while the test clicks Cancel.
        peer.QueueReply("START_UPLOAD",
                        Reply{{CTestPeer::HoldStep(), CTestPeer::SendStep({CTestPeer::Ack("x")})}, true});
    }

    CPreferences preferences;
    CSyncClient client(&preferences);
    // Only the server and the port are left out for this row; the last sync time below is set in
    // each row.
    if (script != u"no settings") {
        client.SetServer(u"127.0.0.1"_s);
        client.SetPort(QString::number(peer.Port()));
    }
    client.SetLastSyncTime(CSyncTestDevice::kLastSync);
    CSyncDialog dialog;
    dialog.SetClient(&client);
    dialog.show();
    SaveScreenshot(&dialog, u"syncdialog_start"_s);

    // A check that fails in this lambda leaves only the lambda; the caption comparison after it
    // still runs.
    const QStringList seen = Captions(dialog, [&] {
        QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
        QCOMPARE(dialog.GetButton()->text(), u"Cancel"_s);
        if (script == u"cancel") {
            // Clicking before START_UPLOAD has reached the peer would cancel the run at an earlier
            // stage than this row is about.
            QVERIFY(peer.WaitForEntries(3, kRunMs)); // HELLO, LOGIN, START_UPLOAD
            QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
            // The dialog waits for the worker, which now logs out.
            QTRY_VERIFY_WITH_TIMEOUT(client.GetMessages().contains(u"Data exchange failed."_s), kRunMs);
            QCOMPARE(dialog.GetButton()->text(), u"Cancel"_s);
            // Released only after the caption check above. Earlier, the worker could end and the
            // caption move on before it was read.
            peer.Release();
        }
        // Both conditions are needed: the steps below rely on a finished worker and on the caption
        // that follows Cancel.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsRunning() && dialog.GetButton()->text() != u"Cancel"_s, kRunMs);
        QCoreApplication::processEvents();
        // The row name becomes part of the file name, with underscores for spaces: "refused row"
        // gives syncdialog_refused_row.
        SaveScreenshot(&dialog,
                       u"syncdialog_%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        // Only a run with errors stops at Details...; clicking it hands over the client's messages
        // and moves the button on to Done. The other rows are at Done already.
        if (dialog.GetButton()->text() == u"Details..."_s) {
            QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
            QCOMPARE(dialogs.m_syncMessages.size(), 1);
            QCOMPARE(dialogs.m_syncMessages.first(), client.GetMessages());
        }
        QCOMPARE(dialog.GetButton()->text(), u"Done"_s);
        QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
    });
    QCOMPARE(seen, captions);
    // Done accepts the dialog after a failed or cancelled run as well.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    auto* result = dialog.findChild<QLabel*>(u"ctl1050"_s);
    auto* upload = dialog.findChild<QLabel*>(u"ctl1047"_s);
    auto* progress = dialog.findChild<QProgressBar*>(u"ctl1052"_s);
    QVERIFY(result && upload && progress);
    if (resultImage == 0) {
        // Nothing ran: the images stay idle, the result hidden, and the settings box was shown.
        QVERIFY(result->isHidden());
        QVERIFY(PixmapIs(upload, 366));
        QCOMPARE(boxes.Messages(), (QList<CRecordingMessageSink::Message>{
                                       {CSyncDialog::SettingsRequiredText(), u"Info required"_s, MB_ICONEXCLAMATION}}));
    } else {
        QVERIFY(!result->isHidden());
        QVERIFY(upload->isHidden());
        QVERIFY(PixmapIs(result, resultImage));
        // The bar ends full after a refused or cancelled run too, so the result image is what
        // tells the outcomes apart.
        QCOMPARE(progress->value(), 100);
        QCOMPARE(boxes.Messages().size(), 0);
    }
    pellix::ui::SetDialogFactory(nullptr);
}

// Feeds nine short lines and one long one, then reads the list back to check that text and order
// are kept.
void TestSyncDialog::messageList()
{
    CSyncMessagesDialog dialog;
    QStringList messages;
    for (int i = 1; i <= 9; ++i) {
        messages << u"Message %1"_s.arg(i);
    }
    messages << u"Cmd failure : Graceful disconnect in progress, and a line far wider than the list box itself"_s;
    for (const QString& message : messages) {
        dialog.AddMessage(message);
    }
    dialog.show();
    // The scroll bar gets its range when the list is laid out, so the window has to be on screen
    // before maximum() is read.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QListWidget*>(u"ctl1051"_s);
    QVERIFY(list != nullptr);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
        shown << list->item(i)->text();
    }
    QCOMPARE(shown, messages);
    QCOMPARE(dialog.windowTitle(), QString()); // the list has no caption
    // The widest line scrolls sideways to its end.
    QVERIFY(list->horizontalScrollBar()->maximum() > 0);
    SaveScreenshot(&dialog, u"syncmessages"_s);
}

// Start against a server that never answers the connect, then Cancel: the dialog is ready to close
// within a second, and Details... names the server and the port.
void TestSyncDialog::cancelDuringConnect()
{
    CRecordingMessageSink boxes;
    const CScopedMessageSink scopedBoxes(&boxes);
    CScriptedDialogs dialogs;
    pellix::ui::SetDialogFactory(&dialogs);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    CStuckListener listener;
    QVERIFY(listener.Port() != 0);
    CPreferences preferences;
    CSyncClient client(&preferences);
    client.SetServer(u"127.0.0.1"_s);
    client.SetPort(listener.PortText());
    client.SetLastSyncTime(CSyncTestDevice::kLastSync);
    CSyncDialog dialog;
    dialog.SetClient(&client);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
    // Keeps the event loop going while the worker enters the connect. That it is still running
    // afterwards shows that the connect is pending, so the next click cancels that step.
    QTest::qWait(300);
    QVERIFY(dialog.IsRunning());
    QCOMPARE(dialog.GetButton()->text(), u"Cancel"_s);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsRunning() && dialog.GetButton()->text() == u"Details..."_s, 1000);
    // Time spent inside the click itself counts here, as the timer started before it; the 1000 ms
    // of the wait above begin only once the click has returned.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(u"%1 ms"_s.arg(timer.elapsed())));
    QCoreApplication::processEvents();
    SaveScreenshot(&dialog, u"syncdialog_cancel_during_connect"_s);

    QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
    QCOMPARE(dialogs.m_syncMessages.size(), 1);
    QCOMPARE(dialogs.m_syncMessages.first(),
             (QStringList{u"TCP/IP connection failure:  : Interrupted system call"_s,
                          u"Server \"127.0.0.1\", port \"%1\": connecting was cancelled."_s.arg(listener.Port()),
                          u"Connection failed"_s}));
    QCOMPARE(dialog.GetButton()->text(), u"Done"_s);
    QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The failure is told through Details... alone, without a message box.
    QCOMPARE(boxes.Messages().size(), 0);
    pellix::ui::SetDialogFactory(nullptr);
}

void TestSyncDialog::frameSynchronize_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

// Follows the command through the frame: the sync itself, the last sync time in memory and on
// file, and the patient list afterwards.
void TestSyncDialog::frameSynchronize()
{
    QFETCH(bool, succeeds);
    CViewTestBench bench;
    bench.StorePatients({{u"Ada"_s, u"Lowe"_s, u"ACC-1"_s, 1, COleDateTime(1961, 3, 7, 0, 0, 0), u"4C"_s}});
    CTestPeer::Config config;
    // The downloads go into config before the peer is constructed from it.
    CTestPeer::LoadDownloads(QStringLiteral(PELLIX_FIXTURES_DIR "/peer"), config);
    CTestPeer peer(config);
    QVERIFY(peer.Start());
    if (!succeeds) {
        // Refusing START_UPLOAD ends the exchange before the patient is uploaded, so the database
        // has to keep its one row.
        peer.QueueReply("START_UPLOAD", CTestPeer::Answer({CTestPeer::Ack("START_UPLOAD", false)}));
    }
    CMainFrame& frame = bench.Show(132);
    CPreferences& preferences = *frame.GetPreferences();
    preferences.SetSyncServer(u"127.0.0.1"_s);
    preferences.SetSyncPort(QString::number(peer.Port()));
    const COleDateTime before = preferences.GetLastSyncTime();
    QVERIFY(frame.IsCommandEnabled(ID_SYNCHRONIZE));

    // The dialog's part, on this thread: the worker's body on the dialog's kind of socket.
    bench.m_dialogs.m_onSync = [](CSyncClient& client) {
        CSyncSocket socket;
        client.SetSocket(&socket);
        client.Prepare();
        CSyncClient::ThreadProc(&client);
        return IDOK;
    };
    frame.ExecuteCommand(ID_SYNCHRONIZE);
    QCOMPARE(bench.m_dialogs.m_syncs, 1);
    bench.Deliver();

    // A second object loaded from the file shows what was really saved, apart from the frame's own
    // copy.
    CPreferences stored;
    QCOMPARE(stored.LoadFile(CPreferences::DefaultFilePath()), 0);
    if (succeeds) {
        QVERIFY(preferences.GetLastSyncTime() != before);
        // Day numbers count in days, so 1.0 / 24 is one hour: a stamp 30 minutes off differs by
        // about 0.021 and passes, one 2 hours off by about 0.083 and fails.
        QVERIFY(qAbs(preferences.GetLastSyncTime().GetDayNumber() - COleDateTime::GetCurrentTime().GetDayNumber()) <
                1.0 / 24);
    } else {
        QCOMPARE(preferences.GetLastSyncTime(), before);
    }
    // Holds for both rows: after a failure the file must still give the old time.
    QCOMPARE(stored.GetLastSyncTime().GetDayNumber(), preferences.GetLastSyncTime().GetDayNumber());
    // The patient list is rebuilt from the database. After a success the uploaded patient has made
    // way for the two downloaded ones; after a failure it is still there.
    QVERIFY(bench.Current<CPatientListView>() != nullptr);
    const CRawDatabase raw;
    QCOMPARE(raw.Rows("SELECT COUNT(*) FROM Patient"), QStringList{succeeds ? u"2"_s : u"1"_s});
}

QTEST_MAIN(TestSyncDialog)
#include "tst_syncdialog.moc"

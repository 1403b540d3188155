/*
 * Starts the whole application object on a temporary device root and checks what start-up leaves
 * behind. A test first prepares the registry value, the preferences or files under the root, then
 * builds a CPellixApp, calls InitInstance and looks at the frame, the recorded messages or the
 * scripted dialogs. The first view arrives as a posted event, so tests that need it deliver that
 * event by hand. The launch data is global and is reset before each test, along with the root.
 */
#include "datamodel/CodeSet.h"
#include "datamodel/Preferences.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"
#include "platform/RegKey.h"
#include "ui/UiTestSupport.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/frame/LaunchFile.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/PellixApp.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/Md5Digest.h"
#include "ui/kit/Resources.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// A failed check in here returns from this helper only; the calling test goes on, but is already
// marked as failed.
void SetInstallDir(const QString& folder)
{
    CRegKey key;
    QCOMPARE(key.Create(RegHive::LocalMachine, QStringLiteral("\\SOFTWARE\\KVN\\PPC")), ERROR_SUCCESS);
    QCOMPARE(key.SetStringValue(QStringLiteral("InstallDir"), folder), ERROR_SUCCESS);
}

// Compared as a whole, so the text, the caption and the number must all match.
const Message kReinstall{QStringLiteral("Invalid startup configuration.\nPlease re-install."), QStringLiteral("Pellix"),
                         0x30};

} // namespace

class TestPellixApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test. aboutDialog() builds its dialog without starting an
    // application, so the resources cannot be left to a test's own start-up.
    void initTestCase() { pellix::ui::InitResources(); }

    // The new root also gives each test an empty starting point: the "value missing" row and
    // keyMissing() rely on no installation folder being left from an earlier test.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toUtf8());
        pellix::launch::g_launchData = CLaunchData{};
    }

    // Objects given to deleteLater are normally deleted by a running event loop. None runs between
    // tests, so the pending deletions are carried out here, before the next test begins.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void installDir_data()
    {
        QTest::addColumn<QString>("value"); // null: the value is not written
        QTest::addColumn<bool>("started");
        // The fixed part has 15 characters, and 114 more make 129, the longest folder that still
        // starts. One further character gives 130 and the re-install message.
        const QString folder129 = QStringLiteral("\\Program Files\\") + QString(114, u'P');
        QTest::newRow("usual") << QStringLiteral("\\Program Files\\Pellix") << true;
        QTest::newRow("129 characters") << folder129 << true;
        QTest::newRow("130 characters") << folder129 + u'x' << false;
        QTest::newRow("value missing") << QString() << false;
    }

    void installDir()
    {
        QFETCH(QString, value);
        QFETCH(bool, started);
        // Null, not merely empty, marks the row in which the registry value is left out.
        if (!value.isNull()) {
            SetInstallDir(value);
        }
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        // The braces matter: with QByteArray() in their place this line would declare a function
        // instead of an object.
        CPellixApp app(QByteArray{});
        QCOMPARE(app.InitInstance(), started);
        if (started) {
            QCOMPARE(value.size() <= 129, true);
            QVERIFY(sink.Messages().isEmpty());
            QCOMPARE(CPellixApp::GetInstallDir(), value);
            QCOMPARE(CPellixApp::GetGridLayoutPath(), value + QStringLiteral("\\GRIDSETUP.INI"));
            // Every grid shares the one layout file of the installation folder.
            QCOMPARE(CGridListCtrl::GetLayoutFilePath(), CPellixApp::GetGridLayoutPath());
            QCOMPARE(CPellixApp::GetReportsPath(), value + QStringLiteral("\\Reports\\"));
            QVERIFY(app.GetMainFrame() != nullptr);
        } else {
            QCOMPARE(sink.Messages(), QList<Message>{kReinstall});
            QVERIFY(app.GetMainFrame() == nullptr);
        }
        // Called after a failed start as well, so ExitInstance has to cope without a main frame.
        app.ExitInstance();
    }

    // The read creates the missing key empty, and start-up still ends with the message.
    void keyMissing()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CPellixApp app(QByteArray{});
        QVERIFY(!app.InitInstance());
        QCOMPARE(sink.Messages(), QList<Message>{kReinstall});
        CRegKey key;
        QCOMPARE(key.Open(RegHive::LocalMachine, QStringLiteral("\\SOFTWARE\\KVN\\PPC")), ERROR_SUCCESS);
    }

    void firstView_data()
    {
        QTest::addColumn<bool>("launchFile");
        QTest::addColumn<bool>("password");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("afterLogin");
        // The columns hold template ids. For "launch file, password" the login 131 comes first and
        // 134 follows it; without a password 134 comes at once, and the 0 only says that there is
        // no login step.
        QTest::newRow("no launch file, no password") << false << false << 131 << 132;
        QTest::newRow("no launch file, password") << false << true << 131 << 132;
        QTest::newRow("launch file, no password") << true << false << 134 << 0;
        QTest::newRow("launch file, password") << true << true << 131 << 134;
    }

    void firstView()
    {
        QFETCH(bool, launchFile);
        QFETCH(bool, password);
        QFETCH(int, first);
        QFETCH(int, afterLogin);
        SetInstallDir(QStringLiteral("\\Program Files\\Pellix"));
        CPreferences prefs;
        // The preferences keep the digest, not the password itself; a null string stands for no
        // password.
        prefs.SetUserPassword(password ? pellix::ui::PasswordDigest(QStringLiteral("pw")) : QString());
        QVERIFY(prefs.SaveFile(CPreferences::DefaultFilePath()));
        if (launchFile) {
            QFile file(pellix::DevicePath(QStringLiteral("\\qldata.qld")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The length is given because the text contains null characters, at which the plain
            // constructor would stop. The 17 bytes are 16 written characters and the literal's own
            // closing null, so the file has 29 bytes with the 12 leading zeros.
            file.write(QByteArray(12, '\0') + QByteArray("A1\0Ann\0Lee\0R1\0\0M", 17));
        }
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CPellixApp app(launchFile ? QByteArray("QBNI") : QByteArray());
        QVERIFY(app.InitInstance());
        CMainFrame* frame = app.GetMainFrame();
        int destroyed = 0;
        // The fake can still be registered after InitInstance, because the first switch is only
        // queued and no view has been made yet.
        frame->RegisterView(IDD_CODES, [&destroyed] { return new CFakeView(IDD_CODES, &destroyed); });
        QCOMPARE(pellix::launch::LaunchDataPresent, launchFile ? 1 : 0);
        QCOMPARE(pellix::launch::LaunchPending, 1);
        QVERIFY(frame->GetCurrentView() == nullptr); // the first switch waits in the queue
        QVERIFY(frame->isVisible());
        // Delivers just the queued view switch to the frame, at once and without running the event
        // loop, so the next line can look at the new view.
        QCoreApplication::sendPostedEvents(frame, WM_SWITCHVIEW);
        QCOMPARE(frame->GetCurrentView()->GetTemplateId(), first);
        if (first == IDD_LOGIN) {
            SaveScreenshot(frame, QStringLiteral("startup-login"));
            // The password is typed in the row without one too; that login must also lead on to
            // 132.
            frame->GetCurrentView()->findChild<QLineEdit*>(QStringLiteral("ctl1002"))->setText(QStringLiteral("pw"));
            frame->GetCurrentView()->findChild<QPushButton*>(QStringLiteral("ctl1000"))->click();
            QCoreApplication::sendPostedEvents(frame, WM_SWITCHVIEW);
            QCOMPARE(frame->GetCurrentView()->GetTemplateId(), afterLogin);
        }
        app.ExitInstance();
        // Read after ExitInstance, when the views are gone. Rows that end on the patient list
        // never build the fake, so its counter stays 0; the rows that reach the code view expect
        // 2, including the one that skips the login.
        QCOMPARE(destroyed, afterLogin == IDD_PATIENTLIST ? 0 : 2);
    }

    void aboutCommand()
    {
        SetInstallDir(QStringLiteral("\\Program Files\\Pellix"));
        CScriptedDialogs dialogs;
        // The factory is global and points to a local object, so it is set back to null before the
        // test ends.
        pellix::ui::SetDialogFactory(&dialogs);
        CPellixApp app(QByteArray{});
        QVERIFY(app.InitInstance());
        QCoreApplication::sendPostedEvents(app.GetMainFrame(), WM_SWITCHVIEW);
        app.GetMainFrame()->SendSwitchView(IDD_PATIENTLIST);
        app.GetMainFrame()->FindMenuAction(ID_APP_ABOUT)->trigger();
        QCOMPARE(dialogs.m_about, 1);
        pellix::ui::SetDialogFactory(nullptr);
        app.ExitInstance();
    }

    // Report files hold full patient names: those a killed program left behind go at the next start;
    // the sheets and other files of the folder stay.
    void leftoverReportFilesRemoved()
    {
        SetInstallDir(QStringLiteral("\\Program Files\\Pellix"));
        const QString folder = pellix::DevicePath(QStringLiteral("\\Program Files\\Pellix\\Reports"));
        QVERIFY(QDir().mkpath(folder));
        // The first two names have both the prefix and the .tmp ending and must go.
        // "pxrpt-notes.txt" shares only the prefix and must stay, so the prefix alone may not
        // decide.
        for (const char* name : {"pxrptAb12Cd.tmp", "pxrpt0001.tmp", "patientsummary.xsl", "pxrpt-notes.txt"}) {
            QFile file(folder + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<patients><patient lastname=\"Adams\"/></patients>");
        }
        CPellixApp app(QByteArray{});
        QVERIFY(app.InitInstance());
        QStringList left = QDir(folder).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("patientsummary.xsl"), QStringLiteral("pxrpt-notes.txt")}));
        app.ExitInstance();
    }

    // Start-up installs the desktop's file chooser for the code import, opening in the installation
    // folder; the end of the program removes it.
    void importFileChooser()
    {
        SetInstallDir(QStringLiteral("\\Program Files\\Pellix"));
        CScriptedDialogs dialogs;
        dialogs.m_openPath = QStringLiteral("/tmp/codes.xml");
        pellix::ui::SetDialogFactory(&dialogs);
        QString path;
        // Without an application no chooser is installed, and the call fails even though the
        // scripted dialogs have a path ready.
        QVERIFY(!CCodeSet::ChooseImportFile(path));
        {
            CPellixApp app(QByteArray{});
            QVERIFY(app.InitInstance());
            QVERIFY(CCodeSet::ChooseImportFile(path));
            QCOMPARE(path, QStringLiteral("/tmp/codes.xml"));
            QCOMPARE(dialogs.m_openFolder, pellix::DevicePath(QStringLiteral("\\Program Files\\Pellix")));
            QCOMPARE(dialogs.m_openFilter, QStringLiteral("XML Files (*.xml)"));
        }
        // The block above ended without ExitInstance, so the end of the application object must be
        // enough to remove the chooser. The path is cleared so that no earlier answer is carried
        // into this call.
        path.clear();
        QVERIFY(!CCodeSet::ChooseImportFile(path));
        pellix::ui::SetDialogFactory(nullptr);
    }

    void aboutDialog()
    {
        CAboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Pellix"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ctl1043"))->text(),
                 QStringLiteral("Pellix Pocket PC Edition"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ctl1060"))->text(), QStringLiteral("Version: 1.0.2.5"));
        auto* updates = dialog.findChild<QPushButton*>(QStringLiteral("ctl1019"));
        QCOMPARE(updates->text(), QStringLiteral("Check for updates..."));
        // The dialog is shown before the click, as otherwise the check that it is still visible
        // would say nothing about the button.
        dialog.show();
        updates->click();
        QVERIFY(dialog.isVisible()); // the button does nothing
        SaveScreenshot(&dialog, QStringLiteral("dialog100-about"));
        dialog.accept();
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_MAIN(TestPellixApp)
#include "tst_pellixapp.moc"

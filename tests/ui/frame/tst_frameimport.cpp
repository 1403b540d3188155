/*
 * Runs the import and options commands of a real CMainFrame from start to finish and checks the
 * messages shown and the data stored. Scripted dialogs take the user's place and a recording sink
 * collects the message boxes, so a test first sets the answers, then executes the command, then
 * compares. init() builds a new device, frame and database with one old code in each code table;
 * cleanup() takes them down in a fixed order. Table contents are read through a separate raw
 * connection, and preferences by loading the file again.
 */
#include "../../database/DatabaseTestSupport.h"
#include "database/DataManagerCreator.h"
#include "datamodel/ClassKind.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Preferences.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/ImportProgressDialog.h"
#include "ui/frame/FileChooser.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Commands.h"
#include "ui/kit/Resources.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// Returns each row as one string with its columns joined by '|', such as "1|2|X1|Code number 1".
// The fixed order by ID lets a test compare the lists from before and after a command directly.
QStringList TableRows(int kind)
{
    CRawDatabase raw;
    return raw.Rows(QByteArray("SELECT ID, TYPE, STRING1, STRING2 FROM ") + CodeTableName(kind) + " ORDER BY ID");
}

// Builds a valid import file with ids 1 to count. For id 3 the element has s1="X3" and s2="Code
// number 3"; the other attributes are the same in every element.
QByteArray CodeFile(int count)
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<es>\n");
    for (int id = 1; id <= count; ++id) {
        xml += "<e id=\"" + QByteArray::number(id) + "\" p=\"-1\" n=\"-1\" t=\"2\" s1=\"X" + QByteArray::number(id) +
               "\" s2=\"Code number " + QByteArray::number(id) + "\"/>\n";
    }
    return xml + "</es>\n";
}

} // namespace

class TestFrameImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Needed once per process, before the first init() builds a frame or opens the database.
        pellix::ui::InitResources();
        RegisterSqlCeDataManagerCreator();
    }

    void init()
    {
        m_device = std::make_unique<CTestDevice>();
        // The sink must exist before the scoped sink that is given its address, and must outlive
        // it.
        m_sink = std::make_unique<CRecordingMessageSink>();
        m_scopedSink = std::make_unique<CScopedMessageSink>(m_sink.get());
        m_dialogs = std::make_unique<CScriptedDialogs>();
        // The factory and the chooser are handed over as raw pointers, so both objects have to
        // stay alive until cleanup() sets these globals back to null.
        pellix::ui::SetDialogFactory(m_dialogs.get());
        m_chooser = std::make_unique<CQtFileChooser>();
        CCodeSet::SetFileChooser(m_chooser.get());
        m_frame = std::make_unique<CMainFrame>();
        QVERIFY(m_frame->Create());
        m_frame->SendSwitchView(IDD_PATIENTLIST);
        // The database file, with a code in every table so that a failed import has something to keep.
        CSqlCeDataManager creator;
        // Both database objects are locals, so they are gone before a test executes its first
        // command.
        CRawDatabase raw;
        // The id -70 lies outside the ids the small imports produce (1 to 3, or -1 to -3), so a
        // row that survives by mistake would show up as an extra one.
        for (const char* table : {"CODE", "MODIFIER", "EMCODE", "ICD_FAVORITE", "CPT_FAVORITE"}) {
            QVERIFY(raw.Exec((QByteArray("INSERT INTO ") + table +
                              " VALUES (-70, -1, -1, 2, 'OLD', 'kept', 1, '2004-01-01 00:00:00', "
                              "'2004-01-01 00:00:00', 'A')")
                                 .constData()));
        }
    }

    void cleanup()
    {
        // The frame goes first, while the dialogs, chooser and sink it may use are still in place.
        // The deferred deletes follow, then the data manager cache, and the device goes last, once
        // nothing above still needs its files.
        m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeDataManagerCache();
        CCodeSet::SetFileChooser(nullptr);
        pellix::ui::SetDialogFactory(nullptr);
        m_scopedSink.reset();
        m_device.reset();
    }

    // A good file of each kind replaces the table and says how many codes came in.
    void imports_data()
    {
        QTest::addColumn<int>("kind");
        // The enumerators are cast to int to match the type of the test column. The table name
        // doubles as the row name, so a failure says which table it concerns.
        for (int kind :
             {int(KindCode), int(KindModifier), int(KindEMCode), int(KindFavoriteICD), int(KindFavoriteCPT)}) {
            QTest::newRow(CodeTableName(kind)) << kind;
        }
    }

    void imports()
    {
        QFETCH(int, kind);
        const QString path = WriteImportFile(QStringLiteral("codes.xml"), CodeFile(3));
        // These two values are the answers of the import dialog and the file dialog. They must be
        // set before the command, which runs through both dialogs before it returns.
        m_dialogs->m_importKind = kind;
        m_dialogs->m_openPath = path;
        m_frame->ExecuteCommand(ID_IMPORT_XML);

        QCOMPARE(m_dialogs->m_imports, 1);
        QCOMPARE(m_dialogs->m_openTitle, QStringLiteral("Please Select a File"));
        QCOMPARE(m_dialogs->m_openFilter, QStringLiteral("XML Files (*.xml)"));
        // Comparing the whole list also proves that this was the only message.
        QCOMPARE(m_sink->Messages(),
                 (QList<Message>{{QStringLiteral("Import successful!\n\n3 codes were imported from %1.")
                                      .arg(QDir::toNativeSeparators(path)),
                                  QStringLiteral("Success"), MB_OK}}));
        const QStringList rows = TableRows(kind);
        // Codes of the server keep their ids; the other tables store them negated.
        const QString first =
            kind == KindCode ? QStringLiteral("1|2|X1|Code number 1") : QStringLiteral("-3|2|X3|Code number 3");
        // Three rows and not four means the old code was replaced. In the negated tables the ids
        // are -1 to -3 and sort with -3 first, which is why X3 is the row expected there.
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows.contains(first), qPrintable(rows.join(u'\n')));
    }

    // A file that cannot be imported leaves the table as it was and says which file and why.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // The first 90 bytes end inside the first e element, so the parser runs out of input in
        // the middle of a tag.
        QTest::newRow("truncated") << CodeFile(3).left(90) << QStringLiteral("at line");
        QTest::newRow("wrong root") << QByteArray("<codes><e id=\"1\"/></codes>")
                                    << QStringLiteral("its root element is 'codes', not 'es'");
        // The first element is good and the second is not, so this row also shows that a file is
        // never imported in part. Elements are counted from 1 in the message.
        QTest::newRow("bad id") << QByteArray("<es><e id=\"1\"/><e id=\"2x\"/></es>")
                                << QStringLiteral("Element e number 2 has an id that is not a whole 32-bit number");
        QTest::newRow("no id") << QByteArray("<es><e s1=\"a\"/></es>")
                               << QStringLiteral("Element e number 1 has no id");
        QTest::newRow("not XML") << QByteArray("id,code,description\n1,X1,One\n") << QStringLiteral("at line 1");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("at line 1");
        // "<missing>" is a marker for failures(), not file content: no file is written, and the
        // row expects no particular reason.
        QTest::newRow("missing file") << QByteArray("<missing>") << QString();
    }

    void failures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QStringList before = TableRows(KindModifier);
        // absent.xml is not created, so the command gets a path with nothing behind it.
        const QString path = content == "<missing>" ? m_device->Root() + QStringLiteral("/absent.xml")
                                                    : WriteImportFile(QStringLiteral("bad.xml"), content);
        m_dialogs->m_importKind = KindModifier;
        m_dialogs->m_openPath = path;
        m_frame->ExecuteCommand(ID_IMPORT_XML);

        QCOMPARE(TableRows(KindModifier), before);
        QCOMPARE(m_sink->Messages().size(), 1);
        const Message message = m_sink->Messages().first();
        QCOMPARE(message.caption, QStringLiteral("Error"));
        QCOMPARE(message.type, unsigned(MB_OK | MB_ICONEXCLAMATION));
        // The text is checked in pieces (start, path, reason, end), which leaves the wording in
        // between free. On a failure the full message is printed.
        QVERIFY2(message.text.startsWith(QStringLiteral("Code import failed.")), qPrintable(message.text));
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(path)), qPrintable(message.text));
        QVERIFY2(message.text.contains(reason), qPrintable(message.text));
        QVERIFY2(message.text.endsWith(QStringLiteral("The stored codes are unchanged.")), qPrintable(message.text));
    }

    // An es without codes asks first; No keeps the table, Yes empties it.
    void emptyCodeSet_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << IDNO;
        QTest::newRow("Yes") << IDYES;
    }

    void emptyCodeSet()
    {
        QFETCH(int, answer);
        const QStringList before = TableRows(KindEMCode);
        m_dialogs->m_importKind = KindEMCode;
        // An es element without children is well formed, so this leads to a question and not to
        // the error of failures().
        m_dialogs->m_openPath = WriteImportFile(QStringLiteral("empty.xml"), QByteArray("<es>\n</es>\n"));
        // Queued in advance, because the question is asked and answered while ExecuteCommand() is
        // still running.
        m_sink->QueueAnswer(answer);
        m_frame->ExecuteCommand(ID_IMPORT_XML);
        const QList<Message> messages = m_sink->Messages();
        QVERIFY(!messages.isEmpty());
        // The count of 1 is the single old code from init(). MB_DEFBUTTON2 makes No the default
        // button, so pressing Enter does not delete anything.
        QCOMPARE(messages.first(),
                 (Message{QStringLiteral("The file holds no codes. Remove all 1 stored codes of this set?"),
                          QStringLiteral("Please confirm."), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2}));
        if (answer == IDNO) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(TableRows(KindEMCode), before);
        } else {
            // Yes gives two messages, the question and then the success report with 0 codes, and
            // the old code is gone.
            QCOMPARE(messages.size(), 2);
            QVERIFY(messages.at(1).text.startsWith(QStringLiteral("Import successful!\n\n0 codes")));
            QCOMPARE(TableRows(KindEMCode), QStringList());
        }
    }

    // Cancel during a long import: the table as it was, and the user told so. The window repaints
    // meanwhile.
    void cancelLongImport()
    {
        const QStringList before = TableRows(KindCode);
        m_dialogs->m_importKind = KindCode;
        // The file is large so that the import is still running when the timer first sees the
        // progress dialog.
        m_dialogs->m_openPath = WriteImportFile(QStringLiteral("large.xml"), CodeFile(100000));
        m_frame->show();
        int paints = 0;
        bool cancelled = false;
        QTimer poll;
        // ExecuteCommand() blocks until the import ends, so the test can act only from a timer
        // that fires while the progress dialog lets events through. The lambda refers to local
        // variables, and poll is declared after them so that it is destroyed first.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<CImportProgressDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // repaint() draws at once instead of queuing a paint event, so each count stands for a
            // finished repaint during the import.
            m_frame->repaint();
            ++paints;
            // Waits for some progress, so that the click interrupts an import under way, and the
            // flag keeps it to one click.
            if (!cancelled && dialog->GetDone() > 0) {
                cancelled = true;
                QTest::mouseClick(dialog->GetCancelButton(), Qt::LeftButton);
                // The button is disabled as soon as it is clicked, so a second cancel cannot
                // follow. A failed QVERIFY leaves only the lambda, but the test is still marked as
                // failed.
                QVERIFY(!dialog->GetCancelButton()->isEnabled());
            }
        });
        poll.start(1);
        m_frame->ExecuteCommand(ID_IMPORT_XML);
        poll.stop();
        // Guards against an import that ends before the timer could click, in which case nothing
        // would have been cancelled.
        QVERIFY(cancelled);
        QVERIFY(paints > 0);
        QCOMPARE(m_sink->Messages(),
                 (QList<Message>{{QStringLiteral("The import was cancelled. The stored codes are unchanged."),
                                  QStringLiteral("Info"), MB_OK}}));
        QCOMPARE(TableRows(KindCode), before);
    }

    // Declining the import dialog or the file dialog changes nothing and says nothing.
    void declined()
    {
        const QStringList before = TableRows(KindCode);
        // A kind of 0 stands for declining the import dialog. The second run picks a kind but gets
        // no path, which stands for declining the file dialog.
        m_dialogs->m_importKind = 0;
        m_frame->ExecuteCommand(ID_IMPORT_XML);
        m_dialogs->m_importKind = KindCode;
        m_dialogs->m_openPath.clear();
        m_frame->ExecuteCommand(ID_IMPORT_XML);
        // The import dialog opened both times, so the silence comes from the declined answers and
        // not from a command that never ran.
        QCOMPARE(m_dialogs->m_imports, 2);
        QVERIFY(m_sink->Messages().isEmpty());
        QCOMPARE(TableRows(KindCode), before);
    }

    // Options: OK writes the preferences file, Cancel does not, a failed write says so.
    void options()
    {
        const QString path = CPreferences::DefaultFilePath();
        // The callback plays the user: it edits the preferences it is given and returns the button
        // that closes the dialog.
        m_dialogs->m_onOptions = [](CPreferences& preferences) {
            preferences.SetSyncServer(QStringLiteral("sync.clinic.test"));
            return IDOK;
        };
        m_frame->ExecuteCommand(ID_OPTIONS);
        // A new object loaded from disk shows what was really written, independent of any
        // preferences still held in memory.
        CPreferences stored;
        QCOMPARE(stored.LoadFile(path), 0);
        QCOMPARE(stored.GetSyncServer(), QStringLiteral("sync.clinic.test"));

        m_dialogs->m_onOptions = [](CPreferences& preferences) {
            preferences.SetSyncServer(QStringLiteral("not.saved.test"));
            return IDCANCEL;
        };
        m_frame->ExecuteCommand(ID_OPTIONS);
        CPreferences again;
        QCOMPARE(again.LoadFile(path), 0);
        // The name typed before Cancel did not reach the file; the one from the first OK is still
        // there.
        QCOMPARE(again.GetSyncServer(), QStringLiteral("sync.clinic.test"));
        QVERIFY(m_sink->Messages().isEmpty());

        // A folder where the file should be: the write fails and the user is told.
        QFile::remove(path);
        // The file has to be removed first, since mkpath() cannot create a folder where a file of
        // that name exists. With the folder in place the path cannot be opened for writing.
        QVERIFY(QDir().mkpath(path));
        m_dialogs->m_onOptions = [](CPreferences&) { return IDOK; };
        m_frame->ExecuteCommand(ID_OPTIONS);
        QCOMPARE(m_sink->Messages().size(), 1);
        QCOMPARE(m_sink->Messages().first().caption, QStringLiteral("Error"));
        QVERIFY(m_sink->Messages().first().text.startsWith(QStringLiteral("The settings could not be written to")));
        // Three dialogs in all: OK, Cancel, and the OK whose write failed.
        QCOMPARE(m_dialogs->m_options, 3);
    }

    void progressScreenshot()
    {
        m_dialogs->m_importKind = KindCode;
        m_dialogs->m_openPath = WriteImportFile(QStringLiteral("sample.xml"), CodeFile(30000));
        bool shot = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<CImportProgressDialog*>(QApplication::activeModalWidget());
            // Also waits until the label has moved on from 0 codes, so that the picture shows an
            // import with visible progress.
            if (dialog != nullptr && !shot && dialog->GetDone() > 0 &&
                !dialog->GetLabel()->text().endsWith(QStringLiteral("\n0 codes read"))) {
                // Set before the events are processed, so a timeout handled in between cannot take
                // a second picture. Processing them lets pending paints reach the dialog before it
                // is captured.
                shot = true;
                QApplication::processEvents();
                SaveScreenshot(dialog, QStringLiteral("importprogress"));
            }
        });
        poll.start(1);
        m_frame->ExecuteCommand(ID_IMPORT_XML);
        // Fails if the import finished before a picture was taken; the 30000 codes are there to
        // give the timer enough time.
        QVERIFY(shot);
    }

private:
    // Writes the bytes exactly as given, without line-end translation, and replaces a file of the
    // same name. The QFile closes when the function returns, so the content is on disk before the
    // import opens it.
    QString WriteImportFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_device->Root() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content);
        }
        return path;
    }

    // Destruction runs from the bottom up, so the order matters: the frame goes before the chooser
    // and dialogs, the scoped sink before the sink it refers to, and the device last.
    std::unique_ptr<CTestDevice> m_device;
    std::unique_ptr<CRecordingMessageSink> m_sink;
    std::unique_ptr<CScopedMessageSink> m_scopedSink;
    std::unique_ptr<CScriptedDialogs> m_dialogs;
    std::unique_ptr<CQtFileChooser> m_chooser;
    std::unique_ptr<CMainFrame> m_frame;
};

QTEST_MAIN(TestFrameImport)
#include "tst_frameimport.moc"

// Real message boxes and file dialogs over the real frame: each centred on the main window and no
// wider than it, also when no window is active between two boxes.
#include "ui/ViewTestSupport.h"
#include "ui/controls/IconButton.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/DialogPlacement.h"
#include "ui/kit/MessageBoxSink.h"
#include "ui/patients/EditPatientView.h"
#include "ui/patients/PatientListView.h"
#include "ui/summaries/SaveFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A record of one closed dialog, copied while the dialog is still up, so the checks can run after
// it has gone. The text is the message of a message box, or the window title of another kind of
// dialog.
struct Seen
{
    QString text;
    QRect geometry;
    QPixmap picture;
};

// Closes every message box or dialog that opens, noting where it was, until told to stop.
class CCloser : public QObject
{
public:
    explicit CCloser(bool clearActive) : m_clearActive(clearActive)
    {
        // A modal box runs its own event loop, and the timer fires inside it. That is how a box
        // gets closed while the test function is still waiting in the call that opened it.
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
    }
    QList<Seen> m_seen;

private:
    void Poll()
    {
        // With no modal window the pointer is null, and the cast of null is null too, so one test
        // below covers both that case and a modal widget that is no dialog. A dialog not yet on
        // screen is left for a later tick.
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // The frame geometry includes the title bar and borders, the same measure the test takes
        // of the main window. Position and picture have to be taken before reject() hides the
        // dialog.
        m_seen.append({box != nullptr ? box->text() : dialog->windowTitle(), dialog->frameGeometry(), dialog->grab()});
        // Rejecting ends the box's event loop and lets the caller go on to its next box. The
        // visibility test above keeps a box that is already hidden from being noted twice.
        dialog->reject();
        if (m_clearActive) {
            // As between two boxes without a window manager: no window is active.
            QApplication::setActiveWindow(nullptr);
        }
    }

    QTimer m_timer;
    bool m_clearActive;
};

} // namespace

class TestDialogPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        m_realSink = std::make_unique<CMessageBoxSink>();
    }
    void cleanup()
    {
        // The scoped sink was given a raw pointer to m_realSink, so it goes first, while that
        // object still exists. Doing it here rather than in the test covers a check that fails and
        // returns early.
        m_scoped.reset();
        m_bench.reset();
    }

    // The three "Tip" boxes of a patient saved without names, one after the other, and the long
    // report message: each over the middle of the window, none wider than it.
    void messageBoxes_data()
    {
        QTest::addColumn<bool>("clearActive");
        QTest::newRow("window active again") << false;
        QTest::newRow("no active window between boxes") << true;
    }
    void messageBoxes()
    {
        QFETCH(bool, clearActive);
        CMainFrame& frame = ShowEditor();
        auto* view = m_bench->Current<CEditPatientView>();
        QVERIFY(view != nullptr);
        m_scoped = std::make_unique<CScopedMessageSink>(m_realSink.get());
        // The closer has to exist before the first box opens, because the calls below do not
        // return until their boxes are closed.
        CCloser closer(clearActive);
        view->ExecuteCommand(CEditPatientView::ID_SAVE_BACK);
        pellix::ShowMessage(u"You must use the checkbox to specify which patient(s) to run the report on."_s,
                            u"Sorry"_s, MB_OK | MB_ICONEXCLAMATION);
        // Three boxes from the save and one from the direct call make four. The count is checked
        // first because at(3) below needs a fourth entry.
        QCOMPARE(closer.m_seen.size(), 4);
        QCOMPARE(closer.m_seen.at(0).text, u"Last Name required"_s);
        QVERIFY(closer.m_seen.at(3).text.startsWith(u"You must use the checkbox"_s));
        const QPoint centre = frame.frameGeometry().center();
        for (const Seen& seen : closer.m_seen) {
            // The distance is the horizontal offset plus the vertical one: 2 pixels right and 2
            // down give 4 and pass, 3 and 2 give 5 and fail.
            QVERIFY2((seen.geometry.center() - centre).manhattanLength() <= 4,
                     qPrintable(u"%1 at %2,%3"_s.arg(seen.text).arg(seen.geometry.x()).arg(seen.geometry.y())));
            QVERIFY2(seen.geometry.width() <= frame.frameGeometry().width(), qPrintable(seen.text));
        }
        // Both rows would write the same picture file, so just one of them does.
        if (!clearActive) {
            closer.m_seen.at(3).picture.save(QCoreApplication::applicationDirPath() +
                                             u"/screenshots/messagebox-long.png"_s);
        }
    }

    // The open and save dialogs: Qt's own, a list of names, as wide as the window and on it.
    void fileDialogs_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void fileDialogs()
    {
        QFETCH(bool, save);
        CMainFrame& frame = ShowEditor();
        // With no factory set, Dialogs() has to bring up a real QFileDialog, which the timer below
        // looks for. The bench's own dialogs are put back once the call is over.
        pellix::ui::SetDialogFactory(nullptr);
        // The save request below names this folder relative to the device root, so it is made
        // first.
        QDir().mkpath(m_bench->m_device.Root() + u"/My Documents/Pellix"_s);
        QWidget* view = frame.GetCurrentView();
        QRect geometry;
        bool listMode = false;
        // This runs from the dialog's own event loop, while the call that opens it is still
        // waiting, so the locals captured by reference are alive. If no file dialog is up by then,
        // geometry keeps its invalid default and the check after the call fails.
        QTimer::singleShot(100, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            geometry = dialog->frameGeometry();
            listMode = dialog->viewMode() == QFileDialog::List;
            SaveScreenshot(dialog, save ? u"filedialog-save"_s : u"filedialog-open"_s);
            dialog->reject();
        });
        QString path;
        if (save) {
            CQtSaveFileDialog dialog;
            SaveFileRequest request{u"Save File As"_s, u"Text Files(*.txt)"_s, u"txt"_s, u"\\My Documents\\Pellix"_s,
                                    u"Adams_Grace"_s};
            QVERIFY(!dialog.GetSaveFileName(view, request, path));
        } else {
            QVERIFY(!pellix::ui::Dialogs().GetOpenFileName(view, u"Please Select a File"_s, m_bench->m_device.Root(),
                                                           u"XML Files (*.xml)"_s, path));
        }
        // This comes before the checks on position and mode, so that a failure there does not
        // leave the real dialogs in place for the next row.
        pellix::ui::SetDialogFactory(&m_bench->m_dialogs);
        QVERIFY(geometry.isValid());
        QVERIFY(listMode);
        QVERIFY2(geometry.width() <= frame.frameGeometry().width(), qPrintable(QString::number(geometry.width())));
        QVERIFY((geometry.center() - frame.frameGeometry().center()).manhattanLength() <= 4);
    }

private:
    // Brings the patient list up, moves the frame, then clicks the new-patient button and delivers
    // what is pending, so the editor is the current view on return. The callers fetch that view or
    // its frame afterwards, not before.
    CMainFrame& ShowEditor()
    {
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        frame.move(200, 100);
        auto* patients = m_bench->Current<CPatientListView>();
        QTest::mouseClick(patients->GetButton(CPatientListView::IDC_NEW), Qt::LeftButton);
        m_bench->Deliver();
        return frame;
    }

    std::unique_ptr<CViewTestBench> m_bench;
    // Declared before m_scoped, so that it is destroyed after it: members go in reverse order, and
    // m_scoped was built on this object's address.
    std::unique_ptr<CMessageBoxSink> m_realSink;
    std::unique_ptr<CScopedMessageSink> m_scoped;
};

QTEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"

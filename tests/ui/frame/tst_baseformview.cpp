/*
 * Checks which edit commands a CMainFrame enables for the control that has the focus, that those
 * commands act on that control, and who owns the data sets held in a CDataSetMap. Before each
 * test, init() builds a frame on a temporary device folder and switches it to a view with one
 * control of each kind; cleanup() destroys the frame again. The command tests work through that
 * frame and view. The two map tests use local objects instead and follow ownership through a
 * counter of destroyed data sets.
 */
#include "ui/UiTestSupport.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A screen with one control of each kind the edit commands care about.
class CControlsView : public CBaseFormView
{
public:
    // The id must match the one init() registers and switches to. Each control gets the view as
    // its parent, so Qt deletes them with the view.
    CControlsView() : CBaseFormView(132)
    {
        auto* layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(this);
        m_readOnly = new QLineEdit(this);
        m_readOnly->setReadOnly(true);
        m_notes = new QPlainTextEdit(this);
        m_list = new QListWidget(this);
        m_button = new QPushButton(QStringLiteral("OK"), this);
        for (QWidget* w : std::initializer_list<QWidget*>{m_edit, m_readOnly, m_notes, m_list, m_button}) {
            layout->addWidget(w);
        }
    }
    // The controls need no data, so nothing is attached and the screen can open without a data
    // set.
    int AttachDataSets() override { return 1; }

    // Public so that the tests can set up the controls directly. The pointers do not own anything
    // and end with the view.
    QLineEdit* m_edit;
    QLineEdit* m_readOnly;
    QPlainTextEdit* m_notes;
    QListWidget* m_list;
    QPushButton* m_button;
};

} // namespace

class TestBaseFormView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The folder and the environment variable come before the frame, so whatever reads the
        // root during Create() finds this test's folder. cleanup() leaves m_root alone; the old
        // folder is removed here when the pointer is replaced, after its frame has gone.
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toUtf8());
        m_frame = std::make_unique<CMainFrame>();
        QVERIFY(m_frame->Create());
        // The factory has to be registered before SendSwitchView(132) can build the view.
        m_frame->RegisterView(132, [] { return new CControlsView; });
        m_frame->show();
        m_frame->SendSwitchView(132);
        // The cast is unchecked. It holds because the factory for id 132 returns a CControlsView.
        m_view = static_cast<CControlsView*>(m_frame->GetCurrentView());
    }

    void cleanup()
    {
        // Objects released with deleteLater() wait for an event loop, and none runs between tests.
        // Sending the DeferredDelete events by hand, for all receivers, keeps leftovers out of the
        // next test.
        m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The first four columns set the scene and the last three are the expected states. Copy and
    // Cut share one column: in "edit, selection" both are on, while Paste and Undo stay off.
    void editCommandEnabling_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<bool>("typed"); // something to undo
        QTest::addColumn<bool>("copyCut");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("undo");

        QTest::newRow("edit, nothing") << "edit" << false << false << false << false << false << false;
        QTest::newRow("edit, selection") << "edit" << true << false << false << true << false << false;
        QTest::newRow("edit, clipboard") << "edit" << false << true << false << false << true << false;
        QTest::newRow("edit, typed") << "edit" << false << false << true << false << false << true;
        QTest::newRow("edit, all") << "edit" << true << true << true << true << true << true;
        // Text on the clipboard is not enough for Paste here, because the target is read-only; the
        // shared Copy and Cut state follows the selection.
        QTest::newRow("read-only, selection and clipboard")
            << "readonly" << true << true << false << true << false << false;
        QTest::newRow("multi-line, selection and clipboard")
            << "notes" << true << true << false << true << true << false;
        // The list and the button have text on the clipboard too, which shows that Paste also
        // needs an edit control in focus.
        QTest::newRow("list") << "list" << false << true << false << false << false << false;
        QTest::newRow("button") << "button" << false << true << false << false << false << false;
    }

    void editCommandEnabling()
    {
        QFETCH(QString, focus);
        QFETCH(bool, selected);
        QFETCH(bool, clipboard);
        QFETCH(bool, typed);
        QFETCH(bool, copyCut);
        QFETCH(bool, paste);
        QFETCH(bool, undo);

        if (clipboard) {
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        } else {
            // An empty QMimeData carries no text, so what an earlier row put on the clipboard
            // cannot enable Paste. The clipboard takes ownership of the object.
            QGuiApplication::clipboard()->setMimeData(new QMimeData);
        }
        const QMap<QString, QWidget*> controls{{QStringLiteral("edit"), m_view->m_edit},
                                               {QStringLiteral("readonly"), m_view->m_readOnly},
                                               {QStringLiteral("notes"), m_view->m_notes},
                                               {QStringLiteral("list"), m_view->m_list},
                                               {QStringLiteral("button"), m_view->m_button}};
        QWidget* target = controls.value(focus);
        m_view->m_readOnly->setText(QStringLiteral("fixed text"));
        m_view->m_notes->setPlainText(QStringLiteral("notes"));
        // insert() is recorded in the undo history, while setText() clears it. That difference is
        // what makes Undo available only in the "typed" rows.
        if (typed) {
            m_view->m_edit->insert(QStringLiteral("typed"));
        } else {
            m_view->m_edit->setText(QStringLiteral("text"));
        }
        // The focus is set before the selection, so a change of focus cannot alter the selection
        // the row asks for.
        target->setFocus();
        if (selected) {
            if (auto* line = qobject_cast<QLineEdit*>(target)) {
                line->selectAll();
            } else if (auto* notes = qobject_cast<QPlainTextEdit*>(target)) {
                notes->selectAll();
            }
        } else if (auto* line = qobject_cast<QLineEdit*>(target)) {
            line->deselect();
        }
        // Confirms the focus first; otherwise the command states below could belong to another
        // control.
        QCOMPARE(m_view->FocusWindow(), target);
        QCOMPARE(m_frame->IsCommandEnabled(ID_EDIT_COPY), copyCut);
        QCOMPARE(m_frame->IsCommandEnabled(ID_EDIT_CUT), copyCut);
        QCOMPARE(m_frame->IsCommandEnabled(ID_EDIT_PASTE), paste);
        QCOMPARE(m_frame->IsCommandEnabled(ID_EDIT_UNDO), undo);

        // The menu shows the same state.
        Q_EMIT m_frame->GetEditMenu()->aboutToShow();
        // Emitting aboutToShow by hand stands in for opening the menu, so the actions can be read
        // without a popup on screen.
        QCOMPARE(m_frame->FindMenuAction(ID_EDIT_COPY)->isEnabled(), copyCut);
        QCOMPARE(m_frame->FindMenuAction(ID_EDIT_PASTE)->isEnabled(), paste);
        QCOMPARE(m_frame->FindMenuAction(ID_EDIT_UNDO)->isEnabled(), undo);
    }

    // The commands act on the focused edit control; a disabled one is not delivered.
    void editCommandsReachTheFocus()
    {
        m_view->m_edit->setText(QStringLiteral("hello"));
        m_view->m_edit->setFocus();
        // Selects the first four letters of "hello": Copy puts "hell" on the clipboard, Cut leaves
        // "o", and Undo brings "hello" back. Copy goes through its accelerator and Cut through
        // ExecuteCommand(), so both routes are covered.
        m_view->m_edit->setSelection(0, 4);
        m_frame->FindAccelerator(ID_EDIT_COPY)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hell"));
        m_frame->ExecuteCommand(ID_EDIT_CUT);
        QCOMPARE(m_view->m_edit->text(), QStringLiteral("o"));
        m_frame->ExecuteCommand(ID_EDIT_UNDO);
        QCOMPARE(m_view->m_edit->text(), QStringLiteral("hello"));

        // Emptied first, so the text after Paste is exactly what the clipboard held. Undo did not
        // touch the clipboard, which still has "hell".
        m_view->m_notes->clear();
        m_view->m_notes->setFocus();
        m_frame->FindAccelerator(ID_EDIT_PASTE)->trigger();
        QCOMPARE(m_view->m_notes->toPlainText(), QStringLiteral("hell"));

        // With the focus on the read-only edit, Paste changes nothing.
        m_view->m_readOnly->setText(QStringLiteral("fixed"));
        // The clipboard still holds "hell", so an unchanged text cannot be put down to having
        // nothing to paste.
        m_view->m_readOnly->setFocus();
        m_frame->ExecuteCommand(ID_EDIT_PASTE);
        QCOMPARE(m_view->m_readOnly->text(), QStringLiteral("fixed"));
    }

    void dataSetMap()
    {
        // Declared before the map so that it outlives the data sets that hold its address.
        int destroyed = 0;
        auto map = std::make_unique<CDataSetMap>();
        QCOMPARE(map->GetCount(), 0);
        QVERIFY(map->GetPreferences() == nullptr);
        auto* first = new CCountingDataSet(&destroyed);
        QCOMPARE(map->Insert(DATASET_PATIENTS, std::unique_ptr<CDataSet>(first)), first);
        // A present key keeps its data set; the newcomer is not kept.
        QCOMPARE(map->Insert(DATASET_PATIENTS, std::make_unique<CCountingDataSet>(&destroyed)), first);
        QCOMPARE(destroyed, 1);
        QCOMPARE(map->Lookup(DATASET_PATIENTS), first);
        QVERIFY(map->Lookup(DATASET_CODES) == nullptr);
        // A null data set is not stored: the count stays at 1 and the key remains free for the
        // real insert that follows.
        QCOMPARE(map->Insert(DATASET_CODES, nullptr), nullptr);
        QCOMPARE(map->GetCount(), 1);
        map->Insert(DATASET_CODES, std::make_unique<CCountingDataSet>(&destroyed));
        QCOMPARE(map->GetCount(), 2);
        map.reset();
        // One newcomer refused earlier plus the two sets the map still held make 3.
        QCOMPARE(destroyed, 3);
    }

    void viewMap()
    {
        int destroyed = 0;
        CFakeView view(132, &destroyed);
        // PeekDataSetMap() only looks, whereas GetDataSetMap() makes the map on first use and then
        // keeps returning the same one.
        QVERIFY(view.PeekDataSetMap() == nullptr);
        CDataSetMap* made = view.GetDataSetMap();
        QVERIFY(made != nullptr);
        QCOMPARE(view.GetDataSetMap(), made);
        view.OnInitialUpdate();
        QCOMPARE(view.m_created, 2);
        auto handed = std::make_unique<CDataSetMap>();
        handed->Insert(DATASET_PATIENTS, std::make_unique<CCountingDataSet>(&destroyed));
        // Taken before the move, because handed is null afterwards and the address is needed for
        // the comparison.
        CDataSetMap* raw = handed.get();
        view.SetDataSetMap(std::move(handed)); // the old map goes, with its two sets
        QCOMPARE(destroyed, 2);
        QCOMPARE(view.GetDataSetMap(), raw);
        // The new map already has the patients, so this second update adds one set and the running
        // total goes from 2 to 3.
        view.OnInitialUpdate();
        QCOMPARE(view.m_created, 3); // only the missing code set
    }

private:
    // Members are destroyed in reverse order, so the frame goes before its folder. m_view is not
    // owned and is valid only between init() and cleanup().
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<CMainFrame> m_frame;
    CControlsView* m_view = nullptr;
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestBaseFormView)
#include "tst_baseformview.moc"

/*
 * Drives the main frame through view switches, login, menus, closing and the input panel. init()
 * makes a temporary device root and a frame in which two views are fakes that count what is done
 * to them; cleanup() destroys the frame and runs the deferred deletes. SendSwitchView() switches
 * at once, while PostSwitchView() and a good login leave an event that DeliverSwitches() must hand
 * over before the new view can be checked. Where message boxes matter, a test installs a
 * CRecordingMessageSink for its own scope and compares the whole list of messages.
 */
#include "datamodel/Preferences.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/frame/LaunchFile.h"
#include "ui/frame/LoginView.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Commands.h"
#include "ui/kit/InputPanel.h"
#include "ui/kit/Md5Digest.h"
#include "ui/kit/Resources.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using Message = CRecordingMessageSink::Message;
// Lets a list of messages be a column of test data, which needs a declared metatype.
Q_DECLARE_METATYPE(QList<Message>)

namespace {

// Keeps the arguments in call order, so a test can tell one call from two as well as true from
// false.
class CFakeInputPanel : public IInputPanel
{
public:
    void SetVisible(bool show) override { m_calls.append(show); }
    QList<bool> m_calls;
};

// Hands over just the waiting WM_SWITCHVIEW events, synchronously, so timers, paints and deferred
// deletes stay out of the step under test.
void DeliverSwitches(CMainFrame& frame)
{
    QCoreApplication::sendPostedEvents(&frame, WM_SWITCHVIEW);
}

// Runs the pending deleteLater() calls now; the null receiver stands for all objects. Tests need
// this before they count deleted data sets or check that an old view is gone, since a replaced
// view lives on until then.
void DeliverDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const Message kReminder{QStringLiteral("For added security, please set a login password via the options menu."),
                        QStringLiteral("Reminder"), MB_OK};
const Message kIncorrect{QStringLiteral("Incorrect login. Please try again."), QStringLiteral("Security"), 0x30};
// Takes the place of kIncorrect on the third failure; it does not follow it.
const Message kTooMany{QStringLiteral("Too many login attempts."), QStringLiteral("Security"), 0x30};

} // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { pellix::ui::InitResources(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Has to come before Create(), which reads or writes the preferences file below this root.
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toUtf8());
        pellix::launch::LaunchDataPresent = 0;
        m_destroyed = 0;
        m_frame = std::make_unique<CMainFrame>();
        QVERIFY(m_frame->Create());
        // These registrations override the frame's own views for the two ids. The lambda copies
        // id, because the loop variable is gone when a later switch calls it, and hands each fake
        // the same counter.
        for (int id : {IDD_PATIENTLIST, IDD_CODES}) {
            m_frame->RegisterView(id, [this, id] { return new CFakeView(id, &m_destroyed); });
        }
    }

    // The frame goes first, then the deletes it queued, while the device root still exists. The
    // panel pointer is cleared because tests install a panel that is one of their local variables.
    void cleanup()
    {
        m_frame.reset();
        DeliverDeletes();
        pellix::ui::SetInputPanel(nullptr);
    }

    // A missing preferences file is written with the defaults; an existing one is read.
    void preferencesFile()
    {
        // The frame from init() has already written this file. The second frame below must find
        // the changed server in it instead of writing defaults over it.
        QVERIFY(QFileInfo::exists(CPreferences::DefaultFilePath()));
        CPreferences stored;
        stored.SetSyncServer(QStringLiteral("sync.example"));
        QVERIFY(stored.SaveFile(CPreferences::DefaultFilePath()));
        CMainFrame frame;
        QVERIFY(frame.Create());
        QCOMPARE(frame.GetPreferences()->GetSyncServer(), QStringLiteral("sync.example"));
    }

    // The rows cover three rules. The current view's own map, handed over, passes to the next view
    // with its data sets, so nothing is deleted or loaded. With no map handed over, the old one is
    // deleted along with its two data sets, and the next view gets a new one. A map that is not
    // the current view's, or an unknown id such as 999, leaves everything as it is.
    void switchTable_data()
    {
        QTest::addColumn<int>("from");     // 0: no view yet
        QTest::addColumn<int>("id");       // the requested template id
        QTest::addColumn<QString>("map");  // "none", "own" or "foreign"
        QTest::addColumn<int>("expected"); // the current view's id afterwards (0: none)
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("sameMap");
        QTest::addColumn<int>("deleted"); // data sets deleted by the switch

        QTest::newRow("no view -> login") << 0 << 131 << "none" << 131 << true << false << 0;
        QTest::newRow("no view -> 0") << 0 << 0 << "none" << 0 << false << false << 0;
        QTest::newRow("no view -> 999") << 0 << 999 << "none" << 0 << false << false << 0;
        QTest::newRow("list, own map -> charges") << 132 << 134 << "own" << 134 << true << true << 0;
        QTest::newRow("list, no map -> charges") << 132 << 134 << "none" << 134 << true << false << 2;
        // Id 0 asks for the current template again: a view 132 gives way to a new view 132. The id
        // alone cannot show that, which is why the replaced column exists.
        QTest::newRow("list, own map -> 0") << 132 << 0 << "own" << 132 << true << true << 0;
        QTest::newRow("list, no map -> 0") << 132 << 0 << "none" << 132 << true << false << 2;
        QTest::newRow("list -> 999") << 132 << 999 << "own" << 132 << false << true << 0;
        QTest::newRow("list, foreign map -> charges") << 132 << 134 << "foreign" << 132 << false << true << 0;
        QTest::newRow("list, own map -> text summary") << 132 << 1030 << "own" << 1030 << true << true << 0;
        QTest::newRow("list, own map -> HTML summary") << 132 << 1029 << "own" << 1029 << true << true << 0;
    }

    void switchTable()
    {
        QFETCH(int, from);
        QFETCH(int, id);
        QFETCH(QString, map);
        QFETCH(int, expected);
        QFETCH(bool, replaced);
        QFETCH(bool, sameMap);
        QFETCH(int, deleted);

        if (from != 0) {
            m_frame->SendSwitchView(from);
        }
        // The QPointer turns null when the view is deleted, but beforeMap keeps its old address
        // even if the map is gone. So the number of data sets is read now, and after the switch
        // beforeMap is compared but not followed.
        QPointer<CBaseFormView> before = m_frame->GetCurrentView();
        CDataSetMap* beforeMap = before ? before->PeekDataSetMap() : nullptr;
        const int setsBefore = beforeMap ? beforeMap->GetCount() : 0;
        // A map the frame does not know. It is a local variable, so the frame must refuse it and
        // not become its owner.
        CDataSetMap foreign;
        CDataSetMap* handed = map == "own" ? beforeMap : map == "foreign" ? &foreign : nullptr;

        m_frame->PostSwitchView(id, handed);
        DeliverSwitches(*m_frame);
        DeliverDeletes();

        CBaseFormView* after = m_frame->GetCurrentView();
        QCOMPARE(after ? after->GetTemplateId() : 0, expected);
        // After a replacement, before is already null, so a new view counts as different even if
        // it was given the old one's address. With no view on either side both are null and the
        // result is false.
        QCOMPARE(after != before.data() || (before && !after), replaced);
        QCOMPARE(m_destroyed, deleted);
        if (replaced) {
            QVERIFY(!before); // the outgoing view is gone once the deferred deletes ran
            QVERIFY(after->PeekDataSetMap() != nullptr);
            QCOMPARE(after->PeekDataSetMap()->GetPreferences(), m_frame->GetPreferences());
        }
        if (after != nullptr && beforeMap != nullptr) {
            // A new map may take the deleted one's address, so only a kept map is compared.
            auto* fakeAfter = dynamic_cast<CFakeView*>(after);
            if (sameMap) {
                QCOMPARE(after->PeekDataSetMap(), beforeMap);
                QCOMPARE(after->PeekDataSetMap()->GetCount(), setsBefore); // nothing reloaded
                // The cast gives null for views 1029 and 1030, as init() registers fakes for two
                // other ids; there the kept map is the evidence that nothing was loaded.
                if (replaced && fakeAfter != nullptr) {
                    QCOMPARE(fakeAfter->m_created, 0);
                }
            } else if (replaced && fakeAfter != nullptr) {
                QCOMPARE(fakeAfter->m_created, 2); // a new, empty map was filled
            }
        }
        if (auto* fake = dynamic_cast<CFakeView*>(after); fake && replaced) {
            // A new view is set up and laid out exactly once, whether it took over a map or got a
            // new one.
            QCOMPARE(fake->m_setups, 1);
            QCOMPARE(fake->m_layouts, 1);
        }
    }

    // Two views use one map in turn. The count must still be 0 once the first view is deleted,
    // which shows that a view does not take a handed-over map with it, and 2 after the frame has
    // gone, one for each data set.
    void shutdownDeletesTheMapOnce()
    {
        m_frame->SendSwitchView(IDD_PATIENTLIST);
        m_frame->SendSwitchView(IDD_CODES, m_frame->GetCurrentView()->PeekDataSetMap());
        DeliverDeletes();
        QCOMPARE(m_destroyed, 0);
        const QString prefs = CPreferences::DefaultFilePath();
        const QDateTime written = QFileInfo(prefs).lastModified();
        // The file has existed since init(), so it is removed first: if it were there again
        // afterwards, the frame's end would have written it.
        QFile::remove(prefs);
        m_frame.reset();
        DeliverDeletes();
        QCOMPARE(m_destroyed, 2);
        QVERIFY2(!QFileInfo::exists(prefs), "the preferences are not written at shutdown");
        Q_UNUSED(written);
    }

    // A view that has been switched away ignores its own buttons.
    void leavingViewIgnoresCommands()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        m_frame->SendSwitchView(IDD_LOGIN);
        QPointer<CBaseFormView> login = m_frame->GetCurrentView();
        m_frame->SendSwitchView(IDD_PATIENTLIST);
        // The deferred deletes have not run yet, so the replaced login view still exists and its
        // button can be clicked. A click that was handled would raise the number of attempts.
        QVERIFY(login);
        login->findChild<QPushButton*>(QStringLiteral("ctl1000"))->click();
        QCOMPARE(m_frame->GetLoginAttempts(), 0);
        QVERIFY(sink.Messages().isEmpty());
    }

    // An empty stored digest accepts whatever is typed and brings up the reminder. Otherwise the
    // digest of the typed text must equal the stored one. A failure keeps the login view, and the
    // third one asks to end the program. The typed texts are entered one after another; launch
    // decides where a good login leads: 132 with 0, 134 with 1.
    void loginSequence_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("launch");
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<int>("expected"); // the view afterwards; -1: the program ends
        const QString digest = pellix::ui::PasswordDigest(QStringLiteral("Secret1"));

        QTest::newRow("no password, empty text")
            << QString() << QStringList{QString()} << 0 << QList<Message>{kReminder} << 132;
        QTest::newRow("no password, any text")
            << QString() << QStringList{QStringLiteral("x")} << 0 << QList<Message>{kReminder} << 132;
        QTest::newRow("right first time")
            << digest << QStringList{QStringLiteral("Secret1")} << 0 << QList<Message>{} << 132;
        QTest::newRow("wrong case stays")
            << digest << QStringList{QStringLiteral("secret1")} << 0 << QList<Message>{kIncorrect} << 131;
        QTest::newRow("empty text with a password")
            << digest << QStringList{QString()} << 0 << QList<Message>{kIncorrect} << 131;
        QTest::newRow("right on the third try")
            << digest << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Secret1")} << 0
            << QList<Message>{kIncorrect, kIncorrect} << 132;
        QTest::newRow("three failures end the program")
            << digest << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << 0
            << QList<Message>{kIncorrect, kIncorrect, kTooMany} << -1;
        // The fourth text is the right password, yet it must change nothing: the same messages,
        // one quit request and three attempts.
        QTest::newRow("nothing after the end")
            << digest
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Secret1")}
            << 0 << QList<Message>{kIncorrect, kIncorrect, kTooMany} << -1;
        // The password is right each time; the stored digest differs only in the case of its
        // letters, so the comparison is an exact one.
        QTest::newRow("upper-case digest never matches")
            << digest.toUpper()
            << QStringList{QStringLiteral("Secret1"), QStringLiteral("Secret1"), QStringLiteral("Secret1")} << 0
            << QList<Message>{kIncorrect, kIncorrect, kTooMany} << -1;
        QTest::newRow("launch data: charges after login")
            << digest << QStringList{QStringLiteral("Secret1")} << 1 << QList<Message>{} << 134;
        QTest::newRow("launch data, no password")
            << QString() << QStringList{QStringLiteral("x")} << 1 << QList<Message>{kReminder} << 134;
    }

    void loginSequence()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, typed);
        QFETCH(int, launch);
        QFETCH(QList<Message>, messages);
        QFETCH(int, expected);

        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        QSignalSpy quit(m_frame.get(), &CMainFrame::QuitRequested);
        m_frame->GetPreferences()->SetUserPassword(stored);
        pellix::launch::LaunchDataPresent = launch;
        m_frame->SendSwitchView(IDD_LOGIN);
        QPointer<CBaseFormView> login = m_frame->GetCurrentView();
        for (const QString& text : typed) {
            // The pointer is null once the login view has been deleted, and there is nothing left
            // to type into.
            if (!login) {
                break;
            }
            login->findChild<QLineEdit*>(QStringLiteral("ctl1002"))->setText(text);
            login->findChild<QPushButton*>(QStringLiteral("ctl1000"))->click();
            // A wrong password is cleared from the field, so GetPassword() has to return the text
            // as it was at the click. A view that is already leaving is not asked.
            if (!login->IsLeaving()) {
                QCOMPARE(static_cast<CLoginView*>(login.data())->GetPassword(), text);
            }
        }
        // A good login leaves its switch in the event queue, so the login view would still be the
        // current one below without this call.
        DeliverSwitches(*m_frame);
        QCOMPARE(sink.Messages(), messages);
        if (expected < 0) {
            // The frame only signals that it wants to quit, with the value 0, and keeps the login
            // view; ending the program is left to whoever receives the signal.
            QCOMPARE(quit.count(), 1);
            QCOMPARE(quit.at(0).at(0).toInt(), 0);
            QCOMPARE(m_frame->GetCurrentView()->GetTemplateId(), IDD_LOGIN);
            QCOMPARE(m_frame->GetLoginAttempts(), 3);
        } else {
            QCOMPARE(quit.count(), 0);
            QCOMPARE(m_frame->GetCurrentView()->GetTemplateId(), expected);
        }
    }

    void loginScreen()
    {
        CFakeInputPanel panel;
        // Installed before the switch, because the login view shows the panel as it opens and
        // exactly one call is expected.
        pellix::ui::SetInputPanel(&panel);
        m_frame->show();
        m_frame->SendSwitchView(IDD_LOGIN);
        auto* edit = m_frame->GetCurrentView()->findChild<QLineEdit*>(QStringLiteral("ctl1002"));
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // Asks the frame, not the application, for its focus widget, so the check holds even if
        // the window has not become active.
        QCOMPARE(m_frame->focusWidget(), edit);
        QCOMPARE(panel.m_calls, QList<bool>{true});
        QCOMPARE(pellix::ui::InputPanelState(), 1);
        QVERIFY(m_frame->GetCommandBar()->Menus().isEmpty());
        SaveScreenshot(m_frame.get(), QStringLiteral("view131-login"));

        // Ctrl+T does nothing before the login.
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        m_frame->FindAccelerator(ID_OPTIONS)->trigger();
        QVERIFY(sink.Messages().isEmpty());
        QCOMPARE(m_frame->GetCurrentView()->GetTemplateId(), IDD_LOGIN);
    }

    // The frame's own view table leads to the real patient list after the login.
    void patientListView()
    {
        // A separate frame, because m_frame has a fake registered for the patient list.
        CMainFrame frame;
        QVERIFY(frame.Create());
        frame.show();
        frame.SendSwitchView(IDD_PATIENTLIST);
        QCOMPARE(frame.GetCurrentView()->GetTemplateId(), IDD_PATIENTLIST);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(frame.GetCommandBar()->Menus(), (QList<QMenu*>{frame.GetEditMenu(), frame.GetToolsMenu()}));
        // Checks the class by its name in the meta-object, so the view's header is not needed
        // here.
        QVERIFY(frame.GetCurrentView()->inherits("CPatientListView"));
        QCoreApplication::processEvents();
        SaveScreenshot(&frame, QStringLiteral("view132-frame"));
    }

    // Positions count separators too: the one at 1 in the Edit menu puts Cut at 2. The Tools menu
    // has its five entries at 0 to 4 with no gap.
    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("undo") << "Edit" << 0 << 57643 << "Undo"
                              << "Undo";
        QTest::newRow("cut") << "Edit" << 2 << 57635 << "Cut"
                             << "Cut";
        QTest::newRow("copy") << "Edit" << 3 << 57634 << "Copy"
                              << "Copy";
        QTest::newRow("paste") << "Edit" << 4 << 57637 << "Paste"
                               << "Paste";
        QTest::newRow("about") << "Tools" << 0 << 57664 << "About Pellix..."
                               << "About";
        QTest::newRow("import") << "Tools" << 1 << 32788 << "&Import XML..."
                                << "Allows you to import data into the program";
        QTest::newRow("options") << "Tools" << 2 << 32771 << "&Options..."
                                 << "Specify settings and parameters for the application";
        QTest::newRow("synchronize") << "Tools" << 3 << 32787 << "&Synchronize"
                                     << "Synchronize your data with the server";
        QTest::newRow("exit") << "Tools" << 4 << 32772 << "Exit"
                              << "Exits the application";
    }

    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(int, position);
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QMenu* m = menu == "Edit" ? m_frame->GetEditMenu() : m_frame->GetToolsMenu();
        QCOMPARE(m->title(), QStringLiteral("&") + menu); // the mnemonic; the bar shows the bare title
        QAction* action = m->actions().at(position);
        QCOMPARE(action->data().toInt(), id);
        QCOMPARE(action->text(), text);
        QCOMPARE(action->toolTip(), tooltip);
        QVERIFY(m_frame->GetEditMenu()->actions().at(1)->isSeparator());
        // Nine texts for the nine entries, four in Edit and five in Tools. The first shows their
        // form: a longer description, a line break, then the tooltip.
        QCOMPARE(m_frame->GetTooltipTexts().size(), 9);
        QCOMPARE(m_frame->GetTooltipTexts().at(0), QStringLiteral("Undo the last action\nUndo"));
    }

    // A wrong password is cleared, so the next try starts in an empty field that has the focus.
    void wrongPasswordIsCleared()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        m_frame->GetPreferences()->SetUserPassword(pellix::ui::PasswordDigest(QStringLiteral("Secret1")));
        m_frame->show();
        // QApplication::focusWidget() is null unless one of the program's windows is active, and
        // the focus check after the failure depends on it.
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        m_frame->SendSwitchView(IDD_LOGIN);
        auto* edit = m_frame->GetCurrentView()->findChild<QLineEdit*>(QStringLiteral("ctl1002"));
        QCOMPARE(edit->placeholderText(), QStringLiteral("Password"));

        QTest::keyClicks(edit, QStringLiteral("wrong"));
        // Return in the field has to work like a click on the login button.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(sink.Messages(), QList<Message>{kIncorrect});
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), edit);
        SaveScreenshot(m_frame.get(), QStringLiteral("view131-login-after-failure"));

        QTest::keyClicks(edit, QStringLiteral("Secret1"));
        QTest::keyClick(edit, Qt::Key_Return);
        DeliverSwitches(*m_frame);
        QCOMPARE(sink.Messages(), QList<Message>{kIncorrect});
        QCOMPARE(m_frame->GetCurrentView()->GetTemplateId(), IDD_PATIENTLIST);
        // A good try counts as well: one wrong and one right make 2.
        QCOMPARE(m_frame->GetLoginAttempts(), 2);
    }

    // F10 and the titles' mnemonics open the command bar's menus; not on the login screen, which has none.
    void menuKeys_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opened"); // the menu's object name; empty: none
        const int alt = int(Qt::AltModifier);
        QTest::newRow("F10") << 132 << int(Qt::Key_F10) << 0 << "menuEdit";
        QTest::newRow("Alt+E") << 132 << int(Qt::Key_E) << alt << "menuEdit";
        QTest::newRow("Alt+T") << 132 << int(Qt::Key_T) << alt << "menuTools";
        QTest::newRow("login: F10") << 131 << int(Qt::Key_F10) << 0 << QString();
        QTest::newRow("login: Alt+T") << 131 << int(Qt::Key_T) << alt << QString();
    }

    void menuKeys()
    {
        QFETCH(int, view);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, opened);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        m_frame->SendSwitchView(view);
        // With the login view Menus() is empty, so nothing is checked. Elsewhere the button must
        // exist and show its title without the mnemonic mark, although the menu's own title has
        // one.
        for (QMenu* menu : m_frame->GetCommandBar()->Menus()) {
            auto* button = qobject_cast<QToolButton*>(m_frame->GetCommandBar()->widgetForAction(menu->menuAction()));
            QVERIFY(button != nullptr);
            QVERIFY(!button->text().contains(u'&'));
        }

        // Looks from inside the menu's own event loop, should the key run one, and closes it.
        bool looked = false;
        QString seen;
        // The two start values differ, so the position check below fails if no menu was found.
        int menuLeft = -1;
        int buttonLeft = -2;
        // Has to be scheduled before the key is sent: if the menu's loop runs inside keyClick(),
        // no later line is reached until something closes the menu.
        QTimer::singleShot(100, [&] {
            looked = true;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                seen = menu->isVisible() ? menu->objectName() : QString();
                menuLeft = menu->x();
                QWidget* button = m_frame->GetCommandBar()->widgetForAction(menu->menuAction());
                buttonLeft = button->mapToGlobal(QPoint(0, 0)).x();
                SaveScreenshot(m_frame.get(), QStringLiteral("commandbar-") + menu->objectName());
                SaveScreenshot(menu, menu->objectName());
                menu->close();
            }
        });
        QTest::keyClick(m_frame.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // If the key opened nothing, keyClick() has returned at once and the timer is still due.
        // Waiting also keeps the locals it captures by reference alive until it has run.
        QTRY_VERIFY(looked);
        QCOMPARE(seen, opened);
        if (!opened.isEmpty()) {
            QCOMPARE(menuLeft, buttonLeft); // dropped from its own button
        }
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // Tools > Exit and the window's close button ask the same question, once.
    void exitAsks_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Exit, yes") << false << IDYES << true;
        QTest::newRow("Exit, no") << false << IDNO << false;
        QTest::newRow("close button, yes") << true << IDYES << true;
        QTest::newRow("close button, no") << true << IDNO << false;
    }

    void exitAsks()
    {
        QFETCH(bool, closeButton);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        // Queued in advance, because the question is asked and answered within the close or
        // trigger call below.
        sink.QueueAnswer(answer);
        m_frame->show();
        m_frame->SendSwitchView(IDD_PATIENTLIST);
        // QWindow::close() returns false when the window refuses the close event, so on this path
        // the return value is compared with the answer too.
        if (closeButton) {
            // The window system's close, as the title bar's button gives it.
            QCOMPARE(m_frame->windowHandle()->close(), closed);
        } else {
            m_frame->FindMenuAction(ID_EXIT)->trigger();
        }
        QCOMPARE(sink.Messages(), (QList<Message>{{QStringLiteral("Are you sure you want to exit?"),
                                                   QStringLiteral("Please confirm."), 0x24}}));
        // Closing only hides the window. The view and its data sets stay until cleanup() destroys
        // the frame, so the answer makes no difference to them.
        QCOMPARE(!m_frame->isVisible(), closed);
        QCOMPARE(m_frame->GetCurrentView()->GetTemplateId(), IDD_PATIENTLIST);
        QCOMPARE(m_destroyed, 0);
    }

    // A settings change (the input panel moved) lays the current view out again.
    void inputPanelRelayout()
    {
        m_frame->show();
        m_frame->SendSwitchView(IDD_PATIENTLIST);
        // The cast is valid because init() registered a CFakeView for this id.
        auto* view = static_cast<CFakeView*>(m_frame->GetCurrentView());
        // Read after show() and the switch, so layouts from those two do not count.
        const int before = view->m_layouts;
        pellix::ui::ShowInputPanel(false); // no panel: nothing happens
        QCOMPARE(view->m_layouts, before);
        CFakeInputPanel panel;
        pellix::ui::SetInputPanel(&panel);
        // The same call as before, now with a panel installed: it is passed on to the panel and
        // the view is laid out once more.
        pellix::ui::ShowInputPanel(false);
        QCOMPARE(panel.m_calls, QList<bool>{false});
        QCOMPARE(pellix::ui::InputPanelState(), 0);
        QCOMPARE(view->m_layouts, before + 1);
    }

private:
    // Declared before m_frame and therefore destroyed after it, so the directory outlives the
    // frame.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<CMainFrame> m_frame;
    // Number of data sets deleted since init(), raised through the pointer that each CFakeView was
    // given.
    int m_destroyed = 0;
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"

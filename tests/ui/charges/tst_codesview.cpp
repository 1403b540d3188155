/*
 * Drives the charges view through a real frame and database, pressing its buttons and then
 * checking the tree, the recorded messages and the table rows. Each test stores a patient with
 * charges, opens the view through the patient list (the launch test goes there directly), scripts
 * the dialog answers, clicks, and delivers the posted view switches. Answers must be set before
 * the click, because the click runs the dialogs at once. After a delivery the view may be a new
 * object, so tests fetch it again from the bench, which is rebuilt for each data row.
 */
#include "datamodel/Code.h"
#include "datamodel/CodeSet.h"
#include "ui/ViewTestSupport.h"
#include "ui/charges/CodesView.h"
#include "ui/controls/IconButton.h"
#include "ui/patients/PatientListView.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// One charge of a test visit: its day, hour, procedure and modifier ids, diagnosis ids.
struct ChargeSpec
{
    // Day of December 2026. With the hour it makes the procedure date: 20 and 9 give 2026-12-20
    // 09:15:00.
    int day;
    int hour;
    int cpt;
    // -1 stands for no modifier; -3 is the one row that StoreTestCodes puts in the MODIFIER table.
    int modifier;
    // May be shorter than the charge's diagnosis slots; AddTestCharge fills the rest with -1.
    QList<int> icd;
};

// Stores one patient whose visit holds the charges; returns the patient id.
int StorePatientWithCharges(CViewTestBench& bench, const QList<ChargeSpec>& charges)
{
    // StorePatients works on a patient set of its own, so the patient has to be loaded again below
    // before charges can be added.
    bench.StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                          COleDateTime(1961, 3, 7, 0, 0, 0), QStringLiteral("4B")}});
    CPatientSet set;
    set.ReloadAll();
    CPatient* patient = set.GetList()->GetAt(0);
    // SaveCurrent works on the current patient, so the loaded one is made current before its visit
    // is changed.
    set.GetList()->SetCurrent(patient);
    CPatientVisit* visit = patient->GetVisits().GetCurrent();
    for (const ChargeSpec& def : charges) {
        AddTestCharge(*visit, def.cpt, def.modifier, def.icd, COleDateTime(2026, 12, def.day, def.hour, 15, 0));
    }
    // AddTestCharge marks only the charge as modified; the patient and the visit above it are
    // marked here, before the save.
    patient->SetState(StateModified);
    visit->SetState(StateModified);
    set.SaveCurrent();
    return patient->GetPatientId();
}

// Uses the system locale's short format, so the expected text follows the machine the test runs on
// instead of one fixed date layout.
QString DayRoot(int day)
{
    return QStringLiteral("Procedure Date: ") + QLocale::system().toString(QDate(2026, 12, day), QLocale::ShortFormat);
}

// The tree as lines, children indented by two blanks a level.
QStringList TreeLines(const QTreeWidget* tree)
{
    QStringList lines;
    // Held in a std::function captured by reference so that the lambda can call itself. Depth 0 is
    // a day root, 1 a charge, and 2 a modifier or diagnosis text, which gets four blanks.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        lines << QString(2 * depth, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) {
            walk(item->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        walk(tree->topLevelItem(i), 0);
    }
    return lines;
}

// Null when the tree has no roots, and also when the first root has no children, since child(0)
// then returns null.
QTreeWidgetItem* FirstChargeItem(const QTreeWidget* tree)
{
    return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0)->child(0) : nullptr;
}

} // namespace

class TestCodesView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each data row, so no row sees charges or dropped tables from
    // another. The bench comes first because its constructor creates the database file that
    // StoreTestCodes writes to.
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        StoreTestCodes();
    }
    // Runs after a failed row too. Destroying the bench takes down the frame and clears the global
    // factories before the next bench sets its own.
    void cleanup() { m_bench.reset(); }

    // The tree of a visit's charges, one root per day.
    void tree_data()
    {
        QTest::addColumn<QList<ChargeSpec>>("charges");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no charges") << QList<ChargeSpec>{} << QStringList{};
        // Both charges share one root because only the day counts, not the hour. The second has no
        // diagnoses and so no child lines.
        QTest::newRow("two charges on one day")
            << QList<ChargeSpec>{{20, 9, 10, -1, {50}}, {20, 16, 11, -1, {}}}
            << QStringList{DayRoot(20), QStringLiteral("  X1001 Repair of small skin wound"),
                           QStringLiteral("    Y01.1 Open wound of the hand"),
                           QStringLiteral("  X1002 Drainage of skin abscess")};
        QTest::newRow("two days") << QList<ChargeSpec>{{20, 9, 10, -1, {}}, {21, 9, 12, -1, {}}}
                                  << QStringList{DayRoot(20), QStringLiteral("  X1001 Repair of small skin wound"),
                                                 DayRoot(21), QStringLiteral("  X1003 Removal of small lesion")};
        // The modifier shows twice: its code 25 in brackets on the charge line, and its text as
        // the first child. The diagnoses follow in the charge's slot order, 51 before 50, not in
        // id order.
        QTest::newRow("modifier 25 with two diagnoses")
            << QList<ChargeSpec>{{22, 10, 11, -3, {51, 50}}}
            << QStringList{DayRoot(22), QStringLiteral("  X1002 (25) Drainage of skin abscess"),
                           QStringLiteral("    Separate significant service, same day"),
                           QStringLiteral("    Y01.2 Skin abscess"),
                           QStringLiteral("    Y01.1 Open wound of the hand")};
    }

    void tree()
    {
        QFETCH(QList<ChargeSpec>, charges);
        QFETCH(QStringList, lines);
        StorePatientWithCharges(*m_bench, charges);
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        QVERIFY(view != nullptr);
        QCOMPARE(TreeLines(view->GetTree()), lines);
        // The grid above the tree shows just the patient whose charges are open, however many
        // charges there are.
        QCOMPARE(view->GetGrid()->GetItemCount(), 1);
        QCOMPARE(view->GetGrid()->GetItemText(0, 0), QStringLiteral("Adams, Grace"));
        // Delete stays hidden until a charge is selected, and nothing has been selected yet.
        QVERIFY(!view->GetButton(CCodesView::IDC_DELETE)->isVisible());
        // Repeat needs an earlier charge. These patients have no stored charge history either, so
        // an empty visit hides the button.
        QCOMPARE(view->GetButton(CCodesView::IDC_REPEAT)->isVisible(), !charges.isEmpty());
        QVERIFY(view->GetButton(CCodesView::IDC_ADD_CPT)->isVisible());
        QVERIFY(view->GetButton(CCodesView::IDC_BACK)->isVisible());
    }

    // Delete asks first; a stored charge loses its row, one never stored touches no row, a failed
    // delete keeps the charge and its item and says so.
    void deleteCharge_data()
    {
        QTest::addColumn<QString>("which"); // "stored", "unstored", "failing", "declined"
        QTest::newRow("stored") << "stored";
        QTest::newRow("never stored") << "unstored";
        QTest::newRow("database refuses") << "failing";
        QTest::newRow("answered No") << "declined";
    }

    void deleteCharge()
    {
        QFETCH(QString, which);
        // Two days give two roots with one charge each; only the first charge has a diagnosis line
        // under it.
        StorePatientWithCharges(*m_bench, {{20, 9, 10, -1, {50}}, {21, 9, 11, -1, {}}});
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        CRawDatabase raw;
        // The charge of day 20, which is the one to delete in all rows except the unstored one.
        QTreeWidgetItem* item = FirstChargeItem(view->GetTree());
        if (which == QStringLiteral("unstored")) {
            // A charge added in memory only, with the key -1 that a stored charge may also have.
            CPatientVisit* visit = view->GetCurrentPatient()->GetVisits().GetCurrent();
            auto charge = std::make_unique<CCharge>();
            charge->SetCptId(12);
            charge->SetProcDate(COleDateTime(2026, 12, 25, 8, 0, 0));
            visit->GetCharges().Add(std::move(charge));
            // The charge was added behind the view's back; running this command makes the tree
            // show it before its item is looked up.
            view->ExecuteCommand(ID_GRID_RESIZE_TO_FIT);
            // 25 December comes after the roots for the 20th and 21st, so the new day is at index
            // 2.
            item = view->GetTree()->topLevelItem(2)->child(0);
            // Checks the premise of this row: the selected item really belongs to a charge without
            // a key of its own.
            QCOMPARE(CCodesView::ItemCharge(item)->GetChargeId(), -1);
        }
        if (which == QStringLiteral("failing")) {
            // The table goes only after the view has loaded its charges, so the delete is the step
            // that fails and not the opening.
            QVERIFY(raw.Exec("DROP TABLE CHARGEHDR"));
        }
        // Selecting a charge item is what brings up the Delete button, which the click below
        // needs.
        view->GetTree()->setCurrentItem(item);
        QVERIFY(view->GetButton(CCodesView::IDC_DELETE)->isVisible());
        // With the table dropped there is nothing to count; the failing branch below does not use
        // this value.
        const QString before =
            which == QStringLiteral("failing") ? QString() : raw.Value("SELECT COUNT(*) FROM CHARGEHDR");
        // Queued ahead of the click because the question is asked and answered inside mouseClick.
        m_bench->m_sink.QueueAnswer(which == QStringLiteral("declined") ? IDNO : IDYES);
        QTest::mouseClick(view->GetButton(CCodesView::IDC_DELETE), Qt::LeftButton);

        const QList<Message> messages = m_bench->m_sink.Messages();
        QVERIFY(!messages.isEmpty());
        // The extra parentheses keep the macro from splitting the braced Message at its commas.
        QCOMPARE(messages.first(),
                 (Message{QStringLiteral("Are you sure you want to delete this procedure and it's corresponding "
                                         "diagnosis codes?"),
                          QStringLiteral("Please confirm."), MB_YESNO | MB_ICONQUESTION}));
        // Counts the charges held in memory, which the branches compare separately from the rows
        // in the table.
        const int charges = view->GetCurrentPatient()->GetVisits().GetCurrent()->GetCharges().GetCount();
        if (which == QStringLiteral("stored")) {
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), QString::number(before.toInt() - 1));
            QCOMPARE(charges, 1);
            // Five lines before: two roots, two charges and one diagnosis. Deleting the first
            // charge takes its diagnosis along and leaves three.
            QCOMPARE(TreeLines(view->GetTree()).size(), 3); // the emptied root stays until the next fill
        } else if (which == QStringLiteral("unstored")) {
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), before);
            // Three charges were in memory, the two stored ones and the added one, so two are left
            // while the table keeps its count. A delete by key alone could have hit a stored row.
            QCOMPARE(charges, 2);
        } else if (which == QStringLiteral("failing")) {
            QCOMPARE(messages.size(), 2);
            QCOMPARE(messages.at(1).caption, QStringLiteral("Error"));
            QVERIFY(messages.at(1).text.startsWith(QStringLiteral("The charge could not be deleted")));
            QCOMPARE(charges, 2);
            // The same item object is still current, so the failed delete neither removed it nor
            // rebuilt the tree.
            QCOMPARE(view->GetTree()->currentItem(), item);
        } else {
            // Only the question was shown; answering No ends the command without a further
            // message.
            QCOMPARE(messages.size(), 1);
            QCOMPARE(charges, 2);
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), before);
        }
    }

    // Add a charge: the procedure date first; OK hands the date and the browse kind to the code set.
    void addCharge_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("browseKind");
        QTest::newRow("CPT, OK") << int(CCodesView::IDC_ADD_CPT) << IDOK << 5;
        QTest::newRow("E/M, OK") << int(CCodesView::IDC_ADD_EM) << IDOK << 9;
        // Cancel expects -1 because the test itself sets that value before the click; it shows the
        // code set was left alone.
        QTest::newRow("CPT, Cancel") << int(CCodesView::IDC_ADD_CPT) << IDCANCEL << -1;
    }

    void addCharge()
    {
        QFETCH(int, button);
        QFETCH(int, answer);
        QFETCH(int, browseKind);
        StorePatientWithCharges(*m_bench, {});
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        // Kept across the view switches to check that the later view works with this very object.
        CCodeSet* codes = view->GetCodeSet();
        codes->SetBrowseKind(-1);
        const COleDateTime chosen(2026, 11, 30, 14, 5, 0);
        m_bench->m_dialogs.m_procedureDateAnswer = answer;
        m_bench->m_dialogs.m_procedureDate = chosen;
        QTest::mouseClick(view->GetButton(button), Qt::LeftButton);
        // The OK path switches to the code browser and back again, so delivery runs twice. After
        // Cancel there is no switch to deliver.
        m_bench->Deliver();
        m_bench->Deliver();
        QCOMPARE(m_bench->m_dialogs.m_procedureDates, 1);
        auto* shown = m_bench->Current<CCodesView>();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->GetCodeSet(), codes); // the code set travels with the map
        QCOMPARE(codes->GetBrowseKind(), browseKind);
        if (answer == IDOK) {
            QCOMPARE(codes->GetProcedureDate(), chosen);
            // This database holds no codes: the code browser says so and comes back here.
            QCOMPARE(m_bench->m_sink.Messages(),
                     (QList<Message>{{QStringLiteral("No codes in this category.\n"), QStringLiteral("Info"),
                                      MB_OK | MB_ICONEXCLAMATION}}));
        } else {
            // Cancel keeps the same view object, not merely a view of the same kind.
            QCOMPARE(shown, view);
        }
    }

    // Repeat last charge: a copy with the new date, its codes found again; its two failures.
    void repeatLastCharge_data()
    {
        QTest::addColumn<QString>("trouble"); // "", "code gone", "save fails", "cancel"
        QTest::newRow("repeated") << QString();
        QTest::newRow("procedure no longer in the code set") << QStringLiteral("code gone");
        QTest::newRow("the save fails") << QStringLiteral("save fails");
        QTest::newRow("date cancelled") << QStringLiteral("cancel");
    }

    void repeatLastCharge()
    {
        QFETCH(QString, trouble);
        // Has a modifier and two diagnoses, so the copy can be checked for more than the procedure
        // id.
        StorePatientWithCharges(*m_bench, {{20, 9, 10, -3, {50, 51}}});
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        QVERIFY(view->GetButton(CCodesView::IDC_REPEAT)->isVisible());
        CRawDatabase raw;
        if (trouble == QStringLiteral("code gone")) {
            // Removed once the view is open: the charge can still be offered for repeating, but
            // the search for its procedure at the click finds nothing.
            QVERIFY(raw.Exec("DELETE FROM CODE WHERE ID = 10"));
        }
        if (trouble == QStringLiteral("save fails")) {
            QVERIFY(raw.Exec("DROP TABLE CHARGEHDR"));
        }
        m_bench->m_dialogs.m_procedureDateAnswer = trouble == QStringLiteral("cancel") ? IDCANCEL : IDOK;
        m_bench->m_dialogs.m_procedureDate = COleDateTime(2026, 12, 24, 11, 0, 0);
        QTest::mouseClick(view->GetButton(CCodesView::IDC_REPEAT), Qt::LeftButton);
        m_bench->Deliver();

        const QList<Message> messages = m_bench->m_sink.Messages();
        if (trouble.isEmpty()) {
            QVERIFY(messages.isEmpty());
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), QStringLiteral("2"));
            // Sorting by date puts the copy of 24 December ahead of the original of the 20th. The
            // expected text reads procedure 10, modifier -3, diagnoses 50 and 51, an empty third
            // slot as -1, and source 1.
            QCOMPARE(raw.Value("SELECT CPT_ID || '|' || MOD_ID || '|' || ICD_ID1 || '|' || ICD_ID2 || '|' || ICD_ID3 "
                               "|| '|' || SOURCE FROM CHARGEHDR ORDER BY PROC_DATE_DT DESC"),
                     QStringLiteral("10|-3|50|51|-1|1"));
            // The view was made again and shows both days.
            auto* again = m_bench->Current<CCodesView>();
            QVERIFY(again != view);
            QCOMPARE(again->GetTree()->topLevelItemCount(), 2);
        } else if (trouble == QStringLiteral("code gone")) {
            QCOMPARE(messages,
                     (QList<Message>{{QStringLiteral("Cannot find the previous CPT code in the current database!"),
                                      QStringLiteral("Sorry"), MB_OK | MB_ICONEXCLAMATION}}));
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), QStringLiteral("1"));
            // Without a new charge there is no view switch, so the old view stays in place.
            QCOMPARE(m_bench->m_frame->GetCurrentView(), view);
        } else if (trouble == QStringLiteral("save fails")) {
            // Guards the call to last() below. Only the final message is fixed; others may come
            // before it.
            QVERIFY(!messages.isEmpty());
            QCOMPARE(
                messages.last(),
                (Message{QStringLiteral("Failed to save patient object, previous charge not cloned as new charge."),
                         QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}));
        } else {
            QVERIFY(messages.isEmpty());
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), QStringLiteral("1"));
            QCOMPARE(m_bench->m_frame->GetCurrentView(), view);
        }
    }

    // Repeat last charge of a visit without charges, from the patient's stored charge history, which
    // names no source: the procedure is looked for in the codes, then the CPT favourites, then the
    // E/M codes, and the new charge takes the source of the table it was found in.
    void repeatFromHistory_data()
    {
        QTest::addColumn<QString>("tables"); // where the procedure's texts are stored
        QTest::addColumn<QString>("stored"); // CPT_ID|SOURCE of the new charge; empty: none made
        QTest::newRow("code") << QStringLiteral("CODE") << QStringLiteral("70|1");
        QTest::newRow("CPT favourite") << QStringLiteral("CPT_FAVORITE") << QStringLiteral("-70|2");
        QTest::newRow("E/M code") << QStringLiteral("EMCODE") << QStringLiteral("-71|3");
        QTest::newRow("favourite and E/M: the favourite")
            << QStringLiteral("CPT_FAVORITE,EMCODE") << QStringLiteral("-70|2");
        QTest::newRow("nowhere") << QString() << QString();
    }

    void repeatFromHistory()
    {
        QFETCH(QString, tables);
        QFETCH(QString, stored);
        StorePatientWithCharges(*m_bench, {});
        CRawDatabase raw;
        // Written before OpenCharges so that the patient is loaded with this history. No WHERE is
        // needed, as one patient is stored.
        QVERIFY(raw.Exec("UPDATE Patient SET EXTENDED_XML = '<charge_history procdate=\"38000\" "
                         "cpt_desc1=\"E205\" cpt_desc2=\"Established patient, detailed visit\" "
                         "icd1_desc1=\"Y01.2\" icd1_desc2=\"Skin abscess\"/>'"));
        // The three tables get the same texts but different ids, so the id stored with the new
        // charge tells which table the search settled on.
        const QHash<QString, int> ids = {
            {QStringLiteral("CODE"), 70}, {QStringLiteral("CPT_FAVORITE"), -70}, {QStringLiteral("EMCODE"), -71}};
        // Skipping empty parts makes the "nowhere" row insert nothing; otherwise the empty string
        // would yield one empty table name and a broken statement.
        for (const QString& table : tables.split(u',', Qt::SkipEmptyParts)) {
            const QByteArray row = "INSERT INTO " + table.toLatin1() + " VALUES (" + QByteArray::number(ids[table]) +
                                   ", -1, -1, 2, 'E205', 'Established patient, detailed visit', 1, "
                                   "'2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')";
            QVERIFY2(raw.Exec(row.constData()), row.constData());
        }
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        // The visit has no charges, so here the history alone makes the button appear.
        QVERIFY(view->GetButton(CCodesView::IDC_REPEAT)->isVisible());
        m_bench->m_dialogs.m_procedureDateAnswer = IDOK;
        m_bench->m_dialogs.m_procedureDate = COleDateTime(2026, 12, 24, 11, 0, 0);
        QTest::mouseClick(view->GetButton(CCodesView::IDC_REPEAT), Qt::LeftButton);
        m_bench->Deliver();

        if (stored.isEmpty()) {
            QCOMPARE(m_bench->m_sink.Messages(),
                     (QList<Message>{{QStringLiteral("Cannot find the previous CPT code in the current database!"),
                                      QStringLiteral("Sorry"), MB_OK | MB_ICONEXCLAMATION}}));
            QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), QStringLiteral("0"));
            return;
        }
        QCOMPARE(m_bench->m_sink.Messages(), QList<Message>());
        // The history's Y01.2 is found again as diagnosis 51, so the "code" row expects 70|1|51.
        // Comparing the whole list also proves that exactly one charge was stored.
        QCOMPARE(raw.Rows("SELECT CPT_ID || '|' || SOURCE || '|' || ICD_ID1 FROM CHARGEHDR"),
                 QStringList{stored + QStringLiteral("|51")});
        // The charges view made again shows the procedure by its texts.
        auto* again = m_bench->Current<CCodesView>();
        QVERIFY(again != view);
        const QTreeWidgetItem* charge = FirstChargeItem(again->GetTree());
        QVERIFY(charge != nullptr);
        QCOMPARE(charge->text(0), QStringLiteral("E205 Established patient, detailed visit"));
    }

    // Tools > Synchronize from the charges view with the tree focused. The patients are deleted
    // before the dialog runs; while it runs and when it closes, keys reach the focused widget, and
    // nothing of the old view may read them.
    void synchronizeFromCharges()
    {
        StorePatientWithCharges(*m_bench, {{20, 9, 10, -1, {50}}, {21, 9, 11, -1, {}}});
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        QVERIFY(view != nullptr);
        // Key presses and focusWidget depend on an active window, so the frame is made active
        // before the tree takes the focus.
        QApplication::setActiveWindow(m_bench->m_frame.get());
        view->GetTree()->setFocus();
        QTest::keyClick(view->GetTree(), Qt::Key_Down);
        QVERIFY(view->GetTree()->currentItem() != nullptr);

        bool ranWithoutTheView = false;
        // Runs inside the trigger() call below, while the captured locals are still alive. The
        // flag starts false, so the test also fails if the dialog is never opened.
        m_bench->m_dialogs.m_onSync = [&](CSyncClient&) {
            ranWithoutTheView = m_bench->m_frame->GetCurrentView() == nullptr;
            // The dialog closes; the frame's window is active again and the keys go where the focus is.
            QApplication::setActiveWindow(m_bench->m_frame.get());
            // Lets pending activation and focus events arrive first, so that the keys go to the
            // widget that really has the focus by then.
            QApplication::processEvents();
            if (QWidget* focused = QApplication::focusWidget()) {
                QTest::keyClick(focused, Qt::Key_Down);
                QTest::keyClick(focused, Qt::Key_Up);
            }
            return IDOK;
        };
        QAction* synchronize = nullptr;
        // Looks for the action by its command id, so the test does not depend on the menu text.
        for (QAction* action : m_bench->m_frame->GetToolsMenu()->actions()) {
            if (action->data().toInt() == ID_SYNCHRONIZE) {
                synchronize = action;
            }
        }
        QVERIFY(synchronize != nullptr);
        synchronize->trigger();
        QCOMPARE(m_bench->m_dialogs.m_syncs, 1);
        QVERIFY(ranWithoutTheView);
        // The patient list appears only after this delivery; during the synchronisation the frame
        // had no current view.
        m_bench->Deliver();
        QVERIFY(m_bench->Current<CPatientListView>() != nullptr);
    }

    void backToPatientList()
    {
        StorePatientWithCharges(*m_bench, {});
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        QTest::mouseClick(view->GetButton(CCodesView::IDC_BACK), Qt::LeftButton);
        m_bench->Deliver();
        QCOMPARE(m_bench->m_frame->GetCurrentView()->GetTemplateId(), int(IDD_PATIENTLIST));
    }

    // Started by the other program with a patient to charge, without a login password: the
    // charges of the stored patient of those names (any letter case).
    void launchStart()
    {
        StorePatientWithCharges(*m_bench, {{20, 9, 10, -1, {}}});
        CLaunchData data;
        data.firstName = "GRACE";
        data.lastName = "adams";
        // Set after the bench is built, since its constructor clears the launch data, and before
        // Show, which creates the frame and opens the view.
        pellix::launch::g_launchData = data;
        pellix::launch::LaunchDataPresent = 1;
        pellix::launch::LaunchPending = 1;
        // Goes straight to the charges without the patient list, so the patient can only come from
        // the launch data.
        m_bench->Show(IDD_CODES);
        auto* view = m_bench->Current<CCodesView>();
        QVERIFY(view->GetCurrentPatient() != nullptr);
        QCOMPARE(view->GetCurrentPatient()->GetAccount(), QStringLiteral("100231"));
        QCOMPARE(view->GetTree()->topLevelItemCount(), 1);
        QVERIFY(view->GetButton(CCodesView::IDC_LAUNCH)->isVisible());
        CRawDatabase raw;
        // Still one patient: the launch matched the stored one despite the different letter case
        // and did not add a second.
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM Patient"), QStringLiteral("1"));
    }

    void screenshot()
    {
        StorePatientWithCharges(*m_bench, {{20, 9, 10, -1, {50}}, {20, 16, 11, -3, {51, 50}}, {21, 9, 12, -1, {}}});
        OpenCharges();
        auto* view = m_bench->Current<CCodesView>();
        // Selecting a charge makes the Delete button part of the picture.
        view->GetTree()->setCurrentItem(FirstChargeItem(view->GetTree()));
        // This picture is thrown away; drawing the frame once and then handling events lets the
        // layout settle before the one that is saved.
        m_bench->m_frame->grab();
        QApplication::processEvents();
        SaveScreenshot(m_bench->m_frame.get(), QStringLiteral("view134-charges"));
        // Drawing stays on after the grid was filled with its drawing off.
        QVERIFY(view->GetGrid()->viewport()->updatesEnabled());
    }

private:
    // The patient list, then its first patient's charges.
    void OpenCharges()
    {
        // Tests store their single patient before calling this, so row 0 is that patient.
        m_bench->Show(IDD_PATIENTLIST);
        auto* list = m_bench->m_frame->GetCurrentView();
        auto* grid = list->findChild<CGridListCtrl*>(QStringLiteral("ctl1004"));
        // A failed check returns from this helper only; the calling test carries on after the
        // call.
        QVERIFY(grid != nullptr);
        grid->SetItemSelected(0, true);
        QTest::mouseClick(list->findChild<CIconButton*>(QStringLiteral("ctl1010")), Qt::LeftButton);
        // The click only posts the switch; the charges view is current after this delivery.
        m_bench->Deliver();
    }

    // Held by pointer so that init and cleanup can build and destroy it around each data row.
    std::unique_ptr<CViewTestBench> m_bench;
};

// Supplies the main function with the application object that the widgets need. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCodesView)
#include "tst_codesview.moc"

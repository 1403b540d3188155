// The code browser driven through the real views on a real database that holds the sample code sets:
// the road of one charge from the patient list to its stored CHARGEHDR row, the other roads (E/M,
// favourites, modifier, no diagnosis, back), the tick limit, search, sort and the screens.
#include "datamodel/Code.h"
#include "datamodel/CodeSet.h"
#include "ui/ViewTestSupport.h"
#include "ui/charges/CodesView.h"
#include "ui/charges/DrillDownView.h"
#include "ui/controls/IconButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using Message = CRecordingMessageSink::Message;
using namespace Qt::StringLiterals;

namespace {

// The scripted date dialog hands this moment to the browser, and the stored-row checks expect it
// as the text "2026-11-30 14:05:00". Change the constant and those literals together.
const COleDateTime kProcedureDate(2026, 11, 30, 14, 5, 0);

// Reads the texts in the order the rows are shown, so comparing the result checks the sorting as
// well as the content. An empty grid gives an empty list.
QStringList Column(const CGridListCtrl* list, int column)
{
    QStringList texts;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        texts << list->GetItemText(row, column);
    }
    return texts;
}

// Gives the first row whose first column equals the text exactly, or -1 when there is none. The
// row is valid only until the list is sorted or refilled, so callers look it up again instead of
// keeping it.
int RowOf(const CDrillDownView* view, const QString& code)
{
    return int(Column(view->GetList(), 0).indexOf(code));
}

// Reads the check boxes themselves, from top to bottom, so it can be compared with the view's own
// tick counter.
QStringList CheckedCodes(const CDrillDownView* view)
{
    QStringList codes;
    for (int row = 0; row < view->GetList()->GetItemCount(); ++row) {
        if (view->GetList()->GetCheck(row)) {
            codes << view->GetList()->GetItemText(row, 0);
        }
    }
    return codes;
}

// The stored id of a code text in the table of that name.
QString IdOf(const char* table, const QString& text)
{
    // Ids are looked up by text, so the expectations do not depend on the order in which the
    // samples were imported. The statement stays in a named array because the pointer passed on
    // must outlive the call.
    const QByteArray sql = QByteArray("SELECT ID FROM ") + table + " WHERE STRING1 = '" + text.toUtf8() + "'";
    return CRawDatabase().Value(sql.constData());
}

// Joins a charge into one string, so that a single comparison covers every column and, without a
// WHERE clause, also shows a surplus row. In SQL a NULL in one column would make the whole string
// NULL, so the checks rely on unused slots holding -1.
const char kChargeColumns[] = "SELECT CPT_ID || '|' || MOD_ID || '|' || ICD_ID1 || '|' || ICD_ID2 || '|' || ICD_ID3 || "
                              "'|' || ICD_ID4 || '|' || SOURCE || '|' || PROC_DATE_DT FROM CHARGEHDR";

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from its namesake
// ending in _data. The helpers stand in a plain private section so that they are not run as tests.
class TestDrillDownView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and before every data row, so each one starts with the imported
    // samples, one patient and no charge. That is why the checks can expect the whole CHARGEHDR
    // table to hold just their own row.
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        ImportSamples();
        m_bench->StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QStringLiteral("4B")}});
    }
    // Qt Test calls this after a failed test too, so a bench never reaches the next one.
    void cleanup() { m_bench.reset(); }

    // The main road: categories to a leaf's code, accept, two ICD-9 ticks, accept, stored.
    void cptChargeEndToEnd()
    {
        CDrillDownView* view = OpenBrowser(CCodesView::IDC_ADD_CPT);
        QVERIFY(view != nullptr);
        // The tests pin the modes as plain numbers: 5 for CPT categories, 6 for procedure codes, 8
        // for modifier groups, 9 for E/M groups, 10 for linked ICD-9 codes, 12 for ICD-9
        // favourites and 13 for CPT favourites.
        QCOMPARE(view->GetMode(), 5);
        QCOMPARE(view->GetTitle(), u"CPT-[My CPT Favorites]"_s);
        QCOMPARE(Column(view->GetList(), 0), (QStringList{u"My CPT Favorites"_s, u"X1001-X1017"_s, u"X1018-X1034"_s,
                                                          u"X1035-X1040"_s, u"X1041-X1046"_s, u"X1047-X1050"_s}));
        // The favourites entry is only a way into another list, so no code object stands behind
        // its row.
        QVERIFY(view->RowCode(0) == nullptr);
        QVERIFY(view->GetButton(CDrillDownView::IDC_BACK)->isVisible());
        QVERIFY(!view->GetButton(CDrillDownView::IDC_ACCEPT)->isVisible());

        Tap(view, u"X1001-X1017"_s);
        QCOMPARE(view->GetTitle(), u"CPT-[X1001-X1017]"_s);
        QCOMPARE(Column(view->GetList(), 1),
                 (QStringList{u"Wound repair"_s, u"Lesion removal"_s, u"Incision & drainage"_s}));
        Tap(view, u"X1001-X1006"_s);
        QCOMPARE(view->GetMode(), 6);
        QCOMPARE(view->GetTitle(), u"Procedure Codes"_s);
        QCOMPARE(Column(view->GetList(), 0),
                 (QStringList{u"X1001"_s, u"X1002"_s, u"X1003"_s, u"X1004"_s, u"X1005"_s, u"X1006"_s}));
        // Arriving at the codes selects none of them, so there is nothing to accept until the next
        // tap.
        QVERIFY(!view->GetButton(CDrillDownView::IDC_ACCEPT)->isVisible());
        Tap(view, u"X1003"_s);
        QVERIFY(view->GetButton(CDrillDownView::IDC_ACCEPT)->isVisible());
        QVERIFY(view->GetButton(CDrillDownView::IDC_MODIFIERS)->isVisible());
        Click(view, CDrillDownView::IDC_ACCEPT);

        QCOMPARE(view->GetMode(), 10);
        QCOMPARE(view->GetTitle(), u"ICD-9-[X1003]"_s);
        // The linked codes, by description.
        QCOMPARE(Column(view->GetList(), 1), (QStringList{u"Open wound of forearm, without complication"_s,
                                                          u"Open wound of lower leg, without complication"_s,
                                                          u"Open wound of scalp, without complication"_s}));
        // Masked with the flag, so that other extended styles of the list do not matter here.
        QCOMPARE(view->GetList()->GetExtendedStyle() & LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
        // The list is ordered by description, so Y01.5 stands above Y01.1. The expected slots
        // below therefore differ from what code order would give.
        view->GetList()->SetCheck(RowOf(view, u"Y01.5"_s), true);
        view->GetList()->SetCheck(RowOf(view, u"Y01.1"_s), true);
        QCOMPARE(view->GetTickedCount(), 2);
        Click(view, CDrillDownView::IDC_ACCEPT);
        m_bench->Deliver();

        auto* charges = m_bench->Current<CCodesView>();
        QVERIFY(charges != nullptr);
        QCOMPARE(charges->GetTree()->topLevelItemCount(), 1);
        // The tree has three levels: a top item, the charge below it and the charge's diagnoses
        // below that.
        QTreeWidgetItem* item = charges->GetTree()->topLevelItem(0)->child(0);
        QCOMPARE(item->text(0), u"X1003 Repair of large skin wound, over 7.5 cm"_s);
        // Slots in row order: Y01.5 (row 1) before Y01.1 (row 2).
        QCOMPARE(item->childCount(), 2);
        QCOMPARE(item->child(0)->text(0), u"Y01.5 Open wound of lower leg, without complication"_s);
        QVERIFY(m_bench->m_sink.Messages().isEmpty());

        FreeDataManagerCache();
        // Same order as kChargeColumns: procedure, no modifier, two diagnoses, two empty slots,
        // source and date. Source 1 marks a code reached through the categories; the other roads
        // show 2 for a CPT favourite and 3 for E/M.
        const QString expected = QStringList{IdOf("CODE", u"X1003"_s),
                                             u"-1"_s,
                                             IdOf("CODE", u"Y01.5"_s),
                                             IdOf("CODE", u"Y01.1"_s),
                                             u"-1"_s,
                                             u"-1"_s,
                                             u"1"_s,
                                             u"2026-11-30 14:05:00"_s}
                                     .join(u'|');
        QCOMPARE(CRawDatabase().Rows(kChargeColumns), QStringList{expected});
    }

    // The other roads, each ending in the charges view: what is stored, step by step.
    void roads_data()
    {
        // Each step is a verb, a colon and an argument. The verbs tap, tick and click act on the
        // view, mode, title, list and selected check it, and shoot takes a picture. A click names
        // its button by number: 1012 accepts, 1013 opens the modifiers, 1015 saves without a
        // diagnosis and 1024 goes back.
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("stored"); // CPT|MOD|ICD1..4|SOURCE as table:text, or empty
        // An E/M code leads to the ICD-9 favourites (mode 12), not to linked codes, so the
        // diagnosis id comes from ICD_FAVORITE. The list step is split at commas, so the names in
        // it must not contain one.
        QTest::newRow("E/M group, member, ICD favourites")
            << int(CCodesView::IDC_ADD_EM)
            << QStringList{u"title:EM Procedure Codes"_s,
                           u"list:New patient visits,Established patient visits,Hospital day "
                           u"visits,Consultations"_s,
                           u"tap:Established patient visits"_s,
                           u"title:EM Procedure Codes"_s,
                           u"tap:E113"_s,
                           u"click:1012"_s,
                           u"mode:12"_s,
                           u"title:ICD-9-[E113]"_s,
                           u"tick:Y10.4"_s,
                           u"click:1012"_s}
            << u"EMCODE:E113|-1|ICD_FAVORITE:Y10.4|-1|-1|-1|3"_s;
        // Here the procedure id comes from CPT_FAVORITE even though X1035 also lies in a category,
        // and the source is 2. The two ticks fill the first two slots and leave -1 in the others.
        QTest::newRow("CPT favourite") << int(CCodesView::IDC_ADD_CPT)
                                       << QStringList{u"tap:My CPT Favorites"_s,
                                                      u"mode:13"_s,
                                                      u"title:My CPT Favorites"_s,
                                                      u"tap:X1035"_s,
                                                      u"click:1012"_s,
                                                      u"mode:12"_s,
                                                      u"tick:Y20.1"_s,
                                                      u"tick:Y01.3"_s,
                                                      u"click:1012"_s}
                                       << u"CPT_FAVORITE:X1035|-1|ICD_FAVORITE:Y20.1|ICD_FAVORITE:Y01.3|-1|-1|2"_s;
        // Accept is clicked three times with three meanings: it takes modifier 25 and returns to
        // the codes, then takes X1014, then stores the charge. The code must still be selected
        // after the return, or the second click would have nothing to accept.
        QTest::newRow("modifier 25, code selected again")
            << int(CCodesView::IDC_ADD_CPT)
            << QStringList{u"tap:X1001-X1017"_s, u"tap:X1013-X1017"_s, u"tap:X1014"_s, u"title:Procedure Codes"_s,
                           u"click:1013"_s, u"mode:8"_s, u"tap:General"_s, u"title:Modifiers"_s, u"tap:25"_s,
                           u"click:1012"_s, u"mode:6"_s, u"selected:X1014"_s,
                           // The chosen modifier shows before the charge is saved.
                           u"title:Procedure Codes (25)"_s, u"click:1012"_s, u"mode:10"_s,
                           u"title:ICD-9-[X1014 (25)]"_s, u"shoot:view316-modifier-shown"_s, u"tick:Y02.4"_s,
                           u"click:1012"_s}
            << u"CODE:X1014|MODIFIER:25|CODE:Y02.4|-1|-1|-1|1"_s;
        // Y21.2 is ticked on purpose: saving without a diagnosis has to ignore the tick and leave
        // all four slots at -1.
        QTest::newRow("save without diagnosis")
            << int(CCodesView::IDC_ADD_CPT)
            << QStringList{u"tap:X1035-X1040"_s, u"tap:X1036"_s, u"click:1012"_s, u"tick:Y21.2"_s, u"click:1015"_s}
            << u"CODE:X1036|-1|-1|-1|-1|-1|1"_s;
        // Nothing is ticked here, so accept falls back to the selected row and puts Y32.3 in the
        // first slot.
        QTest::newRow("accept with the selected row only")
            << int(CCodesView::IDC_ADD_CPT)
            << QStringList{u"tap:X1041-X1046"_s, u"tap:X1043"_s, u"click:1012"_s, u"tap:Y32.3"_s, u"click:1012"_s}
            << u"CODE:X1043|-1|CODE:Y32.3|-1|-1|-1|1"_s;
        // Three taps go down to the codes, and four clicks on back are needed: three climb to the
        // top categories and the fourth leaves the browser. The empty last column means that no
        // charge may be stored.
        QTest::newRow("back at each level")
            << int(CCodesView::IDC_ADD_CPT) << QStringList{u"tap:X1018-X1034"_s, u"tap:X1024-X1034"_s,
                                                           u"tap:X1024-X1029"_s, u"mode:6"_s,
                                                           u"click:1024"_s,      u"title:CPT-[X1024-X1034]"_s,
                                                           u"click:1024"_s,      u"title:CPT-[X1018-X1034]"_s,
                                                           u"click:1024"_s,      u"title:CPT-[My CPT Favorites]"_s,
                                                           u"click:1024"_s}
            << QString();
        QTest::newRow("back from an E/M group")
            << int(CCodesView::IDC_ADD_EM)
            << QStringList{u"tap:Consultations"_s, u"click:1024"_s, u"mode:9"_s, u"click:1024"_s} << QString();
    }

    void roads()
    {
        QFETCH(int, button);
        QFETCH(QStringList, steps);
        QFETCH(QString, stored);
        CDrillDownView* view = OpenBrowser(button);
        QVERIFY(view != nullptr);
        for (const QString& step : steps) {
            const QString what = step.section(u':', 0, 0);
            // Takes everything after the first colon, so an argument may itself contain colons.
            const QString arg = step.section(u':', 1);
            if (what == u"tap"_s) {
                Tap(view, arg);
            } else if (what == u"tick"_s) {
                QVERIFY2(RowOf(view, arg) >= 0, qPrintable(step));
                view->GetList()->SetCheck(RowOf(view, arg), true);
            } else if (what == u"click"_s) {
                Click(view, arg.toInt());
            } else if (what == u"mode"_s) {
                QCOMPARE(view->GetMode(), arg.toInt());
            } else if (what == u"title"_s) {
                QCOMPARE(view->GetTitle(), arg);
            } else if (what == u"list"_s) {
                QCOMPARE(Column(view->GetList(), 0), arg.split(u','));
            } else if (what == u"shoot"_s) {
                Shoot(arg);
            } else if (what == u"selected"_s) {
                QCOMPARE(view->GetList()->GetSelectedRows(), QList<int>{RowOf(view, arg)});
            }
            // A failed check inside Tap or Click returns only from that helper. Without this test
            // the loop would go on with the view in the wrong state and bury the first error under
            // later ones.
            if (QTest::currentTestFailed()) {
                qWarning("at step %s", qPrintable(step));
                return;
            }
        }
        m_bench->Deliver();
        QVERIFY(m_bench->Current<CCodesView>() != nullptr);
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
        FreeDataManagerCache();
        const QStringList rows = CRawDatabase().Rows(kChargeColumns);
        if (stored.isEmpty()) {
            QVERIFY(rows.isEmpty());
            return;
        }
        QStringList expected;
        for (const QString& part : stored.split(u'|')) {
            const QString table = part.section(u':', 0, 0);
            // A part with a colon is looked up, so "CODE:X1014" becomes the id of X1014 in CODE. A
            // part without one, such as -1 or the source, is taken as it stands.
            expected << (part.contains(u':') ? IdOf(table.toLatin1().constData(), part.section(u':', 1)) : part);
        }
        expected << u"2026-11-30 14:05:00"_s;
        QCOMPARE(rows, QStringList{expected.join(u'|')});
        // The comparison above showed that this id is the one stored in CPT_ID. For E/M codes and
        // CPT favourites it must be negative.
        if (stored.startsWith(u"EMCODE"_s) || stored.startsWith(u"CPT_FAVORITE"_s)) {
            QVERIFY(expected.first().toInt() < 0);
        }
    }

    // A fifth tick is refused with the message and undone; four stay ticked and all four are stored.
    void fifthTickRefused()
    {
        CDrillDownView* view = ToIcdList(u"X1001-X1006"_s, u"X1001"_s);
        const QStringList codes = Column(view->GetList(), 0);
        // The test needs at least five linked codes, so this stops it early if the samples change.
        QCOMPARE(codes.size(), 6);
        // Rows 0 to 3 fill the four slots, and row 4 is the tick that has to be refused.
        for (int row = 0; row < 5; ++row) {
            view->GetList()->SetCheck(row, true);
        }
        QCOMPARE(m_bench->m_sink.Messages(), (QList<Message>{{u"You cannot select more than 4 ICD 9 codes."_s,
                                                              u"Sorry."_s, MB_OK | MB_ICONEXCLAMATION}}));
        // The boxes and the counter are checked separately, since a refused tick could be taken
        // back in one and left in the other.
        QCOMPARE(CheckedCodes(view), codes.mid(0, 4));
        QCOMPARE(view->GetTickedCount(), 4);
        Click(view, CDrillDownView::IDC_ACCEPT);
        m_bench->Deliver();
        FreeDataManagerCache();
        const QString row = CRawDatabase().Value("SELECT ICD_ID1 || '|' || ICD_ID2 || '|' || ICD_ID3 || '|' || ICD_ID4 "
                                                 "FROM CHARGEHDR");
        QStringList ids;
        // Slot 1 must hold the code of row 0, slot 2 that of row 1 and so on, so a change in slot
        // order fails here as well.
        for (int i = 0; i < 4; ++i) {
            ids << IdOf("CODE", codes.at(i));
        }
        QCOMPARE(row, ids.join(u'|'));
    }

    // A double activation of accept stores one charge; the view ignores commands once it leaves.
    void oneAcceptOneCharge()
    {
        CDrillDownView* view = ToIcdList(u"X1001-X1006"_s, u"X1002"_s);
        view->GetList()->SetCheck(0, true);
        // The commands go straight to the view because Click insists on a visible button. All
        // three arrive before Deliver, and the last would add a second charge, without a
        // diagnosis, if the view still listened.
        view->ExecuteCommand(CDrillDownView::IDC_ACCEPT);
        view->ExecuteCommand(CDrillDownView::IDC_ACCEPT);
        view->ExecuteCommand(CDrillDownView::IDC_SAVE_NO_DIAGNOSIS);
        m_bench->Deliver();
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM CHARGEHDR"), u"1"_s);
        // The charges view shows its codes after the ICD-9 map was cleared.
        auto* charges = m_bench->Current<CCodesView>();
        QCOMPARE(charges->GetTree()->topLevelItem(0)->child(0)->childCount(), 1);
    }

    // An empty first listing says so and returns to the charges view once the frame is done.
    void emptyFirstListing()
    {
        QVERIFY(CRawDatabase().Exec("DELETE FROM EMCODE"));
        // OpenBrowser would not do here, because it ends with Deliver and the browser would
        // already be gone. The test has to see the state in between, with the message shown and
        // the browser still current.
        OpenCharges();
        auto* charges = m_bench->Current<CCodesView>();
        m_bench->m_dialogs.m_procedureDateAnswer = IDOK;
        QTest::mouseClick(charges->GetButton(CCodesView::IDC_ADD_EM), Qt::LeftButton);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{{u"No codes in this category.\n"_s, u"Info"_s, MB_OK | MB_ICONEXCLAMATION}}));
        QVERIFY(m_bench->Current<CDrillDownView>() != nullptr);
        m_bench->Deliver();
        QVERIFY(m_bench->Current<CCodesView>() != nullptr);
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM CHARGEHDR"), u"0"_s);
    }

    // Description search in any letter case, a miss, code prefix search, find next without wrap.
    void search_data()
    {
        QTest::addColumn<int>("field"); // 0 code, 1 description
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // codes in the order find next visits them
        // The expected codes follow the order of their descriptions, which is why Y01.6 comes
        // before Y01.4.
        QTest::newRow("description, other case")
            << 1 << u"OPEN WOUND OF F"_s << QStringList{u"Y01.2"_s, u"Y01.6"_s, u"Y01.4"_s};
        QTest::newRow("description, miss") << 1 << u"heart"_s << QStringList{};
        QTest::newRow("code prefix") << 0 << u"y01.1"_s << QStringList{u"Y01.1"_s};
        QTest::newRow("code prefix, several")
            << 0 << u"Y01"_s << QStringList{u"Y01.2"_s, u"Y01.6"_s, u"Y01.4"_s, u"Y01.3"_s, u"Y01.5"_s, u"Y01.1"_s};
    }

    void search()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        CDrillDownView* view = ToIcdList(u"X1001-X1006"_s, u"X1001"_s);
        QVERIFY(!view->GetSearchText()->isVisible());
        // The search button works in two steps: the first click shows the text and field controls,
        // the second runs the search and hides them again.
        Click(view, CDrillDownView::IDC_SEARCH);
        QVERIFY(view->GetSearchText()->isVisible());
        QVERIFY(view->GetSearchField()->isVisible());
        QVERIFY(!view->GetButton(CDrillDownView::IDC_ACCEPT)->isVisible());
        QCOMPARE(view->GetSearchField()->currentText(), u"Description"_s);
        view->GetSearchField()->setCurrentIndex(field);
        view->GetSearchText()->setText(text);
        Click(view, CDrillDownView::IDC_SEARCH);
        QVERIFY(!view->GetSearchText()->isVisible());
        if (found.isEmpty()) {
            QCOMPARE(m_bench->m_sink.Messages(),
                     (QList<Message>{{u"No partial match on your criteria."_s, u"Not found"_s, MB_OK}}));
            QVERIFY(!view->GetButton(CDrillDownView::IDC_FIND_NEXT)->isVisible());
            return;
        }
        QStringList visited;
        // The search itself selects the first match. With no selection, value gives row -1, where
        // first would assert on an empty list.
        visited << view->GetList()->GetItemText(view->GetList()->GetSelectedRows().value(0, -1), 0);
        // Starts at 1 because the first match is already visited: three matches take two clicks on
        // find next.
        for (int i = 1; i < found.size(); ++i) {
            QVERIFY(view->GetButton(CDrillDownView::IDC_FIND_NEXT)->isVisible());
            Click(view, CDrillDownView::IDC_FIND_NEXT);
            QCOMPARE(view->GetList()->GetSelectedCount(), 1);
            visited << view->GetList()->GetItemText(view->GetList()->GetSelectedRows().first(), 0);
        }
        QCOMPARE(visited, found);
        // Past the last match: no wrap-around to the first, and find next is gone.
        view->ExecuteCommand(CDrillDownView::IDC_FIND_NEXT);
        // The command before this was sent directly because the button may already be hidden on
        // the last match, and Click would then fail.
        QVERIFY(!view->GetButton(CDrillDownView::IDC_FIND_NEXT)->isVisible());
        // With a single match the first is also the last, so it may stay selected and says nothing
        // about wrapping.
        if (found.size() > 1) {
            QVERIFY(!view->GetList()->GetSelectedRows().contains(RowOf(view, found.first())));
        }
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

    // Searches repeated in one listing, also after the rows were sorted by code, still visit the
    // matches in description order, each finding its own words.
    void searchAgain()
    {
        CDrillDownView* view = ToIcdList(u"X1001-X1006"_s, u"X1001"_s);
        // Puts the rows in code order first, so that the visits below cannot follow description
        // order just by walking down the list.
        ClickHeader(view, 0);
        QCOMPARE(CDrillDownView::SortColumn(), 0);
        const auto visit = [&](const QString& text) {
            Click(view, CDrillDownView::IDC_SEARCH);
            view->GetSearchField()->setCurrentIndex(1);
            view->GetSearchText()->setText(text);
            Click(view, CDrillDownView::IDC_SEARCH);
            QStringList visited;
            // Any message in the sink counts as a miss. An old message must therefore be cleared
            // before the next call, or that call would return an empty list without visiting a
            // match.
            if (!m_bench->m_sink.Messages().isEmpty()) {
                return visited; // not found
            }
            // There are two ways out: find next disappears on the last match, or the click past it
            // leaves nothing selected.
            while (view->GetList()->GetSelectedCount() == 1) {
                visited << view->GetList()->GetItemText(view->GetList()->GetSelectedRows().first(), 0);
                if (!view->GetButton(CDrillDownView::IDC_FIND_NEXT)->isVisible()) {
                    break;
                }
                Click(view, CDrillDownView::IDC_FIND_NEXT);
            }
            return visited;
        };
        const QStringList wounds{u"Y01.2"_s, u"Y01.6"_s, u"Y01.4"_s};
        QCOMPARE(visit(u"wound of f"_s), wounds);
        QCOMPARE(visit(u"Open Wound Of F"_s), wounds);
        // No description contains "Y01", though it is the prefix of several codes, so a search by
        // description must not look at the code column.
        QCOMPARE(visit(u"Y01"_s), QStringList{});
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{{u"No partial match on your criteria."_s, u"Not found"_s, MB_OK}}));
        QVERIFY(!view->GetButton(CDrillDownView::IDC_FIND_NEXT)->isVisible());
        // Needed before the last visit, which would otherwise take the old message for its own
        // miss.
        m_bench->m_sink.Clear();
        QCOMPARE(visit(u"wound of f"_s), wounds);
    }

    // Clicking "Code" in a fresh view: ascending, then descending; equal codes keep their order.
    void sortByCode()
    {
        CDrillDownView* view = OpenBrowser(CCodesView::IDC_ADD_CPT);
        Tap(view, u"X1001-X1017"_s);
        Tap(view, u"X1007-X1012"_s);
        // The sort state is read through static functions, and searchAgain has sorted by code
        // before this in a full run. These two checks show that a new browser starts over at
        // column 0, descending, so the first click on that header turns it to ascending.
        QCOMPARE(CDrillDownView::SortColumn(), 0);
        QCOMPARE(CDrillDownView::SortAscending(), false);
        const QStringList listed = Column(view->GetList(), 0);
        // The expected orders are worked out from the listed codes by plain string comparison, so
        // they follow the samples.
        QStringList ascending = listed;
        std::sort(ascending.begin(), ascending.end());
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        // Selected before sorting, so that the check further down can tell whether the selection
        // moved with the code or stayed on its row number.
        Tap(view, u"X1010"_s);
        ClickHeader(view, 0);
        QVERIFY(CDrillDownView::SortAscending());
        QCOMPARE(Column(view->GetList(), 0), ascending);
        ClickHeader(view, 0);
        QVERIFY(!CDrillDownView::SortAscending());
        QCOMPARE(Column(view->GetList(), 0), descending);
        // The selection follows its row.
        QCOMPARE(view->GetList()->GetSelectedRows(), QList<int>{RowOf(view, u"X1010"_s)});
        // Then by description, ascending (a new column keeps the direction flag).
        ClickHeader(view, 1);
        QCOMPARE(CDrillDownView::SortColumn(), 1);
        QStringList descriptions = Column(view->GetList(), 1);
        // Walking backwards in ascending order means the rows descend from top to bottom. The
        // second click on the code header had left the direction descending, and changing the
        // column did not reset it.
        QVERIFY(std::is_sorted(descriptions.rbegin(), descriptions.rend()));
    }

    // Favourites: the ticked ICD-9 codes, or the selected code; the message says how many.
    void saveFavorites_data()
    {
        QTest::addColumn<QString>("what"); // "ticked", "cpt"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("added");
        QTest::newRow("two ticked ICD-9 codes")
            << u"ticked"_s << u"Successfully saved 2 favorite(s)"_s << u"ICD_FAVORITE"_s << 2;
        QTest::newRow("selected CPT code")
            << u"cpt"_s << u"Successfully saved 1 favorite(s)"_s << u"CPT_FAVORITE"_s << 1;
    }

    void saveFavorites()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        QFETCH(QString, table);
        QFETCH(int, added);
        const QByteArray count = "SELECT COUNT(*) FROM " + table.toLatin1();
        // The samples already contain favourites, so the test compares the growth and not the
        // total.
        const int before = CRawDatabase().Value(count.constData()).toInt();
        CDrillDownView* view = nullptr;
        if (what == u"ticked"_s) {
            view = ToIcdList(u"X1001-X1006"_s, u"X1004"_s);
            // Rows 0 and 2 leave a gap, so the count has to come from the ticks and not from a run
            // of rows. X1004 therefore needs at least three linked codes.
            view->GetList()->SetCheck(0, true);
            view->GetList()->SetCheck(2, true);
        } else {
            view = OpenBrowser(CCodesView::IDC_ADD_CPT);
            Tap(view, u"X1035-X1040"_s);
            Tap(view, u"X1039"_s);
        }
        Click(view, CDrillDownView::IDC_SAVE_FAVORITES);
        QCOMPARE(m_bench->m_sink.Messages(), (QList<Message>{{message, u"Success"_s, MB_OK}}));
        QCOMPARE(CRawDatabase().Value(count.constData()).toInt(), before + added);
    }

    // The database refuses the favourite: the user is told, and nothing is added.
    void saveFavoriteRefused()
    {
        // The trigger makes each insert into this table fail while reading still works, so the
        // browser opens as usual and only the save meets the error.
        QVERIFY(CRawDatabase().Exec("CREATE TRIGGER REFUSE BEFORE INSERT ON CPT_FAVORITE "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const int before = CRawDatabase().Value("SELECT COUNT(*) FROM CPT_FAVORITE").toInt();
        CDrillDownView* view = OpenBrowser(CCodesView::IDC_ADD_CPT);
        Tap(view, u"X1035-X1040"_s);
        Tap(view, u"X1039"_s);
        Click(view, CDrillDownView::IDC_SAVE_FAVORITES);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{{u"Failed to save favorite(s)"_s, u"Error"_s, MB_OK | MB_ICONEXCLAMATION}}));
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM CPT_FAVORITE").toInt(), before);
        QCOMPARE(view->GetMode(), 6); // still in the list, to try again
    }

    // The database refuses the charge: the user reads why, and no row claims to be stored.
    void chargeSaveRefused()
    {
        // Only inserts into CHARGEHDR fail, so the whole road up to accept stays normal.
        QVERIFY(CRawDatabase().Exec("CREATE TRIGGER REFUSE BEFORE INSERT ON CHARGEHDR "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        CDrillDownView* view = ToIcdList(u"X1001-X1006"_s, u"X1003"_s);
        view->GetList()->SetCheck(0, true);
        Click(view, CDrillDownView::IDC_ACCEPT);
        m_bench->Deliver();
        const QList<Message> messages = m_bench->m_sink.Messages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).text, u"Failed to save patient visit information"_s);
        // Only the beginning is fixed, since the text goes on with details after the bracket. On
        // failure the full message is printed.
        QVERIFY2(messages.at(1).text.startsWith(u"Unable to save patient ("_s), qPrintable(messages.at(1).text));
        QVERIFY(m_bench->Current<CCodesView>() != nullptr);
        FreeDataManagerCache();
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM CHARGEHDR"), u"0"_s);
    }

    // Apart from the checks in the helpers, this only produces pictures and does not judge what
    // they show.
    void screenshots()
    {
        CDrillDownView* view = OpenBrowser(CCodesView::IDC_ADD_CPT);
        Shoot(u"view316-categories"_s);
        Tap(view, u"X1001-X1017"_s);
        Tap(view, u"X1001-X1006"_s);
        Tap(view, u"X1002"_s);
        Shoot(u"view316-codes"_s);
        Click(view, CDrillDownView::IDC_MODIFIERS);
        Tap(view, u"General"_s);
        Tap(view, u"26"_s);
        Shoot(u"view316-modifiers"_s);
        // The first accept takes modifier 26 and returns to the codes, the second takes X1002 and
        // opens its ICD-9 list.
        Click(view, CDrillDownView::IDC_ACCEPT);
        Click(view, CDrillDownView::IDC_ACCEPT);
        view->GetList()->SetCheck(0, true);
        // Ticking row 3 needs a code with at least four linked diagnoses.
        view->GetList()->SetCheck(3, true);
        Shoot(u"view316-icd9"_s);
        Click(view, CDrillDownView::IDC_SEARCH);
        view->GetSearchText()->setText(u"hand"_s);
        Shoot(u"view316-search"_s);
        // The frame goes but the bench and its database stay, so the E/M part can open a new
        // frame. Widgets marked with deleteLater are removed by the next line, because deferred
        // deletes would otherwise wait for a return to the event loop.
        m_bench->m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CDrillDownView* em = OpenBrowser(CCodesView::IDC_ADD_EM);
        QVERIFY(em != nullptr);
        Shoot(u"view316-em-groups"_s);
        Tap(em, u"New patient visits"_s);
        Shoot(u"view316-em-members"_s);
    }

private:
    // Leaves the charges view of the first listed patient open. The QVERIFY returns only from this
    // helper, so callers have to look for the view themselves, as OpenBrowser does.
    void OpenCharges()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* list = m_bench->m_frame->GetCurrentView();
        auto* grid = list->findChild<CGridListCtrl*>(QStringLiteral("ctl1004"));
        QVERIFY(grid != nullptr);
        grid->SetItemSelected(0, true);
        QTest::mouseClick(list->findChild<CIconButton*>(QStringLiteral("ctl1010")), Qt::LeftButton);
        m_bench->Deliver();
    }

    // The patient list, its patient's charges, Add CPT or Add E/M with the scripted date.
    CDrillDownView* OpenBrowser(int button)
    {
        OpenCharges();
        auto* charges = m_bench->Current<CCodesView>();
        if (charges == nullptr) {
            return nullptr;
        }
        // The answers must be in place before the click, because the view asks for the procedure
        // date while handling it.
        m_bench->m_dialogs.m_procedureDateAnswer = IDOK;
        m_bench->m_dialogs.m_procedureDate = kProcedureDate;
        QTest::mouseClick(charges->GetButton(button), Qt::LeftButton);
        m_bench->Deliver();
        return m_bench->Current<CDrillDownView>();
    }

    // The linked ICD-9 codes of a code of a category under "X1001-X1017".
    CDrillDownView* ToIcdList(const QString& category, const QString& code)
    {
        CDrillDownView* view = OpenBrowser(CCodesView::IDC_ADD_CPT);
        Tap(view, u"X1001-X1017"_s);
        Tap(view, category);
        Tap(view, code);
        Click(view, CDrillDownView::IDC_ACCEPT);
        return view;
    }

    // Selecting a row is all it takes: a category opens at once, while a code is only selected and
    // waits for accept. The text has to match the first column exactly.
    void Tap(CDrillDownView* view, const QString& code)
    {
        const int row = RowOf(view, code);
        QVERIFY2(row >= 0, qPrintable(code));
        view->GetList()->SetItemSelected(row, true);
    }

    void Click(CDrillDownView* view, int id)
    {
        CIconButton* button = view->GetButton(id);
        // A user cannot press a hidden button, so this fails with the button's id instead of
        // passing through a click that could not happen.
        QVERIFY2(button->isVisible(), qPrintable(QString::number(id)));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void ClickHeader(CDrillDownView* view, int column)
    {
        QHeaderView* header = view->GetList()->header();
        // Aims at the middle of the section, away from the edges where a press would start a
        // resize. A section at 100 that is 80 wide is hit at 140.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // The click goes to the viewport because item views, headers included, receive their mouse
        // events there.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    void Shoot(const QString& name)
    {
        // The returned picture is dropped; rendering the frame once makes pending layout happen
        // before the events are processed and the real picture is saved.
        m_bench->m_frame->grab();
        QApplication::processEvents();
        SaveScreenshot(m_bench->m_frame.get(), name);
    }

    // Filled by init and emptied by cleanup, so it is valid throughout a test. Views and the frame
    // reached through it must not be kept longer.
    std::unique_ptr<CViewTestBench> m_bench;
};

// Creates the application object the widgets need and runs the class. The moc file is included
// after it because a Q_OBJECT class defined in a source file needs its generated code in the same
// unit.
QTEST_MAIN(TestDrillDownView)
#include "tst_drilldownview.moc"

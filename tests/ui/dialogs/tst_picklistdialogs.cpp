/*
 * Checks the pick-list dialogs, one for choosing from and editing a list and one for the text of a
 * single entry, against a real database file. CPickListBench sets up the database and a pick-list
 * set, and Attach hands its list to the dialog. RunSteps plays a script of user steps, with
 * AnswerEntryDialog queued ahead of each step that opens the nested dialog. The tests then compare
 * three places: the rows on screen, the list in memory and the rows in the file. They part on
 * purpose, since additions and edits wait for a save while a deletion goes to the file at once.
 */
#include "../../database/DatabaseTestSupport.h"
#include "database/DataManagerCreator.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "datamodel/PickListSet.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/dialogs/EditEntryDialog.h"
#include "ui/dialogs/EditListDialog.h"
#include "ui/kit/Resources.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using Message = CRecordingMessageSink::Message;

namespace {

// A category the new database leaves empty, so the test owns every entry in it.
constexpr int kCategory = 8;

// Shown after the delete question when the database refuses, and compared as a whole.
const Message kDeleteFailed{QStringLiteral("Unable to delete Key/Value (Pick List) record."), QStringLiteral("Error"),
                            MB_ICONWARNING};

// MB_DEFBUTTON2 makes No the default button, so pressing Enter without reading deletes nothing.
Message DeleteQuestion(const QString& value)
{
    return {QStringLiteral("Delete \"%1\" from the list?").arg(value), QStringLiteral("Edit List"),
            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2};
}

// An entry's id serves as its mark: 1 is chosen, 0 is left unticked by an accepted multiple
// choice, and -1 is what the tests use for an entry that was never marked.
QStringList Marks(const CKeyValueList& list)
{
    QStringList marks;
    for (const auto& entry : list) {
        marks << QString::number(entry->GetId());
    }
    return marks;
}

// Reads the list in memory, which can differ from both the screen and the file.
QStringList Values(const CKeyValueList& list)
{
    QStringList values;
    for (const auto& entry : list) {
        values << entry->GetValue();
    }
    return values;
}

// Reads what the control shows, so a row that was not refreshed differs from Values.
QStringList Rows(const CGridListCtrl& list)
{
    QStringList rows;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        rows << list.GetItemText(row, 0);
    }
    return rows;
}

// Ticks belong to the dialog's list control. They reach the marks only on OK, so the two are read
// separately.
QStringList Checks(const CGridListCtrl& list)
{
    QStringList checks;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        checks << (list.GetCheck(row) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return checks;
}

// A real encrypted database in a device root of its own, and the pick-list set of one category filled
// through the program's own set and read back from the file, as the patient editor has it.
class CPickListBench
{
public:
    explicit CPickListBench(const QStringList& values, int category = kCategory)
    {
        // The order matters: the creator is registered before anything asks for a data manager,
        // and the sink is in place before the database is touched, so a message is recorded
        // instead of shown.
        pellix::ui::InitResources();
        RegisterSqlCeDataManagerCreator();
        m_scoped = std::make_unique<CScopedMessageSink>(&m_sink);
        {
            // The manager lives for this block only and is gone before the set makes its first
            // access.
            CSqlCeDataManager creator;
        }
        m_set = std::make_unique<CPickListSet>();
        m_set->SetCategory(category);
        for (const QString& value : values) {
            m_set->AddNew()->SetValue(value);
        }
        // With no values nothing is written, and the bench shows what the new database already
        // holds in that category.
        if (!values.isEmpty()) {
            m_set->SaveAll();
        }
        // Reading back replaces the freshly made entries by ones that come from the file, with
        // their real keys.
        m_set->Reload();
    }
    ~CPickListBench()
    {
        // The set goes before the cached data managers are freed, and the sink is detached last so
        // that it still catches messages from both steps.
        m_set.reset();
        FreeDataManagerCache();
        m_scoped.reset();
    }
    // The bench holds a sink that is registered by address, and dialogs hold pointers into its
    // set, so a copy would make no sense.
    CPickListBench(const CPickListBench&) = delete;
    CPickListBench& operator=(const CPickListBench&) = delete;

    // The dialog gets plain pointers to the list and the set, so the bench must outlive it; the
    // tests declare the bench first for that reason.
    void Attach(CEditListDialog& dialog, bool multiple) const
    {
        dialog.SetList(m_set->GetList());
        dialog.SetPickListSet(m_set.get());
        dialog.SetMultipleChoice(multiple);
    }
    // "key|value" of the stored rows of the category, in key order.
    QStringList Stored() const
    {
        // Asks the database directly and not through the set, so unsaved changes cannot appear
        // here. A row reads like "12|Alpha".
        const QByteArray sql = QByteArrayLiteral("SELECT IKEY, VALUE FROM PICKLIST WHERE CATEGORY_ID = ") +
                               QByteArray::number(m_set->GetCategory()) + QByteArrayLiteral(" ORDER BY IKEY");
        return CRawDatabase().Rows(sql.constData());
    }
    // Taken over the whole table and not one category, because a new key follows the largest of
    // them all.
    int LargestKey() const { return CRawDatabase().Value("SELECT MAX(IKEY) FROM PICKLIST").toInt(); }
    CKeyValueList& List() const { return *m_set->GetList(); }

    // Declared first and therefore destroyed last, after everything that uses the files in its
    // device root.
    CTestDevice m_device;
    CRecordingMessageSink m_sink;
    std::unique_ptr<CPickListSet> m_set;

private:
    // Holds the registration of m_sink. It is declared after the sink and reset in the destructor,
    // so it never refers to a destroyed one.
    std::unique_ptr<CScopedMessageSink> m_scoped;
};

// Clicks the middle of the row, away from its check box, so the row is selected and its tick stays
// as it is.
void ClickRow(CGridListCtrl* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(row, 0)).center());
}

// Answers the next Edit Entry dialog: records the text it opened with, then types `text` over it and
// ends it with "ok", "enter", "cancel" or "escape".
void AnswerEntryDialog(const QString& text, const QString& how, QString* opened = nullptr)
{
    // This must be called before the click that opens the dialog, because that click returns only
    // when the dialog has ended. The lambda copies the text and the ending since it runs later,
    // but `opened` is a pointer, so the caller's string must still exist then.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<CEditEntryDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        if (opened != nullptr) {
            *opened = dialog->GetEdit()->text();
        }
        // The old text is removed by a key of its own, because typing an empty `text` sends no key
        // and would leave it standing.
        dialog->GetEdit()->selectAll();
        QTest::keyClick(dialog->GetEdit(), Qt::Key_Delete);
        QTest::keyClicks(dialog->GetEdit(), text);
        if (how == QStringLiteral("ok")) {
            QTest::mouseClick(dialog->GetOkButton(), Qt::LeftButton);
        } else if (how == QStringLiteral("cancel")) {
            QTest::mouseClick(dialog->GetCancelButton(), Qt::LeftButton);
        } else if (how == QStringLiteral("enter")) {
            QTest::keyClick(dialog->GetEdit(), Qt::Key_Return);
        } else {
            // Any other word ends up here as Escape.
            QTest::keyClick(dialog->GetEdit(), Qt::Key_Escape);
        }
    });
}

// Runs the steps in an open Edit List dialog: "select N", "check N" (a tap on its box), "space N"
// (select and Space), "checked N" / "unchecked N" (asserts), "add TEXT", "edit TEXT", "delete", and
// the ending "ok", "enter", "escape" or "close".
void RunSteps(CEditListDialog& dialog, const QString& steps)
{
    // The dialog must already be open and laid out, since the steps click on row and box
    // positions.
    CGridListCtrl* list = dialog.GetList();
    for (const QString& step : steps.split(u',', Qt::SkipEmptyParts)) {
        // The verb ends at the first space and the argument is all the rest, so "add Echo Foxtrot"
        // adds "Echo Foxtrot". A comma cannot be part of an argument because it separates the
        // steps.
        const QString verb = step.section(u' ', 0, 0);
        const QString arg = step.section(u' ', 1);
        if (verb == QStringLiteral("select")) {
            ClickRow(list, arg.toInt());
        } else if (verb == QStringLiteral("check")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->CheckBoxRect(arg.toInt()).center());
        } else if (verb == QStringLiteral("space")) {
            // The click makes the row current, and Space then toggles the tick of the current row.
            // The click itself must not tick, or the two would cancel out.
            ClickRow(list, arg.toInt());
            QTest::keyClick(list, Qt::Key_Space);
        } else if (verb == QStringLiteral("checked") || verb == QStringLiteral("unchecked")) {
            QCOMPARE(list->GetCheck(arg.toInt()), verb == QStringLiteral("checked"));
        } else if (verb == QStringLiteral("add")) {
            // Queued first: the mouse click on the next line does not return before the nested
            // dialog is answered.
            AnswerEntryDialog(arg, QStringLiteral("ok"));
            QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
        } else if (verb == QStringLiteral("edit")) {
            AnswerEntryDialog(arg, QStringLiteral("ok"));
            QTest::mouseClick(dialog.GetEditButton(), Qt::LeftButton);
        } else if (verb == QStringLiteral("delete")) {
            // The delete question goes to the message sink, so the test must have queued its
            // answer before running this step.
            QTest::mouseClick(dialog.GetDeleteButton(), Qt::LeftButton);
        } else if (verb == QStringLiteral("ok")) {
            QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
        } else if (verb == QStringLiteral("enter")) {
            // Sent to the list, so this also checks that the key works while the list has the
            // focus.
            QTest::keyClick(list, Qt::Key_Return);
        } else if (verb == QStringLiteral("escape")) {
            QTest::keyClick(list, Qt::Key_Escape);
        } else if (verb == QStringLiteral("close")) {
            dialog.close();
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

// The entries are saved in this order, so row number, list index and position in key order agree:
// Bravo is number 1 in all three.
const QStringList kEntries = {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                              QStringLiteral("Delta")};

} // namespace

// Each test builds its own bench with a new database, so a test may even drop the table without
// harming the next one.
class TestPickListDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The choice in single and multiple mode: the result text, the marks, and that nothing is stored.
    void choose_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QString>("marksBefore");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("marksAfter");

        // Single mode reads the selection and writes no marks, so all four stay -1.
        QTest::newRow("single: the selected entry") << false << "-1,-1,-1,-1"
                                                    << "select 2,ok" << true << "Charlie"
                                                    << "-1,-1,-1,-1";
        // The mark already on Bravo must survive too: in single mode marks are neither read for
        // the result nor changed.
        QTest::newRow("single: Enter is OK") << false << "-1,1,-1,-1"
                                             << "select 1,enter" << true << "Bravo"
                                             << "-1,1,-1,-1";
        QTest::newRow("single: nothing selected gives an empty text") << false << "-1,-1,-1,-1"
                                                                      << "ok" << true << ""
                                                                      << "-1,-1,-1,-1";
        QTest::newRow("single: Escape cancels") << false << "-1,-1,-1,-1"
                                                << "select 1,escape" << false << ""
                                                << "-1,-1,-1,-1";
        // Charlie is ticked before Alpha, but the result follows the list. OK writes a mark for
        // every entry, so the unticked ones go from -1 to 0.
        QTest::newRow("multiple: checked entries in list order, one comma")
            << true << "-1,-1,-1,-1"
            << "check 2,check 0,ok" << true << "Alpha,Charlie"
            << "1,0,1,0";
        // Bravo is ticked from its mark when the dialog opens. Space adds Delta, which gives
        // "Bravo,Delta" and the marks 0,1,0,1.
        QTest::newRow("multiple: a mark shows as a tick and counts")
            << true << "-1,1,-1,-1"
            << "checked 1,unchecked 0,space 3,ok" << true << "Bravo,Delta"
            << "0,1,0,1";
        // With no tick left the selected row supplies the text, so the result is "Charlie". Its
        // mark is still 0, because only ticks become marks.
        QTest::newRow("multiple: nothing checked, a row selected")
            << true << "-1,1,-1,-1"
            << "check 1,unchecked 1,select 2,enter" << true << "Charlie"
            << "0,0,0,0";
        // Empty text is a valid, accepted result; the marks are still written as 0.
        QTest::newRow("multiple: nothing checked or selected") << true << "-1,-1,-1,-1"
                                                               << "ok" << true << ""
                                                               << "0,0,0,0";
        // Alpha was ticked and Bravo unticked on screen, yet the marks stay as they were, since
        // ticks are written back only on OK.
        QTest::newRow("multiple: Escape leaves the marks") << true << "-1,1,-1,-1"
                                                           << "check 0,check 1,escape" << false << ""
                                                           << "-1,1,-1,-1";
        QTest::newRow("multiple: closing the window is Cancel") << true << "-1,-1,-1,-1"
                                                                << "check 0,close" << false << ""
                                                                << "-1,-1,-1,-1";
    }

    void choose()
    {
        QFETCH(bool, multiple);
        QFETCH(QString, marksBefore);
        QFETCH(QString, steps);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        QFETCH(QString, marksAfter);
        CPickListBench bench(kEntries);
        const QStringList stored = bench.Stored();
        // Makes sure that the bench really stored the four entries, so that comparing with
        // `stored` later means something.
        QCOMPARE(stored.size(), 4);
        const QStringList marks = marksBefore.split(u',');
        for (int i = 0; i < marks.size(); ++i) {
            // The marks are set before the dialog is shown, because it takes its first ticks from
            // them.
            bench.List().GetAt(i)->SetId(marks.at(i).toInt());
        }

        CEditListDialog dialog;
        bench.Attach(dialog, multiple);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(Rows(*dialog.GetList()), kEntries);
        RunSteps(dialog, steps);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.GetResultText(), result);
        QCOMPARE(Marks(bench.List()).join(u','), marksAfter);
        // Choosing may change marks but neither the texts nor the file, so values and stored rows
        // are compared with the state before.
        QCOMPARE(Values(bench.List()), kEntries);
        QCOMPARE(bench.Stored(), stored);
        QCOMPARE(bench.m_sink.Messages(), QList<Message>{});
    }

    // Add and Edit change the list in memory; the owner's save after OK stores a new entry under the
    // largest key plus one and the pick list's category, and a changed one under its own key.
    void addAndEdit_data()
    {
        QTest::addColumn<QString>("action"); // "add" or "edit" (of row 1)
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("add, OK") << "add"
                                 << "Echo"
                                 << "ok" << QStringList{"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
        QTest::newRow("add, Enter") << "add"
                                    << "Echo Foxtrot"
                                    << "enter" << QStringList{"Alpha", "Bravo", "Charlie", "Delta", "Echo Foxtrot"};
        // An empty text is accepted like any other and makes a fifth row.
        QTest::newRow("add an empty text") << "add"
                                           << ""
                                           << "ok" << QStringList{"Alpha", "Bravo", "Charlie", "Delta", ""};
        QTest::newRow("add, Cancel") << "add"
                                     << "Echo"
                                     << "cancel" << kEntries;
        QTest::newRow("add, Escape") << "add"
                                     << "Echo"
                                     << "escape" << kEntries;
        QTest::newRow("edit, OK") << "edit"
                                  << "Bravo two"
                                  << "ok" << QStringList{"Alpha", "Bravo two", "Charlie", "Delta"};
        QTest::newRow("edit, Cancel") << "edit"
                                      << "Bravo two"
                                      << "cancel" << kEntries;
    }

    void addAndEdit()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QStringList, rows);
        CPickListBench bench(kEntries);
        const QStringList stored = bench.Stored();
        // Both keys are noted before the dialog opens, as the save at the end must use exactly
        // these.
        const int nextKey = bench.LargestKey() + 1;
        const int bravoKey = bench.List().GetAt(1)->GetKey();

        CEditListDialog dialog;
        bench.Attach(dialog, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QString opened;
        if (action == QStringLiteral("add")) {
            AnswerEntryDialog(text, how, &opened);
            QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
            QCOMPARE(opened, QString());
        } else {
            // Edit acts on the selected row, so Bravo is clicked first.
            ClickRow(dialog.GetList(), 1);
            AnswerEntryDialog(text, how, &opened);
            QTest::mouseClick(dialog.GetEditButton(), Qt::LeftButton);
            // Edit starts with the entry's present text, while Add above starts empty.
            QCOMPARE(opened, QStringLiteral("Bravo"));
        }
        // Ending the nested dialog, by OK or by Cancel, must not end the list dialog.
        QVERIFY(dialog.isVisible());
        QCOMPARE(Rows(*dialog.GetList()), rows);
        QCOMPARE(Values(bench.List()), rows);
        // Nothing reaches the file before the owner saves.
        QCOMPARE(bench.Stored(), stored);
        const bool changed = how == QStringLiteral("ok") || how == QStringLiteral("enter");
        if (changed) {
            // The new or edited entry stays selected, so OK picks it.
            const QString chosen = action == QStringLiteral("add") ? text : QStringLiteral("Bravo two");
            // Single mode returns the selected entry, so the text also shows which row is
            // selected.
            QTest::keyClick(dialog.GetList(), Qt::Key_Return);
            QCOMPARE(dialog.GetResultText(), chosen);
        } else {
            // After a cancelled entry dialog the list dialog itself is still ended with OK, so the
            // save below checks that nothing was left behind.
            QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
        }
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The result is 1 in the cancelled rows too, where there is nothing to store, so it tells
        // success and not the number of entries saved.
        QCOMPARE(bench.m_set->SaveAll(), 1);
        QStringList expected = stored;
        if (changed && action == QStringLiteral("add")) {
            // The new key is the largest, so the row comes last in key order. If the largest key
            // was 40, the row reads "41|Echo".
            expected << QStringLiteral("%1|%2").arg(nextKey).arg(text);
            // The save also fills in the entry in memory: an entry fresh from the dialog has -1
            // for both key and category.
            const CKeyValue* added = bench.List().GetAt(4);
            QCOMPARE(added->GetKey(), nextKey);
            QCOMPARE(added->GetCategory(), kCategory);
        } else if (changed) {
            // An edited entry keeps its key, so its place in key order stays 1 and no row is
            // added.
            expected[1] = QStringLiteral("%1|Bravo two").arg(bravoKey);
            QCOMPARE(bench.List().GetAt(1)->GetKey(), bravoKey);
        }
        QCOMPARE(bench.Stored(), expected);
        QCOMPARE(bench.m_sink.Messages(), QList<Message>{});
    }

    // Cancel after adding or changing entries: the list is read again from the file, so nothing that
    // was never stored stays in it (and a later save of the set stores nothing new). Marks and the
    // ticks' meaning survive, a deletion stands.
    void cancelReloads_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("added entries") << "add Echo,add Foxtrot,escape" << kEntries;
        QTest::newRow("changed entry") << "select 2,edit Changed,close" << kEntries;
        // Yes removes Alpha from the file at once, so reading the file again cannot bring it back.
        // Echo was never stored and disappears, which leaves Bravo, Charlie and Delta.
        QTest::newRow("deleted entry stays deleted")
            << "select 0,delete,add Echo,escape" << QStringList{"Bravo", "Charlie", "Delta"};
    }

    void cancelReloads()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, values);
        CPickListBench bench(kEntries);
        // Used only by the row with a delete step; in the other rows the question is not asked.
        bench.m_sink.QueueAnswer(IDYES);
        // Marks are not part of the stored rows compared here, so the dialog has to carry this one
        // over when it reads the list again.
        bench.List().GetAt(1)->SetId(1);
        CEditListDialog dialog;
        bench.Attach(dialog, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        RunSteps(dialog, steps);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        QCOMPARE(Values(bench.List()), values);
        for (const auto& entry : bench.List()) {
            // Stored and not dirty means that the entry matches the file, so neither an added nor
            // a changed one is left for the next save.
            QVERIFY(entry->IsStored());
            QVERIFY(!entry->IsDirty());
            // Bravo keeps its 1 and the others keep -1. An accepted multiple choice would have
            // turned those into 0.
            QCOMPARE(entry->GetId(), entry->GetValue() == QStringLiteral("Bravo") ? 1 : -1);
        }
        const QStringList stored = bench.Stored();
        QCOMPARE(stored.size(), values.size());
        // If a cancelled entry were still in the set, this save would write it and the comparison
        // below would fail.
        bench.m_set->SaveAll();
        QCOMPARE(bench.Stored(), stored);
    }

    // Delete asks first; Yes removes the row from the file and the list, No changes nothing, and a
    // failed deletion shows the entry's message and keeps the entry in the list and selected.
    void deleteEntry_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("storedValues");
        QTest::newRow("Yes") << int(IDYES) << false << QStringList{"Alpha", "Charlie", "Delta"}
                             << QStringList{"Alpha", "Charlie", "Delta"};
        QTest::newRow("No") << int(IDNO) << false << kEntries << kEntries;
        // Nothing is queued here, so the sink replies by itself, and the dialog must not take that
        // reply for a Yes.
        QTest::newRow("no answer is No") << 0 << false << kEntries << kEntries;
        // The stored values are left empty because the table is gone by then and they are not
        // compared.
        QTest::newRow("Yes, the database fails") << int(IDYES) << true << kEntries << QStringList{};
    }

    void deleteEntry()
    {
        QFETCH(int, answer);
        QFETCH(bool, fail);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, storedValues);
        CPickListBench bench(kEntries);
        if (answer != 0) {
            bench.m_sink.QueueAnswer(answer);
        }
        CEditListDialog dialog;
        bench.Attach(dialog, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Delta is ticked and Bravo then selected, which keeps the two apart: Delete must take the
        // selected row and not the ticked one.
        QTest::mouseClick(dialog.GetList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          dialog.GetList()->CheckBoxRect(3).center());
        ClickRow(dialog.GetList(), 1);
        if (fail) {
            // Dropped only now, after the bench and the dialog have read the table, so that just
            // the deletion fails.
            QVERIFY(CRawDatabase().Exec("DROP TABLE PICKLIST"));
        }
        QTest::mouseClick(dialog.GetDeleteButton(), Qt::LeftButton);

        // The list is compared in order: the question first, then the failure message if there is
        // one. Even in the failing case the question was asked and answered first.
        QList<Message> messages{DeleteQuestion(QStringLiteral("Bravo"))};
        if (fail) {
            messages << kDeleteFailed;
        }
        QCOMPARE(bench.m_sink.Messages(), messages);
        QVERIFY(dialog.isVisible());
        QCOMPARE(Rows(*dialog.GetList()), rows);
        QCOMPARE(Values(bench.List()), rows);
        // The tick set before stays on "Delta".
        QCOMPARE(Checks(*dialog.GetList()).join(u','), rows.size() == 3 ? QStringLiteral("0,0,1") : "0,0,0,1");
        // Four rows mean that nothing was deleted. Then Bravo must still be selected and both
        // buttons usable; after a deletion nothing is selected, so both are disabled.
        const bool kept = rows.size() == 4;
        QCOMPARE(dialog.SelectedEntry() != nullptr, kept);
        if (kept) {
            QCOMPARE(dialog.SelectedEntry()->GetValue(), QStringLiteral("Bravo"));
        }
        QCOMPARE(dialog.GetEditButton()->isEnabled(), kept);
        QCOMPARE(dialog.GetDeleteButton()->isEnabled(), kept);
        // After the failure there is no table left to read.
        if (!fail) {
            QStringList stored;
            for (const QString& row : bench.Stored()) {
                // Drops the key, because the table rows of this test state only the texts.
                stored << row.section(u'|', 1);
            }
            QCOMPARE(stored, storedValues);
        }
    }

    // An entry added in the dialog and never saved leaves the list without a database deletion.
    void deleteUnsavedEntry()
    {
        CPickListBench bench(kEntries);
        const QStringList stored = bench.Stored();
        bench.m_sink.QueueAnswer(IDYES);
        CEditListDialog dialog;
        bench.Attach(dialog, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The steps are split over two calls so that the table can be dropped between them. Echo
        // stays selected after it was added, so "delete" acts on it.
        RunSteps(dialog, QStringLiteral("add Echo"));
        // A deletion sent to the database would now fail and add the failure message, so the
        // single recorded question proves that none was sent.
        QVERIFY(CRawDatabase().Exec("DROP TABLE PICKLIST"));
        RunSteps(dialog, QStringLiteral("delete"));
        QCOMPARE(bench.m_sink.Messages(), QList<Message>{DeleteQuestion(QStringLiteral("Echo"))});
        QCOMPARE(Rows(*dialog.GetList()), kEntries);
        QCOMPARE(Values(bench.List()), kEntries);
    }

    // Captions, faces, tips, the buttons that need a selection, and the keyboard path.
    void layoutAndKeyboard()
    {
        CPickListBench bench(kEntries);
        CEditListDialog dialog;
        bench.Attach(dialog, true);
        dialog.show();
        // Waits for the active window and not just a visible one, since focusWidget and the Tab
        // key depend on activation.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit List"));
        QCOMPARE(dialog.GetList()->GetColumnText(0), QStringLiteral("Entry"));
        QVERIFY(dialog.GetList()->isHeaderHidden());
        // Each button is paired with its expected tip; the icon and the tip are what tell the
        // buttons apart.
        const std::pair<CIconButton*, const char*> buttons[] = {{dialog.GetOkButton(), "OK"},
                                                                {dialog.GetAddButton(), "Add"},
                                                                {dialog.GetEditButton(), "Edit"},
                                                                {dialog.GetDeleteButton(), "Delete"}};
        for (const auto& [button, tip] : buttons) {
            QVERIFY(button->HasIcon());
            QCOMPARE(button->toolTip(), QString::fromLatin1(tip));
        }
        // No row is selected yet, although the list has entries, so the two buttons that need one
        // start disabled.
        QVERIFY(!dialog.GetEditButton()->isEnabled());
        QVERIFY(!dialog.GetDeleteButton()->isEnabled());

        QCOMPARE(QApplication::focusWidget(), dialog.GetList());
        // The focus puts the cursor on the first row; the first Down selects that row, the next Down
        // the row after it.
        QTest::keyClick(dialog.GetList(), Qt::Key_Down);
        // The pointers are compared, so this must be the very entry of the bench's list and not a
        // copy with the same text.
        QVERIFY(dialog.SelectedEntry() == bench.List().GetAt(0));
        QTest::keyClick(dialog.GetList(), Qt::Key_Down);
        QVERIFY(dialog.SelectedEntry() == bench.List().GetAt(1));
        QVERIFY(dialog.GetEditButton()->isEnabled());
        QVERIFY(dialog.GetDeleteButton()->isEnabled());
        // Ticks the row that the keys moved to, without any mouse click.
        QTest::keyClick(dialog.GetList(), Qt::Key_Space);
        QCOMPARE(Checks(*dialog.GetList()).join(u','), QStringLiteral("0,1,0,0"));
        // The Tab chain runs from the list through OK, Add, Edit and Delete and back to the list.
        // Edit and Delete take part only because a row is selected, since Tab skips disabled
        // widgets.
        for (QWidget* next :
             {static_cast<QWidget*>(dialog.GetOkButton()), static_cast<QWidget*>(dialog.GetAddButton()),
              static_cast<QWidget*>(dialog.GetEditButton()), static_cast<QWidget*>(dialog.GetDeleteButton()),
              static_cast<QWidget*>(dialog.GetList())}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(dialog.GetList(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetResultText(), QStringLiteral("Bravo"));

        // Opened without an entry, as for adding; only its labels, icons and focus order matter
        // here.
        CEditEntryDialog entry;
        entry.show();
        QVERIFY(QTest::qWaitForWindowActive(&entry));
        QCOMPARE(entry.windowTitle(), QStringLiteral("Edit Entry..."));
        QVERIFY(entry.findChild<QLabel*>()->text() == QStringLiteral("List entry:"));
        QCOMPARE(entry.GetOkButton()->toolTip(), QStringLiteral("OK"));
        QCOMPARE(entry.GetCancelButton()->toolTip(), QStringLiteral("Cancel"));
        QVERIFY(entry.GetOkButton()->HasIcon());
        QVERIFY(entry.GetCancelButton()->HasIcon());
        QCOMPARE(QApplication::focusWidget(), entry.GetEdit());
        QTest::keyClick(entry.GetEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), entry.GetOkButton());
        QTest::keyClick(entry.GetOkButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), entry.GetCancelButton());
    }

    // The Edit Entry dialog on its own: a new entry only on OK, an existing one changed only on OK.
    void entryDialog_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("value"); // of the entry afterwards; "<none>" without one
        QTest::newRow("new, OK") << false << "ok" << true << "Typed";
        QTest::newRow("new, Cancel") << false << "cancel" << false << "<none>";
        QTest::newRow("new, closed") << false << "close" << false << "<none>";
        QTest::newRow("existing, Enter") << true << "enter" << true << "Typed";
        QTest::newRow("existing, Escape") << true << "escape" << false << "Old";
    }

    void entryDialog()
    {
        QFETCH(bool, existing);
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        QFETCH(QString, value);
        pellix::ui::InitResources();
        // A free-standing entry is enough: this dialog changes the object it is given and needs
        // neither a set nor a database.
        CKeyValue old;
        old.SetValue(QStringLiteral("Old"));
        CEditEntryDialog dialog;
        if (existing) {
            // Without this call the dialog starts empty and makes an entry of its own on OK.
            dialog.SetEntry(&old);
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.GetEdit()->text(), existing ? QStringLiteral("Old") : QString());
        // The shown text is selected, so typing replaces it.
        QTest::keyClicks(dialog.GetEdit(), QStringLiteral("Typed"));
        if (how == QStringLiteral("ok")) {
            QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
        } else if (how == QStringLiteral("cancel")) {
            QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
        } else if (how == QStringLiteral("close")) {
            dialog.close();
        } else {
            // The table has only "enter" and "escape" left at this point.
            QTest::keyClick(dialog.GetEdit(), how == QStringLiteral("enter") ? Qt::Key_Return : Qt::Key_Escape);
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        // Ownership of a new entry passes to the caller here. The result is null after a cancelled
        // dialog, and also for an existing entry, which was changed in place.
        std::unique_ptr<CKeyValue> made = dialog.TakeNewEntry();
        QCOMPARE(made != nullptr, !existing && accepted);
        const CKeyValue* entry = existing ? &old : made.get();
        QCOMPARE(entry != nullptr ? entry->GetValue() : QStringLiteral("<none>"), value);
        if (made) {
            // Key and category are not the dialog's business, so both are still -1. They are
            // filled in later, by the time the set has been saved.
            QCOMPARE(made->GetCategory(), -1);
            QCOMPARE(made->GetKey(), -1);
            QVERIFY(!made->IsStored());
        }
    }

    // A text longer than the stored column cannot be typed.
    void entryLength()
    {
        pellix::ui::InitResources();
        CEditEntryDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Types 20 characters too many; the field drops them, so the entry ends up exactly at the
        // limit.
        QTest::keyClicks(dialog.GetEdit(), QString(CEditEntryDialog::kMaxValueLength + 20, u'x'));
        QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
        // Read after OK, because the new entry is made only then.
        QCOMPARE(dialog.GetEntry()->GetValue().size(), CEditEntryDialog::kMaxValueLength);
    }

    // An empty list: Edit and Delete cannot act, so they are disabled and drawn greyed; Add has a
    // face of its own, not OK's check.
    void emptyListButtons()
    {
        // Category 4 has no entries in a new database and no values are added, as the next line
        // confirms.
        CPickListBench bench({}, 4);
        QVERIFY(bench.List().IsEmpty());
        CEditListDialog dialog;
        bench.Attach(dialog, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.GetOkButton()->isEnabled());
        QVERIFY(dialog.GetAddButton()->isEnabled());
        QVERIFY(!dialog.GetEditButton()->isEnabled());
        QVERIFY(!dialog.GetDeleteButton()->isEnabled());
        // Compares the pixels of the two icons, so giving both buttons the same picture under
        // different names would still fail.
        QVERIFY(dialog.GetAddButton()->CurrentIcon().toImage() != dialog.GetOkButton()->CurrentIcon().toImage());
        // The same button is drawn disabled and then enabled. The state is put back afterwards, so
        // the picture saved below shows the dialog as it really opens.
        const QImage disabled = dialog.GetEditButton()->grab().toImage();
        dialog.GetEditButton()->setEnabled(true);
        const QImage enabled = dialog.GetEditButton()->grab().toImage();
        dialog.GetEditButton()->setEnabled(false);
        QVERIFY(disabled != enabled);
        SaveScreenshot(&dialog, QStringLiteral("editlist_empty"));
    }

    void screenshots()
    {
        {
            // No values are given, so the list shows what the new database holds in this category.
            CPickListBench bench({}, 2);
            CEditListDialog dialog;
            bench.Attach(dialog, false);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            ClickRow(dialog.GetList(), 1);
            SaveScreenshot(&dialog, QStringLiteral("editlist_single"));
        }
        {
            // The seeded allergies with two of them chosen.
            CPickListBench bench({}, 6);
            for (const auto& entry : bench.List()) {
                const QString value = entry->GetValue();
                // The marks are set before the dialog is attached and shown, so both entries open
                // with a tick.
                entry->SetId(value == QStringLiteral("Codeine") || value == QStringLiteral("Sulfa") ? 1 : -1);
            }
            CEditListDialog dialog;
            bench.Attach(dialog, true);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Selects the third row without ticking it. The result below stays "Codeine,Sulfa",
            // because the selection counts only when nothing is ticked.
            ClickRow(dialog.GetList(), 2);
            SaveScreenshot(&dialog, QStringLiteral("editlist_multiple"));
            RunSteps(dialog, QStringLiteral("ok"));
            QCOMPARE(dialog.GetResultText(), QStringLiteral("Codeine,Sulfa"));
        }
        {
            // There is no bench in this block to set up the resources, so the call is made here.
            pellix::ui::InitResources();
            CKeyValue entry;
            entry.SetValue(QStringLiteral("Penicillin"));
            CEditEntryDialog dialog;
            dialog.SetEntry(&entry);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            SaveScreenshot(&dialog, QStringLiteral("editentry"));
        }
    }
};

QTEST_MAIN(TestPickListDialogs)
#include "tst_picklistdialogs.moc"

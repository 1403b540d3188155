/*
 * Drives a CPropertyListCtrl in a real window and checks how its in-place editors open, commit,
 * close and offer their browse button. A test builds a fresh Fixture, opens an editor through
 * BeginEdit or a mouse click, sends keys or moves the focus, then reads the outcome from the
 * cells, the row values and the editor getters. Tests that depend on focus call Ready first,
 * because keys go to the focused widget and losing the focus ends an edit. A slot ending in _data
 * fills the table for the slot of the same name, which runs once per table row. The default locale
 * is shared by the whole process, so tests that switch it to German set it back to C.
 */
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "ui/UiTestSupport.h"
#include "ui/controls/CellComboBox.h"
#include "ui/controls/CellDatePicker.h"
#include "ui/controls/CellEditBox.h"
#include "ui/controls/PropertyListCtrl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The values double as positions in the list: the Fixture adds its rows in this order and the
// tests index the model with them. The keyboard table writes the same numbers as literals, for
// instance 4 for RowGender and 6 for RowNotes, so inserting a row here shifts those cases.
// RowCount is 7, one past the last row, and serves as an index outside the list.
enum Row
{
    RowName,
    RowDob,
    RowDischarge,
    RowLocation,
    RowGender,
    RowAllergies,
    RowNotes,
    RowCount
};

// Appends one entry per string in the given order, so a position here is also the index the combo
// tests choose by: in genders, 0 is Female and 1 is Male.
void Fill(CKeyValueList& list, const QStringList& values)
{
    for (const QString& value : values) {
        auto entry = std::make_unique<CKeyValue>();
        entry->SetValue(value);
        list.AddTail(std::move(entry));
    }
}

// A window holding the list with one row of each kind, as the patient editor sets them up.
struct Fixture
{
    QWidget window;
    // Owned by the window through Qt's parent-child tree, so the Fixture does not delete it.
    CPropertyListCtrl* list = nullptr;
    // The rows are given the addresses of these two lists, so they must be members; as locals of
    // the constructor they would be gone before a test opens a combo.
    CKeyValueList locations;
    CKeyValueList genders;

    // The height decides how the rows fit: 110 gives the list something to scroll, and 420 leaves
    // free space below the last row to click in.
    explicit Fixture(int height = 320)
    {
        Fill(locations, {QStringLiteral("Ward A"), QStringLiteral("Ward B")});
        Fill(genders, {QStringLiteral("Female"), QStringLiteral("Male")});
        list = new CPropertyListCtrl(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        list->SetColumnHeading(0, QStringLiteral("Patient Details"));
        list->AddRow(RowName, QStringLiteral("Last Name:"), PropertyRowText, 0, nullptr, QString());
        // A date row with pick-list and browse flags still opens only its date picker.
        list->AddRow(RowDob, QStringLiteral("Date of birth:"), PropertyRowDate, 0x18, nullptr, QString());
        list->AddRow(RowDischarge, QStringLiteral("Discharge Date:"), PropertyRowDate, 0, nullptr, QString());
        list->AddRow(RowLocation, QStringLiteral("Location:"), PropertyRowText, PropertyRowPickList | PropertyRowBrowse,
                     &locations, QString());
        // The value is lower case while the entry is spelled Male. That difference lets the tests
        // tell a cell that was left alone from one that was rewritten with the entry's spelling.
        list->AddRow(RowGender, QStringLiteral("Gender:"), PropertyRowText, PropertyRowPickList, &genders,
                     QStringLiteral("male"));
        list->AddRow(RowAllergies, QStringLiteral("Allergies:"), PropertyRowText, PropertyRowBrowseMultiple, nullptr,
                     QString());
        list->AddRow(RowNotes, QStringLiteral("Notes:"), PropertyRowText, 0, nullptr, QString());
        // Cell text and row value are separate: RowAllergies gets the text Latex but keeps the
        // empty value from AddRow, while RowGender has male in both. RowDischarge and RowNotes
        // keep empty cells, which the keyboard cases rely on.
        list->SetRowText(RowName, QStringLiteral("Old"));
        list->SetRowDate(RowDob, COleDateTime(1961, 3, 7, 0, 0, 0));
        list->SetRowText(RowGender, QStringLiteral("male"));
        list->SetRowText(RowAllergies, QStringLiteral("Latex"));
        list->SizeColumnsToContents();
        // Comes after the automatic sizing, which could otherwise replace it, so the value column
        // asks for the same width whatever the texts and the font.
        list->SetColumnWidth(1, 170);
        window.resize(300, height);
        window.show();
        window.activateWindow();
    }
    // Waits for the window to become active, as a widget in an inactive window does not get the
    // keyboard focus. Gives false on a timeout, so callers wrap it in QVERIFY and stop there.
    bool Ready() { return QTest::qWaitForWindowActive(&window); }

    // The point is in viewport coordinates, as visualRect returns them, so clicks using it must be
    // sent to list->viewport() and not to the list itself.
    QPoint CellCentre(int row, int column) const
    {
        return list->visualRect(list->model()->index(row, column)).center();
    }
    // Turns the three typed getters into one word that a table row can hold; "none" means that all
    // of them returned null.
    QString EditorKind() const
    {
        if (list->GetEditBox() != nullptr) {
            return QStringLiteral("edit");
        }
        if (list->GetDatePicker() != nullptr) {
            return QStringLiteral("date");
        }
        return list->GetComboBox() != nullptr ? QStringLiteral("combo") : QStringLiteral("none");
    }
};

QString Today()
{
    // Uses the picker's own formatter, so the expected text has the same form as what the picker
    // writes into an empty date cell.
    return CCellDatePicker::FormatUsDate(QDate::currentDate());
}

// Sends one scripted key to the widget with the focus: "type:text" types, anything else names a key.
void Press(const QString& step)
{
    // Looked up anew for each step because the key before may have moved the focus, for example
    // from the list to an editor it opened. A failed check returns from Press alone: the failure
    // is recorded, but the caller goes on with its next step.
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target != nullptr, qPrintable(step));
    if (step.startsWith(QStringLiteral("type:"))) {
        // Skips the five characters of "type:", so "type:Smith" sends five key clicks. The caller
        // splits its script at commas, so typed text cannot contain one.
        QTest::keyClicks(target, step.mid(5));
        return;
    }
    struct Named
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Backtab carries the Shift modifier because that is how Qt reports Shift+Tab, and Enter
    // stands for the Return key, not the one on the keypad. A name used in a script but absent
    // here ends in the QFAIL below.
    static const Named keys[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier},
        {"CtrlHome", Qt::Key_Home, Qt::ControlModifier},
        {"CtrlEnd", Qt::Key_End, Qt::ControlModifier},
        {"F2", Qt::Key_F2, Qt::NoModifier},
    };
    for (const Named& key : keys) {
        if (step == QLatin1String(key.name)) {
            QTest::keyClick(target, key.key, key.modifiers);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("unknown key ") + step));
}

} // namespace

class TestPropertyListCtrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots and fixes the locale that the German tests later return to,
    // independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Keys pressed in an open editor (or in the list, start -1 with the row current): which editor
    // is open afterwards, what a cell holds, and which row is current.
    void keyboard_data()
    {
        // An editorRow of -1 goes with the kind "none" and means that no editor is open. The cell
        // checked is often not the current one: after a move, cellRow names the row that was left,
        // to show whether its text was committed.
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("editorRow");
        QTest::addColumn<QString>("editorKind");
        QTest::addColumn<int>("cellRow");
        QTest::addColumn<QString>("cellText");
        QTest::addColumn<int>("currentRow");

        QTest::newRow("list Enter opens the value editor") << -1 << "Enter" << 0 << "edit" << 0 << "Old" << 0;
        QTest::newRow("list F2 opens the value editor") << -1 << "F2" << 0 << "edit" << 0 << "Old" << 0;
        // Typing replaces the old text, so Old becomes Smith and not OldSmith. Enter commits,
        // closes the editor and makes row 1 current; Tab and Down commit too but open the editor
        // of row 1, and Escape drops the typed text and stays on row 0.
        QTest::newRow("text Enter commits, next row") << 0 << "type:Smith,Enter" << -1 << "none" << 0 << "Smith" << 1;
        QTest::newRow("text Escape keeps the cell") << 0 << "type:Smith,Escape" << -1 << "none" << 0 << "Old" << 0;
        QTest::newRow("text Tab commits, next row's editor")
            << 0 << "type:Smith,Tab" << 1 << "date" << 0 << "Smith" << 1;
        QTest::newRow("text Down to the date row") << 0 << "type:Smith,Down" << 1 << "date" << 0 << "Smith" << 1;
        // With no row to move to, the key neither closes the editor nor commits: Smith stays in
        // the box while the cell still reads Old.
        QTest::newRow("text Up on the first row stays") << 0 << "type:Smith,Up" << 0 << "edit" << 0 << "Old" << 0;
        QTest::newRow("text Down on the last row stays") << 6 << "type:x,Down" << 6 << "edit" << 6 << "" << 6;
        QTest::newRow("text Shift+Tab to the combo") << 5 << "Backtab" << 4 << "combo" << 5 << "Latex" << 4;
        QTest::newRow("text Shift+Tab on the first row stays") << 0 << "Backtab" << 0 << "edit" << 0 << "Old" << 0;
        QTest::newRow("text Tab on the last row stays") << 6 << "Tab" << 6 << "edit" << 6 << "" << 6;
        QTest::newRow("text Up from the allergies") << 5 << "type:Dust,Up" << 4 << "combo" << 5 << "Dust" << 4;
        // The jumps stop at the ends of the list. From row 5, Page Down has one row left and lands
        // on 6, while Page Up goes all the way to 0.
        QTest::newRow("text Ctrl+Home") << 5 << "CtrlHome" << 0 << "edit" << 5 << "Latex" << 0;
        QTest::newRow("text Ctrl+End") << 0 << "CtrlEnd" << 6 << "edit" << 0 << "Old" << 6;
        QTest::newRow("text Page Down near the end") << 5 << "PgDn" << 6 << "edit" << 5 << "Latex" << 6;
        QTest::newRow("text Page Up near the start") << 5 << "PgUp" << 0 << "edit" << 5 << "Latex" << 0;
        QTest::newRow("date Enter commits the date") << 1 << "Enter" << -1 << "none" << 1 << "3/7/1961" << 2;
        // An open picker always shows some date, so committing an empty cell fills in the current
        // day, by Enter here and by Tab below. Escape is the way to leave such a cell empty.
        QTest::newRow("date Enter on an empty cell writes today") << 2 << "Enter" << -1 << "none" << 2 << "today" << 3;
        QTest::newRow("date Escape leaves an empty cell empty") << 2 << "Escape" << -1 << "none" << 2 << "" << 2;
        QTest::newRow("date Tab to the combo") << 2 << "Tab" << 3 << "combo" << 2 << "today" << 3;
        QTest::newRow("date Shift+Tab to the text row") << 1 << "Backtab" << 0 << "edit" << 1 << "3/7/1961" << 0;
        // The value male selects entry 1, so Up moves to entry 0 and Female reaches the cell at
        // once, with the combo still open. Leaving without a choice must keep the lower-case male
        // and not turn it into Male.
        QTest::newRow("combo Up chooses the entry above") << 4 << "Up" << 4 << "combo" << 4 << "Female" << 4;
        QTest::newRow("combo Enter without a choice keeps") << 4 << "Enter" << -1 << "none" << 4 << "male" << 5;
        QTest::newRow("combo Escape keeps") << 4 << "Escape" << -1 << "none" << 4 << "male" << 4;
        QTest::newRow("combo Tab keeps, next row") << 4 << "Tab" << 5 << "edit" << 4 << "male" << 5;
    }
    void keyboard()
    {
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(int, editorRow);
        QFETCH(QString, editorKind);
        QFETCH(int, cellRow);
        QFETCH(QString, cellText);
        QFETCH(int, currentRow);

        Fixture f;
        QVERIFY(f.Ready());
        if (start < 0) {
            f.list->setFocus();
            // The list needs both the focus and a current row, as the key that follows opens the
            // editor of the current row.
            f.list->SetSelectedRow(0);
        } else {
            QVERIFY(f.list->BeginEdit(start, 1) != nullptr);
        }
        for (const QString& step : keys.split(u',')) {
            Press(step);
        }
        QCOMPARE(f.EditorKind(), editorKind);
        QCOMPARE(f.list->GetEditRow(), editorRow);
        // The focus must end in the open editor, or back in the list when none is open; otherwise
        // the user's next key would go nowhere useful.
        if (editorRow >= 0) {
            QVERIFY(f.list->GetEditor()->hasFocus());
        } else {
            QVERIFY(f.list->hasFocus());
        }
        // The word today is a placeholder in the table, replaced here by the current date, since a
        // fixed text could not match.
        QCOMPARE(f.list->GetRowText(cellRow), cellText == QLatin1String("today") ? Today() : cellText);
        QCOMPARE(f.list->GetSelectedRow(), currentRow);
    }

    // The cell's text read as a date, whatever the process locale; each read stands on its own.
    void rowDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");

        const QDate birthday(1961, 3, 7);
        // Text is read month first. Two-digit years land in different centuries, 61 giving 1961
        // and 05 giving 2005, whereas a three-digit year is refused instead of being taken as 961.
        QTest::newRow("as SetRowDate writes") << "3/7/1961" << birthday;
        QTest::newRow("leading zeros") << "03/07/1961" << birthday;
        QTest::newRow("two-digit year") << "3/7/61" << birthday;
        QTest::newRow("two-digit recent year") << "1/2/05" << QDate(2005, 1, 2);
        // Takes the text from Qt's own US locale data instead of a literal, so the parser has to
        // cope with the short form that Qt produces.
        QTest::newRow("US short format")
            << QLocale(QLocale::English, QLocale::UnitedStates).toString(birthday, QLocale::ShortFormat) << birthday;
        QTest::newRow("month name") << "March 7, 1961" << birthday;
        QTest::newRow("spaces around") << " 3/7/1961 " << birthday;
        // An invalid QDate as the expected value tells rowDate to look for the invalid status
        // instead of comparing year, month and day.
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("nonsense") << "soon" << QDate();
        QTest::newRow("day-first is no US date") << "31/12/1999" << QDate();
        QTest::newRow("no 30 February") << "2/30/2020" << QDate();
        QTest::newRow("three-digit year") << "3/7/961" << QDate();
        QTest::newRow("German form") << "07.03.1961" << QDate();
    }
    void rowDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);

        // German writes dates day first with dots, so a parser that followed the default locale
        // would fail the US cases and accept 07.03.1961. The Fixture is not waited for, as nothing
        // here needs the focus.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Fixture f;
        f.list->SetRowText(RowDischarge, text);
        // A good date read just before must not show through a failed parse.
        QCOMPARE(f.list->GetRowDate(RowDob).GetYear(), 1961);
        const COleDateTime read = f.list->GetRowDate(RowDischarge);
        // Restored before the remaining checks, because a failing QCOMPARE returns at once and
        // would leave German in force for the tests that follow.
        QLocale::setDefault(QLocale::c());
        if (expected.isValid()) {
            QCOMPARE(read.GetStatus(), COleDateTime::valid);
            QCOMPARE(QDate(read.GetYear(), read.GetMonth(), read.GetDay()), expected);
            // A date read from a cell carries no time of day and comes back as midnight.
            QCOMPARE(read.GetHour(), 0);
        } else {
            QCOMPARE(read.GetStatus(), COleDateTime::invalid);
        }
    }

    void setRowDate()
    {
        Fixture f;
        QCOMPARE(f.list->GetRowText(RowDob), QStringLiteral("3/7/1961"));
        // The time 14:05 is dropped, as a date cell holds the day alone. Month and day are written
        // without padding, as 3/7/1961 shows above.
        f.list->SetRowDate(RowDob, COleDateTime(2024, 11, 23, 14, 5, 0));
        QCOMPARE(f.list->GetRowText(RowDob), QStringLiteral("11/23/2024"));
        // An invalid date clears the cell instead of leaving the previous 11/23/2024, and the
        // empty cell then reads back as invalid.
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        f.list->SetRowDate(RowDob, invalid);
        QCOMPARE(f.list->GetRowText(RowDob), QString());
        QCOMPARE(f.list->GetRowDate(RowDob).GetStatus(), COleDateTime::invalid);
        // Rows outside the list read as nothing.
        QCOMPARE(f.list->GetRowText(RowCount), QString());
        QCOMPARE(f.list->GetRowDate(-1).GetStatus(), COleDateTime::invalid);
    }

    // What the date picker shows is what it hands to the cell, and it reads back, under any locale.
    void datePickerText()
    {
        // Under this locale a picker using Qt's default format would show something other than
        // 3/7/1961, so the checks below prove that the format is fixed.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Fixture f;
        QVERIFY(f.Ready());
        auto* picker = qobject_cast<CCellDatePicker*>(f.list->BeginEdit(RowDob, 1));
        QVERIFY(picker != nullptr);
        QCOMPARE(picker->date(), QDate(1961, 3, 7));
        QCOMPARE(picker->text(), QStringLiteral("3/7/1961"));
        // Changes the picker alone; the cell follows when EndEdit copies the shown text into it.
        picker->setDate(QDate(2003, 12, 1));
        f.list->EndEdit();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(f.list->GetRowText(RowDob), QStringLiteral("12/1/2003"));
        const COleDateTime read = f.list->GetRowDate(RowDob);
        QCOMPARE(QDate(read.GetYear(), read.GetMonth(), read.GetDay()), QDate(2003, 12, 1));
        // EndEdit leaves the editor open.
        QCOMPARE(f.list->GetDatePicker(), picker);

        // The calendar taking the focus keeps the edit open; a day chosen there reaches the cell
        // when the edit ends.
        QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(picker->width() - 6, picker->height() / 2));
        // Opening and closing the calendar may need the event loop, so these checks poll instead
        // of testing once.
        QTRY_VERIFY(picker->IsDroppedDown());
        QCOMPARE(f.list->GetDatePicker(), picker);
        QCalendarWidget* calendar = picker->calendarWidget();
        calendar->setSelectedDate(QDate(2003, 12, 24));
        // Qt emits this signal when the user double-clicks a day or presses Enter on it. Selecting
        // the date from code does not emit it, so the test does so itself to finish the choice.
        Q_EMIT calendar->activated(QDate(2003, 12, 24));
        QTRY_VERIFY(!picker->IsDroppedDown());
        QCOMPARE(f.list->GetDatePicker(), picker);
        // Moving the focus to the list is what ends the edit here; both the commit and the removal
        // of the picker are done when setFocus returns.
        f.list->setFocus();
        QVERIFY(f.list->GetDatePicker() == nullptr);
        QCOMPARE(f.list->GetRowText(RowDob), QStringLiteral("12/24/2003"));
    }

    // An entry chosen in the combo's list becomes the row's value and the cell; a list closed
    // without a choice, or a focus that moves on, leaves both as they were.
    void combo_data()
    {
        // The column cell is the text before the edit, and shown is what the combo displays for
        // it. An empty shown text means that no entry is selected.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("choose"); // -1: close the list without a choice
        QTest::addColumn<QString>("cellAfter");
        QTest::addColumn<QString>("valueAfter");

        QTest::newRow("value male selects Male") << int(RowGender) << "male"
                                                 << "Male" << -1 << "male"
                                                 << "male";
        QTest::newRow("choose Female") << int(RowGender) << "male"
                                       << "Male" << 0 << "Female"
                                       << "Female";
        // Choosing entry 1 leaves the combo's index unchanged, yet both cell and value go from
        // male to Male. A control that reacted to index changes alone would miss this case.
        QTest::newRow("choose the entry already shown") << int(RowGender) << "male"
                                                        << "Male" << 1 << "Male"
                                                        << "Male";
        // Ward Z matches neither entry, so the combo opens with nothing selected. Opening and
        // closing it must not erase the text, and the row's value stays empty as AddRow set it.
        QTest::newRow("text of no entry is kept") << int(RowLocation) << "Ward Z"
                                                  << "" << -1 << "Ward Z"
                                                  << "";
        QTest::newRow("empty cell stays empty") << int(RowLocation) << ""
                                                << "" << -1 << ""
                                                << "";
        QTest::newRow("choose Ward B") << int(RowLocation) << "Ward Z"
                                       << "" << 1 << "Ward B"
                                       << "Ward B";
    }
    void combo()
    {
        QFETCH(int, row);
        QFETCH(QString, cell);
        QFETCH(QString, shown);
        QFETCH(int, choose);
        QFETCH(QString, cellAfter);
        QFETCH(QString, valueAfter);

        Fixture f;
        QVERIFY(f.Ready());
        f.list->SetRowText(row, cell);
        auto* combo = qobject_cast<CCellComboBox*>(f.list->BeginEdit(row, 1));
        QVERIFY(combo != nullptr);
        QCOMPARE(combo->objectName(), QStringLiteral("ctl1003"));
        QCOMPARE(combo->currentText(), shown);
        // An empty text alone could also come from a blank entry, so the index is checked as well:
        // it must be negative when nothing matches.
        QCOMPARE(combo->currentIndex() < 0, shown.isEmpty());
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        if (choose >= 0) {
            // Moving the highlight in the popup is not yet a choice; Return sent to the popup's
            // view makes it one, and Escape closes the popup without one.
            combo->view()->setCurrentIndex(combo->model()->index(choose, 0));
            QTest::keyClick(combo->view(), Qt::Key_Return);
        } else {
            QTest::keyClick(combo->view(), Qt::Key_Escape);
        }
        QTRY_VERIFY(!combo->view()->isVisible());
        // The combo is still the open editor; the focus moving on ends it.
        QCOMPARE(f.list->GetComboBox(), combo);
        // The focus must be back in the combo before the next line takes it away, or no loss of
        // focus would reach the combo and the edit would not end.
        QTRY_VERIFY(combo->hasFocus());
        f.list->setFocus();
        QVERIFY(f.list->GetComboBox() == nullptr);
        QCOMPARE(f.list->GetRowText(row), cellAfter);
        QCOMPARE(f.list->GetRow(row)->m_value,
                 row == RowGender && valueAfter == QLatin1String("male") ? QStringLiteral("male") : valueAfter);
    }

    // Taps: a value cell opens its editor (with "..." where the row asks for it, never on a date
    // row); a label or the space below the last row opens nothing.
    void tap_data()
    {
        // The editor is named by its object name. Text box and date picker share ctl1001, so this
        // column does not tell them apart, while ctl1003 is the combo.
        QTest::addColumn<int>("row"); // -1: below the last row
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("editor"); // object name, empty for none
        QTest::addColumn<bool>("browse");

        QTest::newRow("text value") << int(RowName) << 1 << "ctl1001" << false;
        QTest::newRow("text label") << int(RowName) << 0 << "" << false;
        QTest::newRow("below the last row") << -1 << 1 << "" << false;
        QTest::newRow("date row with browse flags") << int(RowDob) << 1 << "ctl1001" << false;
        QTest::newRow("combo with browse") << int(RowLocation) << 1 << "ctl1003" << true;
        QTest::newRow("combo without browse") << int(RowGender) << 1 << "ctl1003" << false;
        QTest::newRow("text with browse") << int(RowAllergies) << 1 << "ctl1001" << true;
        QTest::newRow("combo label") << int(RowLocation) << 0 << "" << false;
    }
    void tap()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, editor);
        QFETCH(bool, browse);

        Fixture f(420);
        QVERIFY(f.Ready());
        // A row of -1 starts from the last row's centre and goes down three row heights, which
        // lands in the empty area. HitTestCell confirms that no cell is there before the click is
        // sent.
        QPoint point = f.CellCentre(row < 0 ? RowNotes : row, column);
        if (row < 0) {
            point.ry() += 3 * f.list->visualRect(f.list->model()->index(RowNotes, 0)).height();
            QCOMPARE(f.list->HitTestCell(point), -1);
        }
        QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QWidget* open = f.list->GetEditor();
        QCOMPARE(open != nullptr ? open->objectName() : QString(), editor);
        QCOMPARE(f.list->GetBrowseButton() != nullptr, browse);
        if (open != nullptr) {
            QCOMPARE(f.list->GetEditRow(), row);
            QVERIFY(open->hasFocus());
            // The editor covers the value cell, and its button sits beside it inside the cell.
            const QRect cell = f.list->visualRect(f.list->model()->index(row, 1));
            QVERIFY(cell.intersects(open->geometry()));
            // The editor may begin one pixel left of the cell, which allows for its frame
            // overlapping the grid line.
            QVERIFY(open->geometry().left() >= cell.left() - 1);
            if (browse) {
                const QRect button = f.list->GetBrowseButton()->geometry();
                QCOMPARE(f.list->GetBrowseButton()->objectName(), QStringLiteral("ctl1002"));
                QCOMPARE(f.list->GetBrowseButton()->text(), QStringLiteral("..."));
                QCOMPARE(button.width(), 17);
                QVERIFY(button.left() > open->geometry().right());
                QVERIFY(button.right() <= cell.right());
            }
        }
    }

    // Typing into one cell and tapping another: the first keeps the text, the second opens.
    void tapAnotherRow()
    {
        Fixture f;
        QVERIFY(f.Ready());
        QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, f.CellCentre(RowName, 1));
        QVERIFY(f.list->GetEditBox() != nullptr);
        // A QPointer turns null when its widget is destroyed. The old box may outlive the second
        // click for a moment, so its removal is polled for at the end.
        QPointer<CCellEditBox> first = f.list->GetEditBox();
        QTest::keyClicks(first, QStringLiteral("Miller"));
        QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, f.CellCentre(RowNotes, 1));
        QCOMPARE(f.list->GetRowText(RowName), QStringLiteral("Miller"));
        QVERIFY(f.list->GetEditBox() != nullptr);
        QVERIFY(f.list->GetEditBox() != first);
        QCOMPARE(f.list->GetEditRow(), int(RowNotes));
        // The finished editor goes away.
        QTRY_VERIFY(first.isNull());
    }

    // "..." names its own row, even when another row became current, and the editor's text is in
    // the cell by the time the owner hears of it.
    void browseCarriesItsRow()
    {
        Fixture f;
        QVERIFY(f.Ready());
        QVERIFY(f.list->BeginEdit(RowAllergies, 1) != nullptr);
        QTest::keyClicks(f.list->GetEditBox(), QStringLiteral(", Dust"));
        // Row 0 becomes current while the editor stays open on RowAllergies, so a button that
        // reported the current row would send the wrong number.
        f.list->SetSelectedRow(RowName);
        QList<int> rows;
        QString textSeen;
        // The cell is read inside the handler because the order matters: the typed text has to be
        // committed before Browse is emitted, not merely by the time the click returns.
        connect(f.list, &CPropertyListCtrl::Browse, this, [&](int row) {
            rows << row;
            textSeen = f.list->GetRowText(row);
        });
        QAbstractButton* button = f.list->GetBrowseButton();
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(rows, QList<int>{RowAllergies});
        // The typed text replaced Latex, since no key moved the cursor to the end first. Pressing
        // the button also makes its own row current again.
        QCOMPARE(textSeen, QStringLiteral(", Dust"));
        QCOMPARE(f.list->GetSelectedRow(), int(RowAllergies));
        // The owner's answer lands in the row.
        f.list->SetRowPickList(RowAllergies, nullptr, QStringLiteral("Dust, Latex"));
        QCOMPARE(f.list->GetRowText(RowAllergies), QStringLiteral("Dust, Latex"));
        QCOMPARE(f.list->GetRow(RowAllergies)->m_value, QStringLiteral("Dust, Latex"));
        // An empty answer keeps the cell but becomes the value.
        f.list->SetRowPickList(RowAllergies, nullptr, QString());
        QCOMPARE(f.list->GetRowText(RowAllergies), QStringLiteral("Dust, Latex"));
        QCOMPARE(f.list->GetRow(RowAllergies)->m_value, QString());

        // Ctrl+Enter in the combo presses its button.
        QVERIFY(f.list->BeginEdit(RowLocation, 1) != nullptr);
        // Adds a second entry to rows, so the list now also shows that the mouse click before it
        // was reported exactly once.
        QTest::keyClick(f.list->GetComboBox(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(rows, (QList<int>{RowAllergies, RowLocation}));
    }

    // A click on "..." reaches the button, as the pointer gives it: the press must not end the edit
    // and take the button away before the release. Also the edit box's button.
    void browseClickedByPointer_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::newRow("combo") << int(RowLocation) << QString();
        QTest::newRow("edit box") << int(RowAllergies) << QStringLiteral(", Dust");
    }
    void browseClickedByPointer()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        Fixture f;
        QVERIFY(f.Ready());
        QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, f.CellCentre(row, 1));
        QVERIFY(f.list->GetEditor() != nullptr);
        if (!typed.isEmpty()) {
            // End puts the cursor behind the existing text, so ", Dust" is appended and the cell
            // becomes "Latex, Dust"; without it the typing would replace Latex.
            QTest::keyClick(f.list->GetEditor(), Qt::Key_End);
            QTest::keyClicks(f.list->GetEditor(), typed);
        }
        QList<int> rows;
        QString textSeen;
        connect(f.list, &CPropertyListCtrl::Browse, this, [&](int browsed) {
            rows << browsed;
            textSeen = f.list->GetRowText(browsed);
        });
        QAbstractButton* button = f.list->GetBrowseButton();
        QVERIFY(button != nullptr);
        // Mapped to window coordinates because the events go to the native window. Qt then finds
        // the widget under the point itself and handles the focus as for real input, which a click
        // sent straight to the button would not fully exercise.
        const QPoint at = button->mapTo(&f.window, button->rect().center());
        QWindow* window = f.window.windowHandle();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(rows, QList<int>{row});
        QCOMPARE(textSeen, f.list->GetRowText(row));
        if (!typed.isEmpty()) {
            QCOMPARE(textSeen, QStringLiteral("Latex") + typed);
        }
    }

    // EndEdit hands the text to the cell and takes the "..." button away; the editor stays open.
    void endEditRemovesBrowse_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::newRow("edit box with button") << int(RowAllergies) << QStringLiteral("Dust");
        QTest::newRow("combo with button") << int(RowLocation) << QString();
        QTest::newRow("edit box without button") << int(RowNotes) << QStringLiteral("Calm");
    }
    void endEditRemovesBrowse()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        Fixture f;
        QVERIFY(f.Ready());
        QWidget* editor = f.list->BeginEdit(row, 1);
        QVERIFY(editor != nullptr);
        if (!typed.isEmpty()) {
            QTest::keyClicks(editor, typed);
        }
        // Null from the start for RowNotes, which has no button; the later check for its removal
        // then passes at once.
        QPointer<QAbstractButton> button = f.list->GetBrowseButton();
        f.list->EndEdit();
        QCOMPARE(f.list->GetEditor(), editor);
        QVERIFY(f.list->GetBrowseButton() == nullptr);
        // The list forgets the button immediately, but the widget may be deleted later by the
        // event loop, hence the polling.
        QTRY_VERIFY(button.isNull());
        if (!typed.isEmpty()) {
            QCOMPARE(f.list->GetRowText(row), typed);
        }
    }

    // An editor sits at a fixed place over its cell, so scrolling by the user commits its text,
    // closes it and returns the focus to the list. The scroll that BeginEdit itself causes must
    // not do that to the editor being opened.
    void verticalScrollCommits()
    {
        Fixture f(110);
        QVERIFY(f.Ready());
        // Guards the setup: without a scroll range, setting the bar to its maximum would change
        // nothing and the test would prove nothing.
        QVERIFY(f.list->verticalScrollBar()->maximum() > 0);
        QVERIFY(f.list->BeginEdit(RowName, 1) != nullptr);
        QPointer<QWidget> editor = f.list->GetEditor();
        QTest::keyClicks(editor, QStringLiteral("Scrolled"));
        f.list->verticalScrollBar()->setValue(f.list->verticalScrollBar()->maximum());
        QCOMPARE(f.list->GetRowText(RowName), QStringLiteral("Scrolled"));
        QVERIFY(f.list->GetEditor() == nullptr);
        QVERIFY(f.list->hasFocus());
        QTRY_VERIFY(editor.isNull());
        // Opening a row out of view scrolls it in without closing the new editor.
        f.list->verticalScrollBar()->setValue(0);
        QVERIFY(f.list->BeginEdit(RowNotes, 1) != nullptr);
        QVERIFY(f.list->GetEditBox() != nullptr);
        QVERIFY(f.list->viewport()->rect().contains(f.list->GetEditBox()->geometry().center()));
    }

    // Typing past the right edge widens the box up to the list's edge; a "..." button moves along
    // and stays inside the list.
    void widening_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("plain box") << int(RowNotes);
        QTest::newRow("box with button") << int(RowAllergies);
    }
    void widening()
    {
        QFETCH(int, row);
        Fixture f;
        QVERIFY(f.Ready());
        // Narrow enough for 26 letters to overflow the cell, yet still short of the list's edge,
        // so growth can be seen before the limit applies.
        f.list->SetColumnWidth(1, 90);
        QVERIFY(f.list->BeginEdit(row, 1) != nullptr);
        CCellEditBox* box = f.list->GetEditBox();
        const int before = box->width();
        QTest::keyClicks(box, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QVERIFY(box->width() > before);
        QVERIFY(box->geometry().right() < f.list->EditorRightLimit());
        // Far more text than fits, which drives the box to its limit. QRect::right() is the last
        // pixel inside, so adding 1 gives the edge itself.
        QTest::keyClicks(box, QString(200, u'w'));
        QCOMPARE(box->geometry().right() + 1, f.list->EditorRightLimit());
        if (QAbstractButton* button = f.list->GetBrowseButton()) {
            // The difference of 3 leaves two free pixels between box and button. With the button's
            // width of 17, the box has to stop 19 pixels before the viewport's edge for the button
            // to end exactly there.
            QCOMPARE(button->geometry().left(), box->geometry().right() + 3);
            QCOMPARE(button->geometry().right() + 1, f.list->viewport()->width());
        }
    }

    // Compares no images; it brings the control into each state in turn and saves a picture. Each
    // BeginEdit replaces the editor of the step before.
    void screenshots()
    {
        Fixture f;
        QVERIFY(f.Ready());
        QVERIFY(f.list->BeginEdit(RowName, 1) != nullptr);
        QTest::keyClicks(f.list->GetEditBox(), QStringLiteral("Smith"));
        SaveScreenshot(&f.window, QStringLiteral("propertylist_text"));
        QVERIFY(f.list->BeginEdit(RowDob, 1) != nullptr);
        SaveScreenshot(&f.window, QStringLiteral("propertylist_date"));
        // Set before the combo opens, so that the picture shows a selected entry instead of an
        // empty box.
        f.list->SetRowText(RowLocation, QStringLiteral("Ward B"));
        QVERIFY(f.list->BeginEdit(RowLocation, 1) != nullptr);
        SaveScreenshot(&f.window, QStringLiteral("propertylist_combo"));
        QVERIFY(f.list->BeginEdit(RowAllergies, 1) != nullptr);
        SaveScreenshot(&f.window, QStringLiteral("propertylist_browse"));
        // Taking the focus closes the last editor, which leaves the row highlight alone in the
        // picture.
        f.list->setFocus();
        f.list->SetSelectedRow(RowGender);
        SaveScreenshot(&f.window, QStringLiteral("propertylist_selected"));
    }
};

// Supplies main with a QApplication and runs the slots. The moc include must follow the class,
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestPropertyListCtrl)
#include "tst_propertylistctrl.moc"

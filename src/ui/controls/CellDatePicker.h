#pragma once

#include "ui/controls/CellEditorState.h"

#include <QDate>
#include <QDateEdit>
#include <QPointer>

class CPropertyListCtrl;

// The date editor of one value cell: a date field with a drop-down calendar whose text is a US
// month/day/year date, so that the list reads it back whatever the process locale. A cell that holds
// no date opens on today. It hands its text back through EndLabelEdit when it commits and survives
// the focus moving into its own calendar; the list owns it and it is deleted later once closed.
class CCellDatePicker : public QDateEdit
{
    Q_OBJECT
public:
    CCellDatePicker(CPropertyListCtrl* list, int row, int column, const QString& initialText);

    int GetRow() const { return m_state.Row(); }
    int GetColumn() const { return m_state.Column(); }
    // The cell's text, or today's date when that text was no date.
    QString GetInitialText() const { return m_state.InitialText(); }
    bool IsCancelled() const { return m_state.IsCancelled(); }
    bool IsDroppedDown() const;

    void Commit();
    void Finish(bool commit);

    // US month/day/year: one or two digits for month and day, two or four for the year (a two-digit
    // year is the latest such year at most five years ahead), also "March 7, 1961" and ISO
    // "1961-03-07". A null date when the text is no date.
    static QDate ParseUsDate(const QString& text);
    // Month/day/year without leading zeros and with the full year.
    static QString FormatUsDate(const QDate& date);

Q_SIGNALS:
    void EndLabelEdit(int row, int column, const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CCellEditorState m_state;
};

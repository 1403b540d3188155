/*
 * Runs a wrapping plain-text editor whose vertical scroll bar is switched on and off by hand, by
 * comparing the lines shown with the lines that fit. The context menu feeds its choice to
 * ExecuteCommand, which asks IsCommandEnabled first and then calls the editor's own edit slots or
 * the Go To dialog. Key presses, pastes, resizes, text changes and the editing commands end in
 * UpdateScrollBar, so the bar follows the text whichever way it changed.
 */
#include "ui/summaries/NotepadView.h"

#include "platform/MessageSink.h"
#include "ui/kit/PopupMenuFactory.h"
#include "ui/summaries/GoToDialog.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

CNotepadView::CNotepadView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("notepadView"));
    // The text wraps at the window's width: no horizontal scrolling.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Off until UpdateScrollBar finds more lines than fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_goTo = new CGoToDialog(this);
    connect(this, &QPlainTextEdit::textChanged, this, &CNotepadView::UpdateScrollBar);
}

CNotepadView::~CNotepadView() = default;

int CNotepadView::LineCount() const
{
    return document()->blockCount();
}

int CNotepadView::VisibleLines() const
{
    const int lineHeight = fontMetrics().lineSpacing();
    // Whole lines count: a viewport 100 pixels high with a spacing of 16 shows 6. A spacing of 0
    // would divide by zero, so it gives 0.
    return lineHeight > 0 ? viewport()->height() / lineHeight : 0;
}

void CNotepadView::UpdateScrollBar()
{
    // Wrapped lines count as the window shows them.
    int shown = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block that reports no lines still counts as one: blocks of 1, 3 and 0 lines make 5.
        shown += qMax(1, block.lineCount());
    }
    if (shown > VisibleLines()) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ensureCursorVisible();
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without a bar the user could not undo an old scroll offset, which would leave the first
        // lines hidden.
        verticalScrollBar()->setValue(0);
    }
}

bool CNotepadView::GoToLine(int line)
{
    if (line < 1) {
        pellix::ShowMessage(QStringLiteral("Line number must be greater than 0"), QStringLiteral("Pellix"), MB_OK);
        return false;
    }
    if (line > LineCount()) {
        pellix::ShowMessage(QStringLiteral("Line number is beyond end of document"), QStringLiteral("Pellix"), MB_OK);
        return false;
    }
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    QTextCursor cursor(block);
    // Moving the caret can scroll the view by itself, so the scroll position is set after it.
    setTextCursor(cursor);
    // The scroll bar counts the lines as shown (wrapped): the block's first line goes to the top.
    verticalScrollBar()->setValue(block.firstLineNumber());
    return true;
}

void CNotepadView::OnGoToLine()
{
    if (m_goTo->exec() == QDialog::Accepted) {
        GoToLine(m_goTo->GetLine());
    }
}

bool CNotepadView::IsCommandEnabled(int id) const
{
    if (id == ID_GOTO_LINE) {
        // An empty document still has one block, so LineCount() would be 1 here and could not
        // tell.
        return !document()->isEmpty();
    }
    return true;
}

bool CNotepadView::ExecuteCommand(int id)
{
    if (!IsCommandEnabled(id)) {
        return false;
    }
    switch (id) {
    case ID_GOTO_LINE:
        OnGoToLine();
        return true;
    // Go To, Copy and Select All leave the text alone and return at once; the commands that change
    // it break out to the shared update below.
    case ID_EDIT_COPY:
        copy();
        return true;
    case ID_EDIT_CUT:
        cut();
        break;
    case ID_EDIT_PASTE:
        paste();
        break;
    case ID_EDIT_UNDO:
        undo();
        break;
    case ID_EDIT_CLEAR:
        textCursor().removeSelectedText();
        break;
    case ID_EDIT_SELECT_ALL:
        selectAll();
        return true;
    // Find and Replace have no case and end here, which is why the context menu shows them
    // disabled.
    default:
        return false;
    }
    UpdateScrollBar();
    return true;
}

void CNotepadView::keyPressEvent(QKeyEvent* event)
{
    // The base class goes first, so the count sees the text after the key.
    QPlainTextEdit::keyPressEvent(event);
    UpdateScrollBar();
}

void CNotepadView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateScrollBar();
}

void CNotepadView::insertFromMimeData(const QMimeData* source)
{
    QPlainTextEdit::insertFromMimeData(source);
    UpdateScrollBar();
}

void CNotepadView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    const struct
    {
        const char* text;
        int id;
    } items[] = {{"Undo", ID_EDIT_UNDO},    {"Cut", ID_EDIT_CUT},
                 {"Copy", ID_EDIT_COPY},    {"Paste", ID_EDIT_PASTE},
                 {"Clear", ID_EDIT_CLEAR},  {"Select All", ID_EDIT_SELECT_ALL},
                 {"Find...", ID_EDIT_FIND}, {"Replace...", ID_EDIT_REPLACE},
                 {"Go To...", ID_GOTO_LINE}};
    for (const auto& item : items) {
        QAction* action = menu.addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        action->setEnabled(item.id != ID_EDIT_FIND && item.id != ID_EDIT_REPLACE && IsCommandEnabled(item.id));
    }
    const int id = pellix::ui::PopupMenus().TrackPopupMenu(menu, event->globalPos(), this);
    // An id of 0 stands for no choice.
    if (id != 0) {
        ExecuteCommand(id);
    }
}

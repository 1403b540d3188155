#pragma once

#include <QPlainTextEdit>

class CGoToDialog;

// A plain-text editor view that wraps at its width, with Go To line and the edit commands. The
// program carries it without opening it anywhere.
class CNotepadView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int ID_GOTO_LINE = 32807, ID_EDIT_CLEAR = 57632, ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635,
                         ID_EDIT_FIND = 57636, ID_EDIT_PASTE = 57637, ID_EDIT_REPLACE = 57641,
                         ID_EDIT_SELECT_ALL = 57642, ID_EDIT_UNDO = 57643;

    explicit CNotepadView(QWidget* parent = nullptr);
    ~CNotepadView() override;

    // True when the view handled the command.
    bool ExecuteCommand(int id);
    bool IsCommandEnabled(int id) const;

    // Asks for a line in the Go To dialog and goes there.
    void OnGoToLine();
    // Line n (from 1) becomes the first visible line with the caret at its start; a line below 1 or
    // beyond the end is refused with a message. True when the view went there.
    bool GoToLine(int line);
    // The vertical scroll bar only while the text has more lines than the window shows, with the
    // caret's line kept in view; without it the text shows from its first line.
    void UpdateScrollBar();
    int VisibleLines() const;
    int LineCount() const;
    CGoToDialog* GetGoToDialog() const { return m_goTo; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    CGoToDialog* m_goTo = nullptr;
};

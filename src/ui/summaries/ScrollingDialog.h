#pragma once

#include <QDialog>

class QScrollBar;

// A dialog whose content is taller than its window and scrolls under a vertical scroll bar: a line
// is a hundredth and a page a tenth of the scrollable amount. The program carries it unused.
class CScrollingDialog : public QDialog
{
    Q_OBJECT
public:
    // The command that ends the dialog with OK.
    static constexpr int ID_OK_COMMAND = 1000;
    enum ScrollCode
    {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBTRACK = 5
    };

    explicit CScrollingDialog(QWidget* parent = nullptr);

    // The widget that scrolls; its height is the height of the whole content.
    QWidget* GetContent() const { return m_content; }
    void SetContentHeight(int height);

    // A new client height: the scroll position returns to 0, the range is what does not fit.
    void OnSize(int clientHeight);
    void OnVScroll(int code, int thumbPosition = 0);
    // Command 1000: the controls' values stay in the fields and the dialog ends with OK. False for
    // any other command, which the dialog does not handle.
    bool OnCommand(int id);

    int GetScrollPos() const { return m_scrollPos; }
    int GetScrollRange() const { return m_range; }
    int GetPageSize() const { return m_range / 10; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScrollTo(int position);

    QWidget* m_content = nullptr;
    QScrollBar* m_bar = nullptr;
    int m_windowHeight = 0;
    int m_scrollPos = 0;
    int m_range = 0;
};

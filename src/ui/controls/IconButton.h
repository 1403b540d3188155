#pragma once

#include <QColor>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

// The square push button of the screens and dialogs: it paints itself (background, 3-D edge, icon,
// optional centred text, focus rectangle) and shows a face icon from the program's resources instead
// of a caption. Keyboard focus, Space and Enter work as on any push button. It can also act as a
// check box, open a pop-up menu or open a link. The button owns its icons; the menu stays the caller's.
class CIconButton : public QPushButton
{
    Q_OBJECT
public:
    // Where the icon goes relative to the text.
    static constexpr int IconLeft = 0, IconAbove = 1, IconRight = 2;
    // The three colour pairs.
    static constexpr int ColorHover = 0, ColorNormal = 1, ColorFocused = 2;

    explicit CIconButton(QWidget* parent = nullptr);
    explicit CIconButton(const QString& text, QWidget* parent = nullptr);
    ~CIconButton() override;

    // Loads each icon whose id is not 0 from the resources at its own size; the first is shown on
    // hover and press (and always, when it is the only one), the second normally, the third when
    // disabled. False when the first id names no icon.
    bool SetIconsFromResources(int firstId, int firstWidth, int firstHeight, int secondId = 0, int secondWidth = 0,
                               int secondHeight = 0, int thirdId = 0, int thirdWidth = 0, int thirdHeight = 0);
    void SetIcons(const QPixmap& first, const QPixmap& second = QPixmap(), const QPixmap& third = QPixmap());
    void FreeIcons();
    bool HasIcon() const { return !m_icons[0].isNull(); }
    // The icon the button would paint now.
    const QPixmap& CurrentIcon() const;

    void SetFlatStyle(bool flat, bool redraw = true);
    bool GetFlatStyle() const { return m_flatStyle; }
    void SetBorder(bool border) { m_border = border; }
    void SetFocusWhenFlat(bool on) { m_focusWhenFlat = on; }
    void SetTrackWhenInactive(bool on) { m_trackWhenInactive = on; }
    void SetIconAlignment(int alignment) { m_iconAlignment = alignment; }
    void ResetColors(bool redraw = true);
    void SetColors(int pair, const QColor& background, const QColor& text);
    QColor GetBackground(int pair) const { return m_colors[pair].background; }

    // Check-box mode: a click toggles the check and does nothing else.
    void SetCheckBoxMode(bool on) { m_checkBoxMode = on; }
    bool GetCheck() const { return m_checked; }
    void SetCheck(bool checked);
    // Opened at the button's lower left corner on a click; not owned.
    void SetMenu(QMenu* menu) { m_menu = menu; }
    // At most 260 characters are kept; opened on a click when not empty.
    void SetLinkUrl(const QString& url);
    QString GetLinkUrl() const { return m_link; }

    // A key that clicks the button while it is shown and enabled; the tooltip names it.
    void SetShortcutKeys(const QKeySequence& keys);
    QKeySequence GetShortcutKeys() const { return m_shortcutKeys; }

    bool IsHovering() const { return m_hovering; }
    // What the last paint showed.
    bool WasDrawnPressed() const { return m_drawnPressed; }
    bool WasDrawnWithEdge() const { return m_drawnEdge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct ColorPair
    {
        QColor background;
        QColor text;
    };

    void OnClicked();
    void EndHover();
    void PaintBackground(QPainter& painter, const QRect& rect, bool pressed, bool focused);
    void PaintEdge(QPainter& painter, const QRect& rect, bool pressed);

    bool m_flatStyle = true;
    bool m_hovering = false;
    bool m_border = true;
    bool m_focusWhenFlat = false;
    bool m_trackWhenInactive = true;
    bool m_checkBoxMode = false;
    bool m_checked = false;
    bool m_menuOpen = false;
    bool m_drawnPressed = false;
    bool m_drawnEdge = false;
    int m_iconAlignment = IconLeft;
    ColorPair m_colors[3];
    QPixmap m_icons[3];
    QPointer<QMenu> m_menu;
    QString m_link;
    QKeySequence m_shortcutKeys;
};

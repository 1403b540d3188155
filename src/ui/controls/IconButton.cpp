/*
 * Paints a push button without the base class's paint code and turns a click into a toggled check,
 * a pop-up menu or an opened link. Events change a few flags (hover, checked, menu open) and ask
 * for a repaint; paintEvent() then works out the look from those flags and the button's Qt state.
 * CurrentIcon() and paintEvent() derive "pressed" with the same expression, which must stay alike
 * for icon and edge to agree. Hover starts in enterEvent(); leaving, losing focus, disabling and
 * deactivation end it through EndHover().
 */
#include "ui/controls/IconButton.h"

#include "ui/kit/Resources.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyleOption>
#include <QStyleOptionFocusRect>
#include <QUrl>

namespace {

// In logical pixels; sizeHint() and paintEvent() share it, so a change reaches the size asked for
// and the drawing alike.
constexpr int kMargin = 3;
constexpr int kMaxLink = 260;

// Id 0 and an id without an icon both give a null pixmap, which the button takes as "no such
// icon". Width and height are logical: 32 x 32 at ratio 2 asks for 64 x 64 device pixels, and the
// pixmap carries the ratio so that layout code can divide it out again.
QPixmap LoadIconPixmap(int id, int width, int height, qreal ratio)
{
    if (id == 0) {
        return {};
    }
    const QIcon icon = pellix::ui::LoadIconResource(id);
    if (icon.isNull()) {
        return {};
    }
    return icon.pixmap(QSize(width, height), ratio);
}

} // namespace

CIconButton::CIconButton(QWidget* parent) : CIconButton(QString(), parent) {}

CIconButton::CIconButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAttribute(Qt::WA_Hover, true);
    ResetColors(false);
    // Connected before a caller can connect, so OnClicked() runs first: a caller's own slot on
    // clicked() sees the check already toggled, or runs after the menu has closed.
    connect(this, &QAbstractButton::clicked, this, &CIconButton::OnClicked);
}

CIconButton::~CIconButton() = default;

bool CIconButton::SetIconsFromResources(int firstId, int firstWidth, int firstHeight, int secondId, int secondWidth,
                                        int secondHeight, int thirdId, int thirdWidth, int thirdHeight)
{
    const qreal ratio = devicePixelRatioF();
    // Kept in a variable because the result depends on this icon alone; a missing second or third
    // icon is not reported.
    const QPixmap first = LoadIconPixmap(firstId, firstWidth, firstHeight, ratio);
    SetIcons(first, LoadIconPixmap(secondId, secondWidth, secondHeight, ratio),
             LoadIconPixmap(thirdId, thirdWidth, thirdHeight, ratio));
    return !first.isNull();
}

void CIconButton::SetIcons(const QPixmap& first, const QPixmap& second, const QPixmap& third)
{
    m_icons[0] = first;
    m_icons[1] = second;
    m_icons[2] = third;
    // sizeHint() is computed from the first icon, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void CIconButton::SetShortcutKeys(const QKeySequence& keys)
{
    // The first non-empty sequence stays for the button's lifetime. A second call is ignored, as
    // it would add another QShortcut beside the first.
    if (keys.isEmpty() || !m_shortcutKeys.isEmpty()) {
        return;
    }
    m_shortcutKeys = keys;
    // A shortcut of the button itself is matched only while the button is shown and enabled, as a
    // view shows its buttons by state; it clicks at once rather than after a press animation.
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (isVisible() && isEnabled()) {
            click();
        }
    });
    const QString name = keys.toString(QKeySequence::NativeText);
    // The tooltip is read now, so it has to be set before the keys: "Save" with Ctrl+S becomes
    // "Save (Ctrl+S)". The two-argument arg() replaces both places in one pass, so a "%2" inside
    // the tooltip is left alone.
    setToolTip(toolTip().isEmpty() ? name : QStringLiteral("%1 (%2)").arg(toolTip(), name));
}

void CIconButton::FreeIcons()
{
    for (QPixmap& icon : m_icons) {
        icon = QPixmap();
    }
    update();
}

void CIconButton::SetFlatStyle(bool flat, bool redraw)
{
    m_flatStyle = flat;
    // Hover starts in flat style alone; a hover still running is ended here, or its colours would
    // stay until the next event that ends it.
    if (!flat) {
        EndHover();
    }
    if (redraw) {
        update();
    }
}

// Gives the three pairs the same palette colours, so the states differ in colour only after
// SetColors(). It also runs on a palette change and then replaces pairs set by SetColors().
void CIconButton::ResetColors(bool redraw)
{
    for (ColorPair& pair : m_colors) {
        pair.background = palette().color(QPalette::Button);
        pair.text = palette().color(QPalette::ButtonText);
    }
    if (redraw) {
        update();
    }
}

void CIconButton::SetColors(int pair, const QColor& background, const QColor& text)
{
    if (pair >= 0 && pair < 3) {
        m_colors[pair] = {background, text};
        update();
    }
}

void CIconButton::SetCheck(bool checked)
{
    m_checked = checked;
    update();
}

void CIconButton::SetLinkUrl(const QString& url)
{
    m_link = url.left(kMaxLink);
}

// The modes are tried in a fixed order and the first that applies wins: check box, then menu, then
// link. A button with both a menu and a link therefore opens the menu.
void CIconButton::OnClicked()
{
    if (m_checkBoxMode) {
        m_checked = !m_checked;
        update();
        return;
    }
    if (m_menu) {
        // exec() returns once the menu has closed, so the flag covers just that time and keeps the
        // button looking pressed although the mouse button is up.
        m_menuOpen = true;
        update();
        m_menu->exec(mapToGlobal(rect().bottomLeft()));
        m_menuOpen = false;
        update();
        return;
    }
    if (!m_link.isEmpty()) {
        // fromUserInput() completes text that has no scheme, so a bare host name works as well as
        // a full URL.
        QDesktopServices::openUrl(QUrl::fromUserInput(m_link));
    }
}

void CIconButton::EndHover()
{
    if (m_hovering) {
        m_hovering = false;
        update();
    }
}

void CIconButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // With tracking switched off, hover still starts when some window of this application is
    // active; activeWindow() is null when none is.
    if (m_flatStyle && !m_hovering && (m_trackWhenInactive || QApplication::activeWindow() != nullptr)) {
        m_hovering = true;
        update();
    }
}

void CIconButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    EndHover();
}

void CIconButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // The pointer may still be over the button. Hover then stays off until it leaves and enters
    // again, since only enterEvent() sets it.
    EndHover();
}

void CIconButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // Both events are sent for either direction of the change, so the current state is checked
    // too: enabling the button or activating its window leaves hover alone.
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
        (event->type() == QEvent::ActivationChange && !isActiveWindow())) {
        EndHover();
    }
    if (event->type() == QEvent::PaletteChange) {
        ResetColors();
    }
}

// Returns a reference to a member, valid as long as the button lives and showing whatever icon
// that slot holds later. A disabled button without a third icon falls back to the first, which
// paintEvent() then greys.
const QPixmap& CIconButton::CurrentIcon() const
{
    const bool pressed = isDown() || (m_checkBoxMode && m_checked) || (!m_checkBoxMode && m_menuOpen);
    if (!isEnabled()) {
        return !m_icons[2].isNull() ? m_icons[2] : m_icons[0];
    }
    // In check-box mode hover is ignored, so with two icons the first one means checked or held
    // down and the second unchecked.
    if (!m_icons[1].isNull() && !pressed && (m_checkBoxMode || !m_hovering)) {
        return m_icons[1];
    }
    return m_icons[0];
}

// Measures the first icon in logical pixels and adds 5 on each side: a 32 x 32 icon gives 42 x 42.
// With a 50 x 15 caption beside it the result is 98 x 42, with the caption below it 62 x 60. An
// empty button still gets 16 x 16.
QSize CIconButton::sizeHint() const
{
    const qreal ratio = m_icons[0].isNull() ? 1.0 : m_icons[0].devicePixelRatio();
    const QSize icon = m_icons[0].isNull() ? QSize(0, 0) : (QSizeF(m_icons[0].size()) / ratio).toSize();
    QSize size(icon.width() + 2 * (kMargin + 2), icon.height() + 2 * (kMargin + 2));
    if (!text().isEmpty()) {
        const QSize words = fontMetrics().size(Qt::TextShowMnemonic, text());
        if (m_iconAlignment == IconAbove) {
            size = QSize(std::max(size.width(), words.width() + 4 * kMargin), size.height() + words.height() + kMargin);
        } else {
            size = QSize(size.width() + words.width() + 2 * kMargin,
                         std::max(size.height(), words.height() + 4 * kMargin));
        }
    }
    return size.expandedTo(QSize(16, 16));
}

QSize CIconButton::minimumSizeHint() const
{
    // Keeps layouts from squeezing the button below the size at which icon and caption fit.
    return sizeHint();
}

void CIconButton::PaintBackground(QPainter& painter, const QRect& rect, bool pressed, bool focused)
{
    // Hover and press win over focus, so a focused button still changes colour under the pointer.
    const ColorPair& pair = (m_hovering || pressed) ? m_colors[ColorHover]
                            : focused               ? m_colors[ColorFocused]
                                                    : m_colors[ColorNormal];
    painter.fillRect(rect, pair.background);
}

// A flat button has an edge only while hovered or pressed, and none with the border off; a button
// that is not flat has one at all times. Light above and dark below looks raised, and the swapped
// colours look sunken.
void CIconButton::PaintEdge(QPainter& painter, const QRect& rect, bool pressed)
{
    m_drawnEdge = false;
    if (m_flatStyle && !m_border) {
        return;
    }
    QColor topLeft;
    QColor bottomRight;
    if (pressed) {
        topLeft = palette().color(QPalette::Dark);
        bottomRight = palette().color(QPalette::Light);
    } else if (!m_flatStyle || m_hovering) {
        topLeft = palette().color(QPalette::Light);
        bottomRight = palette().color(QPalette::Dark);
    } else {
        return;
    }
    m_drawnEdge = true;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

void CIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool pressed = isDown() || (m_checkBoxMode && m_checked) || (!m_checkBoxMode && m_menuOpen);
    const bool focused = hasFocus();
    const bool disabled = !isEnabled();
    m_drawnPressed = pressed;

    QRect rect = this->rect();
    if (!m_flatStyle && (focused || isDefault())) {
        painter.setPen(Qt::black);
        // drawRect() with a one-pixel pen covers one pixel more than the given width and height,
        // hence the smaller rectangle. The face then shrinks by one on each side to stay inside
        // the frame.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    PaintBackground(painter, rect, pressed, focused);
    PaintEdge(painter, rect.adjusted(0, 0, -1, -1), pressed);

    const QString caption = text().left(255);
    // In check-box mode the face does not move, because there the pressed look can also mean a
    // lasting check.
    const bool shift = pressed && !m_checkBoxMode;
    QRect textArea = rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (HasIcon()) {
        const QPixmap& icon = CurrentIcon();
        const QSize size = (QSizeF(icon.size()) / icon.devicePixelRatio()).toSize();
        QPoint at;
        switch (m_iconAlignment) {
        case IconAbove:
            at.setX(rect.left() + (rect.width() - size.width()) / 2);
            if (caption.isEmpty()) {
                at.setY(rect.top() + (rect.height() - size.height()) / 2);
            } else {
                at.setY(rect.top() + kMargin);
                textArea.setTop(at.y() + size.height() + kMargin);
            }
            break;
        case IconRight:
            at.setY(rect.top() + (rect.height() - size.height()) / 2);
            if (caption.isEmpty()) {
                at.setX(rect.left() + (rect.width() - size.width()) / 2);
            } else {
                at.setX(rect.right() - size.width() - kMargin);
                textArea.setRight(at.x() - kMargin);
            }
            break;
        default:
            at.setY(rect.top() + (rect.height() - size.height()) / 2);
            if (caption.isEmpty()) {
                at.setX(rect.left() + (rect.width() - size.width()) / 2);
            } else {
                // With the face starting at 0 and an icon 32 wide, the icon sits at 3 and the text
                // area begins at 38. Without a caption the icon is centred instead, whatever the
                // alignment.
                at.setX(rect.left() + kMargin);
                textArea.setLeft(at.x() + size.width() + kMargin);
            }
            break;
        }
        if (shift) {
            at += QPoint(1, 1);
        }
        if (disabled && m_icons[2].isNull()) {
            // Without a disabled icon of its own the face is drawn greyed, so that a button that
            // cannot act does not look as if it could.
            QStyleOption option;
            option.initFrom(this);
            painter.drawPixmap(at, style()->generatedIconPixmap(QIcon::Disabled, icon, &option));
        } else {
            painter.drawPixmap(at, icon);
        }
    }

    if (!caption.isEmpty()) {
        if (shift) {
            textArea.translate(1, 1);
        }
        const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
        painter.setFont(font());
        if (disabled) {
            // The light copy goes first, one pixel down and right, so that the dark text lies over
            // it and looks engraved.
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(textArea.translated(1, 1), flags, caption);
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawText(textArea, flags, caption);
        } else {
            painter.setPen((m_hovering || pressed) ? m_colors[ColorHover].text : m_colors[ColorNormal].text);
            painter.drawText(textArea, flags, caption);
        }
    }

    if (focused && !(m_flatStyle && !m_focusWhenFlat)) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Measured from the whole widget, not from the face shrunk above, so the focus rectangle
        // keeps its place with or without the black frame.
        option.rect = this->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
        option.backgroundColor = m_colors[ColorFocused].background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

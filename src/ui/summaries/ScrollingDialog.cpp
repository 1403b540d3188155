/*
 * Scrolls a content widget by moving it up and down inside the dialog, with m_scrollPos as the one
 * true position. The scroll bar's actions become scroll codes for OnVScroll, which works out a
 * position within the range and passes it to ScrollTo. A change of window or content height goes
 * through OnSize, which starts again at the top with a new range.
 */
#include "ui/summaries/ScrollingDialog.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

CScrollingDialog::CScrollingDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("scrollingDialog"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("scrollingContent"));
    m_bar = new QScrollBar(Qt::Vertical, this);
    // Qt sends this signal after the slider's position has moved but before its value follows, so
    // a position set in the handler decides the value.
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            OnVScroll(SB_LINEUP);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            OnVScroll(SB_LINEDOWN);
            break;
        case QAbstractSlider::SliderPageStepSub:
            OnVScroll(SB_PAGEUP);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            OnVScroll(SB_PAGEDOWN);
            break;
        case QAbstractSlider::SliderMove:
            // The value is still the old one during a drag; the slider position is where the thumb
            // is now.
            OnVScroll(SB_THUMBTRACK, m_bar->sliderPosition());
            break;
        default:
            break;
        }
        // Our position, not the slider's own step, is what counts.
        m_bar->setSliderPosition(m_scrollPos);
    });
}

bool CScrollingDialog::OnCommand(int id)
{
    if (id != ID_OK_COMMAND) {
        return false;
    }
    accept();
    return true;
}

void CScrollingDialog::SetContentHeight(int height)
{
    // Stored before OnSize is called, which computes the range from it.
    m_windowHeight = height;
    m_content->resize(width() - m_bar->sizeHint().width(), height);
    OnSize(this->height());
}

void CScrollingDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int barWidth = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_content->resize(width() - barWidth, m_windowHeight);
    OnSize(event->size().height());
}

void CScrollingDialog::OnSize(int clientHeight)
{
    // Done while m_scrollPos still matches where the content lies, so the content really returns
    // to the top.
    ScrollTo(0);
    // Content of 900 in a window of 500 gives a range of 400, a page of 40 and a line of 4.
    // Content that fits gives 0 and hides the bar.
    m_range = std::max(0, m_windowHeight - clientHeight);
    m_bar->setRange(0, m_range);
    // A range below 10 makes the page size 0; the bar gets at least 1.
    m_bar->setPageStep(std::max(1, GetPageSize()));
    m_bar->setVisible(m_range > 0);
}

void CScrollingDialog::OnVScroll(int code, int thumbPosition)
{
    const int line = m_range / 100;
    const int page = m_range / 10;
    int position = m_scrollPos;
    switch (code) {
    case SB_LINEUP:
        // Steps are cut at the ends: with a line of 4, a step up from 3 moves by 3, and a step
        // down from 398 of 400 moves by 2.
        position -= std::min(line, m_scrollPos);
        break;
    case SB_PAGEUP:
        position -= std::min(page, m_scrollPos);
        break;
    case SB_LINEDOWN:
        position += std::min(line, m_range - m_scrollPos);
        break;
    case SB_PAGEDOWN:
        position += std::min(page, m_range - m_scrollPos);
        break;
    case SB_THUMBTRACK:
        position = std::clamp(thumbPosition, 0, m_range);
        break;
    default:
        return;
    }
    ScrollTo(position);
}

void CScrollingDialog::ScrollTo(int position)
{
    // The content moves by the difference, as the window's scrolling would.
    m_content->move(0, m_content->y() - (position - m_scrollPos));
    // The content's top stays at minus this position: going from 40 to 80 moves it from -40 to
    // -80.
    m_scrollPos = position;
    // Setting the value does not emit actionTriggered, so this does not come back into OnVScroll.
    m_bar->setValue(position);
}

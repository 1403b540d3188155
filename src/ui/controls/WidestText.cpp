#include "ui/controls/WidestText.h"

#include <algorithm>
#include <cmath>

CWidestText::CWidestText(const QFont& font) : m_metrics(font), m_metricsF(font)
{
    m_advance.fill(-1);
}

qreal CWidestText::Estimate(const QString& text)
{
    qreal sum = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit > 0xFF) {
            return -1;
        }
        qreal& advance = m_advance[unit];
        if (advance < 0) {
            advance = m_metricsF.horizontalAdvance(c);
        }
        sum += advance;
    }
    return sum;
}

void CWidestText::Add(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    // Kerning only ever narrows these fonts' Latin text by a pixel or two, which the room a column
    // keeps beside its widest text absorbs; other scripts are shaped.
    const qreal estimate = Estimate(text);
    const int width = estimate >= 0 ? int(std::ceil(estimate)) : m_metrics.horizontalAdvance(text);
    m_widest = std::max(m_widest, width);
}

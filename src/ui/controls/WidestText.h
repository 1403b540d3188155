#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <array>

// The width of the widest of many texts in one font. Shaping every text is what makes a long list
// slow to fill: Latin-1 texts are measured by their characters' advances, summed.
class CWidestText
{
public:
    explicit CWidestText(const QFont& font);

    void Add(const QString& text);
    int Widest() const { return m_widest; }

private:
    // Summed advances of the text's characters, or -1 when one of them is outside Latin-1.
    qreal Estimate(const QString& text);

    QFontMetrics m_metrics;
    QFontMetricsF m_metricsF;
    std::array<qreal, 256> m_advance{};
    int m_widest = 0;
};

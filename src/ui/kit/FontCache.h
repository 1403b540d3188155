#pragma once

#include <QFont>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

// Fonts by face, point size and a four-letter style code ("Y" on, anything else off, by position:
// bold, italic, underline, strike-out), each distinct font made once and kept until DeleteAll or the
// cache's end.
class CFontCache
{
public:
    CFontCache() = default;
    ~CFontCache() = default;
    CFontCache(const CFontCache&) = delete;
    CFontCache& operator=(const CFontCache&) = delete;

    // The cache keeps the font; it stays valid until DeleteAll. `window` gives the display's
    // vertical resolution (the primary screen's when null); `unused` is not read.
    const QFont* GetFont(const QWidget* window, const QString& face, int points, int unused, const QString& style);
    void DeleteAll() { m_fonts.clear(); }
    int GetCount() const { return int(m_fonts.size()); }

    // -(points * dpi / 72), truncated toward zero: a character height in pixels.
    static int CharacterHeight(int points, int dpi);

private:
    std::vector<std::unique_ptr<QFont>> m_fonts;
};

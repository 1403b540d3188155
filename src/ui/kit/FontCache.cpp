/*
 * Looks for a matching font among those already made and makes one only on a miss, so repeated
 * requests get the same pointer. Points become pixels through the vertical resolution of the
 * window or primary screen, so one point size can yield separate fonts on displays of different
 * resolution.
 */
#include "ui/kit/FontCache.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

bool On(const QString& style, int position)
{
    // Positions past the end of a short code count as off.
    return style.size() > position && style.at(position) == u'Y';
}

int LogicalDpiY(const QWidget* window)
{
    if (window != nullptr) {
        return window->logicalDpiY();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

} // namespace

int CFontCache::CharacterHeight(int points, int dpi)
{
    // 10 points at 96 dpi: 960 / 72 = 13, so -13. GetFont negates it, because QFont takes a
    // positive pixel size.
    return -(points * dpi / 72);
}

const QFont* CFontCache::GetFont(const QWidget* window, const QString& face, int points, int /*unused*/,
                                 const QString& style)
{
    const QString code = style.isEmpty() ? QStringLiteral("NNNN") : style;
    const int dpi = LogicalDpiY(window);
    const int pixels = -CharacterHeight(points, dpi);
    const bool bold = On(code, 0), italic = On(code, 1), underline = On(code, 2), strikeOut = On(code, 3);
    for (const auto& font : m_fonts) {
        if (font->pixelSize() == pixels && font->family() == face && (font->weight() == QFont::Bold) == bold &&
            font->italic() == italic && font->underline() == underline && font->strikeOut() == strikeOut) {
            return font.get();
        }
    }
    auto font = std::make_unique<QFont>(face);
    // A size below one point is made at 8 points; the lookup above still compares the asked size.
    font->setPixelSize(std::max(1, -CharacterHeight(points < 1 ? 8 : points, dpi)));
    font->setWeight(bold ? QFont::Bold : QFont::Normal);
    font->setItalic(italic);
    font->setUnderline(underline);
    font->setStrikeOut(strikeOut);
    // The vector holds pointers, so its growth moves no font and pointers handed out earlier stay
    // valid.
    m_fonts.push_back(std::move(font));
    return m_fonts.back().get();
}

#include "ui/kit/DialogPlacement.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMainWindow>
#include <QScreen>
#include <QStringList>

#include <algorithm>

namespace pellix::ui {

QWidget* MainWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

QWidget* DialogParent(QWidget* wanted)
{
    if (wanted != nullptr) {
        return wanted;
    }
    // Between two boxes no window may be active for a moment; a box without a parent would then
    // open in the middle of the screen instead of over the program.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return MainWindow();
}

int DialogWidthLimit(const QWidget* parent)
{
    const QWidget* main = MainWindow();
    const QWidget* reference = main != nullptr ? main : (parent != nullptr ? parent->window() : nullptr);
    const QScreen* screen = reference != nullptr ? reference->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
    return reference != nullptr ? std::min(reference->width(), screenWidth) : screenWidth;
}

QString WrapText(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& paragraph : paragraphs) {
        QString line;
        const QStringList words = paragraph.split(u' ');
        for (const QString& word : words) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines.join(u'\n');
}

void FitFileDialog(QFileDialog& dialog)
{
    // The desktop's own dialog cannot be sized or placed; Qt's can.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A list of names reads whole in a narrow window; the detail columns would be cut.
    dialog.setViewMode(QFileDialog::List);
    const QWidget* main = MainWindow();
    if (main == nullptr) {
        return;
    }
    const int width = DialogWidthLimit(&dialog);
    const int height = std::min(main->height(), main->screen() != nullptr ? main->screen()->availableGeometry().height()
                                                                          : main->height());
    dialog.setMinimumWidth(std::min(dialog.minimumWidth(), width));
    dialog.resize(width, std::max(height * 3 / 4, std::min(height, 360)));
    QRect placed = dialog.geometry();
    placed.moveCenter(main->geometry().center());
    dialog.move(placed.topLeft());
}

} // namespace pellix::ui

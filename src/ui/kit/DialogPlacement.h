#pragma once

#include <QString>

class QFileDialog;
class QFontMetrics;
class QWidget;

// Where the program's dialogs and message boxes go: over the main window, never wider than it or
// the screen. Nothing here owns a widget.
namespace pellix::ui {

// The shown main window of the program, or null.
QWidget* MainWindow();
// The parent a dialog or message box gets when its caller names none: the dialog that is open, else
// the active window, else the main window. Qt centres a dialog over its parent's window.
QWidget* DialogParent(QWidget* wanted = nullptr);
// The widest a dialog may be: the main window's width, within the screen's available width.
int DialogWidthLimit(const QWidget* parent);
// The text broken at blanks into lines no wider than `width`; explicit line breaks are kept.
QString WrapText(const QString& text, const QFontMetrics& metrics, int width);
// Qt's own file dialog, shown as a list of names, sized to the main window and centred on it.
void FitFileDialog(QFileDialog& dialog);

} // namespace pellix::ui

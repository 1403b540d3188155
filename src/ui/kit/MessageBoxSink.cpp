#include "ui/kit/MessageBoxSink.h"

#include "ui/kit/DialogPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace {

// What a box needs beside its text: the icon, the margins and the frame.
constexpr int kBoxChrome = 110;

struct ButtonAnswer
{
    QMessageBox::StandardButton button;
    int answer;
};

QList<ButtonAnswer> Buttons(unsigned type)
{
    switch (type & 0x0f) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon Icon(unsigned type)
{
    switch (type & 0xf0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

CMessageBoxSink::CMessageBoxSink(QObject* parent) : QObject(parent) {}

int CMessageBoxSink::ShowMessage(const QString& text, const QString& caption, unsigned type)
{
    if (QThread::currentThread() == thread()) {
        return ShowOnThisThread(text, caption, type);
    }
    int answer = pellix::DefaultAnswer(type);
    QMetaObject::invokeMethod(
        this, [&] { answer = ShowOnThisThread(text, caption, type); }, Qt::BlockingQueuedConnection);
    return answer;
}

int CMessageBoxSink::ShowOnThisThread(const QString& text, const QString& caption, unsigned type)
{
    QWidget* parent = pellix::ui::DialogParent();
    QMessageBox box(Icon(type), caption, text, QMessageBox::NoButton, parent);
    // A long line would make the box wider than the program's window: it is broken to fit.
    // Qt's box wraps its text itself past half the screen (at most 500 pixels); breaking the lines
    // within that too keeps them whole.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const int half = screen != nullptr ? std::min(screen->availableGeometry().width() / 2, 500) : 500;
    const int room = std::min(pellix::ui::DialogWidthLimit(parent), half) - kBoxChrome;
    if (room > 0) {
        box.setText(pellix::ui::WrapText(text, QFontMetrics(box.font()), room));
    }
    const QList<ButtonAnswer> buttons = Buttons(type);
    for (const ButtonAnswer& b : buttons) {
        box.addButton(b.button);
    }
    const int defaultAnswer = pellix::DefaultAnswer(type);
    for (const ButtonAnswer& b : buttons) {
        if (b.answer == defaultAnswer) {
            box.setDefaultButton(b.button);
        }
    }
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonAnswer& b : buttons) {
        if (b.button == clicked) {
            return b.answer;
        }
    }
    // Closed without a button: the answer of Cancel where there is one, else of the default.
    for (const ButtonAnswer& b : buttons) {
        if (b.answer == IDCANCEL || b.answer == IDNO) {
            return b.answer;
        }
    }
    return defaultAnswer;
}

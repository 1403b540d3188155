#include "ui/kit/Resources.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

// Outside every namespace: the macro declares the resource's initialiser at global scope.
static void InitPellixResources()
{
    Q_INIT_RESOURCE(pellix_ui);
}

namespace pellix::ui {

namespace {

void EnsureResources()
{
    static const bool registered = (InitResources(), true);
    Q_UNUSED(registered);
}

// An icon of every size of one picture that exists; null when none does. addFile without a size
// reads the file, so the icon reports the sizes the files really have.
QIcon IconFromFiles(const QString& stem, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int pixels : sizes) {
        const QString path = QStringLiteral("%1_%2.png").arg(stem).arg(pixels);
        if (QFile::exists(path)) {
            icon.addFile(path);
        }
    }
    return icon;
}

} // namespace

void InitResources()
{
    InitPellixResources();
}

QIcon LoadIconResource(int id)
{
    EnsureResources();
    QIcon icon = IconFromFiles(QStringLiteral(":/pellix/icons/%1").arg(id), {16, 24, 32});
    if (icon.isNull()) {
        // The program icon has one large picture of its own.
        const QString single = QStringLiteral(":/pellix/%1.png").arg(id);
        if (QFile::exists(single)) {
            icon.addFile(single);
        }
    }
    return icon;
}

QPixmap LoadBitmapResource(int id)
{
    EnsureResources();
    // The login picture sits beside the folders, under its id alone.
    for (const QString& path :
         {QStringLiteral(":/pellix/bitmaps/%1.png").arg(id), QStringLiteral(":/pellix/%1.png").arg(id)}) {
        if (QFile::exists(path)) {
            return QPixmap(path);
        }
    }
    return QPixmap();
}

QList<QIcon> LoadToolbarResource(int id)
{
    EnsureResources();
    // The strip's buttons are numbered from 0 without gaps; the first missing number ends it.
    QList<QIcon> buttons;
    for (int index = 0;; ++index) {
        QIcon button = IconFromFiles(QStringLiteral(":/pellix/toolbars/%1_%2").arg(id).arg(index), {16, 24});
        if (button.isNull()) {
            break;
        }
        buttons.append(button);
    }
    return buttons;
}

} // namespace pellix::ui

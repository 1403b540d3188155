#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The program's built-in pictures, addressed by resource id: button icons (16, 24 and 32 pixels),
// the 75 x 16 status bitmaps of the synchronisation dialog and the buttons of tool-bar strips.
// Each loader registers the pictures itself; an id without a picture gives a null or empty result.
namespace pellix::ui {

// Registers the program's built-in pictures (the static library's resources need it once).
// Calling it again does no harm.
void InitResources();

// The icon of this id with its 16, 24 and 32 pixel images (the program icon, 128, has one large
// image); a null icon for an unknown id.
QIcon LoadIconResource(int id);

// The bitmap of this id (a status bitmap, or the login picture 358); a null pixmap for an unknown id.
QPixmap LoadBitmapResource(int id);

// The button icons of this tool-bar strip from left to right, each with its 16 and 24 pixel
// images; an empty list for an unknown id.
QList<QIcon> LoadToolbarResource(int id);

} // namespace pellix::ui

#pragma once

#include <QString>

// The handheld's Windows paths ("\My Documents\PELLIX\pellix.sdf") stay as texts in the code and are
// mapped here onto a folder of this machine, the device root.
namespace pellix {

// PELLIX_DEVICE_ROOT when set and non-empty, else ~/.local/share/pellix; read on every call, so tests
// can point it at a temporary folder. Never ends with '/' (except the file-system root itself).
QString DeviceRoot();

// <device root>/<path with / for \>. '\' and '/' both separate; empty and "." components are skipped;
// ".." drops the previous component but never leaves the device root. Each component takes the name
// of an existing entry that matches it case-insensitively (the device's file system was
// case-insensitive): an exact match first, else the first match in sorted order, else as given.
QString DevicePath(const QString& windowsPath);

// Creates the mapped folder and its parents when missing; true when the folder exists afterwards.
bool EnsureDeviceFolder(const QString& windowsFolderPath);

} // namespace pellix

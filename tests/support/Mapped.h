#pragma once

#include <QByteArray>
#include <QFile>

// True when the process has a file mapped whose name contains `name`.
inline bool Mapped(const QByteArray& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

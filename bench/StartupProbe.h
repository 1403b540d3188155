#pragma once

// Shared by the two start-up programs of bench_startup: on the first exposed window, prints the
// wall-clock time (ns since the epoch) and the number of shared libraries mapped, then ends the
// process at once, so nothing after the first shown window is measured.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

class CStartupProbe : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::printf("shown %lld %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                            SharedLibraries());
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
        return QObject::eventFilter(watched, event);
    }

    // Distinct shared objects in /proc/self/maps.
    static int SharedLibraries()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            return -1;
        }
        QSet<QByteArray> files;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0 && line.contains(".so")) {
                files.insert(line.mid(slash));
            }
        }
        return int(files.size());
    }
};

/*
 * Checks RunOtherProgram against small shell scripts written under a temporary device root. Each
 * test gets a new root through PELLIX_DEVICE_ROOT, and a script leaves a marker file as proof that
 * it ran. The data-driven test watches the window from a timer during the call, then compares the
 * return value, the marker and the state of the window afterwards. The path override outlives a
 * single test, so it is cleared both before and after each one.
 */
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"
#include "ui/frame/OtherProgram.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

const QString kProgram = QStringLiteral("\\windows\\quenby\\bin\\qdata.exe");

// A program that notes how many arguments it got, takes a moment and ends with `exitCode`.
bool WriteScript(const QString& path, const QString& marker, int exitCode, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // One arg call fills both places, so a percent sign inside the marker path is not replaced in
    // a second pass. The sleep of 0.3 seconds leaves room for several ticks of the 50 ms timer in
    // start().
    const QString script = QStringLiteral("#!/bin/sh\nprintf '%s' \"$#\" > '%1'\nsleep 0.3\nexit %2\n")
                               .arg(marker, QString::number(exitCode));
    file.write(script.toUtf8());
    file.close();
    // Without the execute bit the script exists but cannot be started, which is what the "not
    // executable" row needs.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        permissions |= QFile::ExeOwner;
    }
    return file.setPermissions(permissions);
}

} // namespace

class TestOtherProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toUtf8());
        pellix::ui::SetOtherProgramPathForTests(QString());
    }

    void cleanup()
    {
        pellix::ui::SetOtherProgramPathForTests(QString());
        m_root.reset();
    }

    void start_data()
    {
        QTest::addColumn<QString>("file");    // where the program is written, under the device root; empty: none
        QTest::addColumn<bool>("executable"); //
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("testPath"); // run through the test override instead of the device path
        QTest::addColumn<bool>("expected");

        QTest::newRow("runs and ends") << "windows/quenby/bin/qdata.exe" << true << 0 << false << true;
        QTest::newRow("folders in other case") << "Windows/Quenby/BIN/QData.exe" << true << 0 << false << true;
        QTest::newRow("non-zero exit still ran") << "windows/quenby/bin/qdata.exe" << true << 3 << false << true;
        // The empty file name makes start() write no script at all, so the device path leads to
        // nothing.
        QTest::newRow("missing") << QString() << false << 0 << false << false;
        QTest::newRow("not executable") << "windows/quenby/bin/qdata.exe" << false << 0 << false << false;
        QTest::newRow("test path") << "elsewhere/fake.sh" << true << 0 << true << true;
    }

    void start()
    {
        QFETCH(QString, file);
        QFETCH(bool, executable);
        QFETCH(int, exitCode);
        QFETCH(bool, testPath);
        QFETCH(bool, expected);

        const QString marker = m_root->filePath(QStringLiteral("marker.txt"));
        if (!file.isEmpty()) {
            QVERIFY(WriteScript(m_root->filePath(file), marker, exitCode, executable));
        }
        if (testPath) {
            pellix::ui::SetOtherProgramPathForTests(m_root->filePath(file));
        }

        // The sink is declared before the scope that points to it, so the scope ends first.
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // What the window looked like while the program ran, seen by the event loop that keeps it painted.
        int samples = 0;
        // Each flag can only move away from its starting value, so a single bad sample fails the
        // row. With no samples they would all hold, hence the separate check on the count.
        bool everEnabled = false;
        bool alwaysWaitCursor = true;
        bool closeRefused = true;
        QTimer probe;
        probe.setInterval(50);
        connect(&probe, &QTimer::timeout, this, [&] {
            ++samples;
            everEnabled |= window.isEnabled();
            const QCursor* cursor = QApplication::overrideCursor();
            alwaysWaitCursor &= cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            // Closing is tried on the first tick only; the later ticks just watch the enabled
            // state and the cursor.
            if (samples == 1) {
                closeRefused &= !window.close() && window.isVisible();
            }
        });
        probe.start();

        // The timer can tick only if this call runs an event loop itself, as nothing else here
        // handles events until it returns.
        QCOMPARE(pellix::ui::RunOtherProgram(&window), expected);
        probe.stop();

        // The marker has to agree with the return value: a row that expects false must not have
        // started the script either.
        QCOMPARE(QFileInfo::exists(marker), expected);
        if (expected) {
            QFile written(marker);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray("0")); // no arguments
            QVERIFY2(samples > 0, "the event loop ran while the program did");
            QVERIFY(!everEnabled);
            QVERIFY(alwaysWaitCursor);
            QVERIFY(closeRefused);
        } else {
            QCOMPARE(samples, 0); // nothing waited
        }
        QVERIFY(window.isEnabled());
        QVERIFY(window.isVisible());
        // Null means that no override cursor is left on the application's stack.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(sink.Messages().isEmpty());
        QVERIFY(window.close()); // closes again once the program has ended
    }

    // A window that was disabled before stays disabled afterwards.
    void keepsADisabledWindowDisabled()
    {
        // Goes through DevicePath instead of a path joined by hand, so the script lies where the
        // device path itself leads.
        const QString path = pellix::DevicePath(kProgram);
        QVERIFY(WriteScript(path, m_root->filePath(QStringLiteral("marker.txt")), 0, true));
        QWidget window;
        window.setEnabled(false);
        QVERIFY(pellix::ui::RunOtherProgram(&window));
        QVERIFY(!window.isEnabled());
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_MAIN(TestOtherProgram)
#include "tst_otherprogram.moc"

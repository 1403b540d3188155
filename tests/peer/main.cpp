// Runs the test server by hand: pellix-testpeer [--port N] [--fixtures DIR] [--key-file FILE]
// It answers every command with an acknowledgement, serves the favourites and patients of the fixture
// folder, and prints each command it receives until it gets SIGINT or SIGTERM.
#include "TestPeer.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

namespace {

// Goes to the error stream, so the transcript on standard output stays free of it.
void PrintUsage()
{
    std::cerr << "usage: pellix-testpeer [--port N] [--fixtures DIR] [--key-file FILE]\n"
                 "  --port N         port on 127.0.0.1 (default: any free port)\n"
                 "  --fixtures DIR   folder with escCPTFavorites.xml, escICDFavorites.xml, escPatientsANDVisits.xml\n"
                 "  --key-file FILE  file holding the synchronisation key as 32 hex digits (for encrypted bodies)\n";
}

// Makes control bytes visible, so one entry stays on one terminal line: "A\r\n" comes out as
// A\r\x0a. Bytes from 0x80 up pass through as they are.
QByteArray Printable(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        // Plain char may be signed, and then 0xE9 would be negative and pass the test below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\x" + QByteArray::number(b, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

// The LOGIN password is not echoed to the terminal.
QByteArray MaskPassword(QByteArray body)
{
    // The leading space is part of the match, so an attribute whose longer name merely ends in
    // PASS is not taken for it.
    const qsizetype start = body.indexOf(" PASS=\"");
    if (start < 0) {
        return body;
    }
    // 7 is the length of the searched text, from the space to the opening quote.
    const qsizetype value = start + 7;
    // Without a closing quote everything up to the end of the body is masked.
    const qsizetype end = body.indexOf('"', value);
    return body.replace(value, (end < 0 ? body.size() : end) - value, "***");
}

void Print(const CTestPeer::Entry& entry)
{
    std::string line = "[" + std::to_string(entry.connection) + "] ";
    switch (entry.kind) {
    case CTestPeer::Entry::Command:
        line += entry.name.toStdString();
        if (entry.encrypted) {
            line += " (encrypted)";
        }
        if (!entry.body.isEmpty()) {
            line += " " + Printable(MaskPassword(entry.body)).toStdString();
        }
        break;
    case CTestPeer::Entry::RawData:
        line += "raw file bytes: " + std::to_string(entry.wire.size());
        break;
    case CTestPeer::Entry::ProtocolError:
        line += "protocol error";
        break;
    case CTestPeer::Entry::Closed:
        line += "connection ended: " + entry.name.toStdString();
        break;
    }
    if (!entry.error.isEmpty()) {
        line += "  !! " + entry.error.toStdString();
    }
    // The flush in endl shows each entry at once, even when the output goes to a pipe.
    std::cout << line << std::endl;
}

} // namespace

// Exit codes: 2 for bad arguments or a bad key file, 1 when the server does not start, 0 after
// SIGINT or SIGTERM.
int main(int argc, char** argv)
{
    CTestPeer::Config config;
    QString fixtures = QStringLiteral(PELLIX_PEER_FIXTURES);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value matches no branch below and ends in the usage
        // text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            bool ok = false;
            const uint port = QByteArray(argv[++i]).toUInt(&ok);
            if (!ok || port > 65535) {
                std::cerr << "bad port\n";
                return 2;
            }
            config.port = static_cast<quint16>(port);
        } else if (arg == "--fixtures" && hasValue) {
            fixtures = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--key-file" && hasValue) {
            QFile file(QString::fromLocal8Bit(argv[++i]));
            if (!file.open(QIODevice::ReadOnly)) {
                std::cerr << "cannot read the key file\n";
                return 2;
            }
            const QByteArray hex = file.readAll().trimmed();
            config.key = QByteArray::fromHex(hex);
            // fromHex skips characters that are not hex digits. 32 characters with one stray "g"
            // still give 16 bytes, so only the comparison with the text written back finds the
            // fault.
            if (hex.size() != 32 || config.key.size() != 16 || config.key.toHex() != hex.toLower()) {
                std::cerr << "the key file must hold 32 hex digits\n";
                return 2;
            }
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (!CTestPeer::LoadDownloads(fixtures, config)) {
        std::cerr << "no download fixtures in " << fixtures.toStdString() << "; downloads will be empty\n";
    }

    // Block the signals before the server thread starts so only sigtimedwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so this must come before the
    // peer starts.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    CTestPeer peer(config);
    if (!peer.Start()) {
        std::cerr << peer.ErrorText().toStdString() << "\n";
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << peer.Port() << std::endl;

    int printed = 0;
    const timespec pause{0, 200 * 1000 * 1000};
    // The call returns -1 when 200 ms pass without a signal, which makes the loop body a regular
    // poll of the transcript. A signal returns its positive number and ends the loop.
    while (sigtimedwait(&signals, nullptr, &pause) < 0) {
        const QList<CTestPeer::Entry> transcript = peer.Transcript();
        // The counter lives outside the outer loop, so each round prints just the entries added
        // since the last one.
        for (; printed < transcript.size(); ++printed) {
            Print(transcript[printed]);
        }
    }
    peer.Stop();
    return 0;
}

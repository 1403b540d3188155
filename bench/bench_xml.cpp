// Reads two 16 MB code-set files through CCodeMap::LoadFromXmlFile: one whose single code has a
// 16 MB attribute, one of ordinary codes. Each is timed beside a plain expat parse of the same file,
// and the long attribute beside the ordinary codes: a reader that is linear takes about as long for
// both.
#include "datamodel/CodeMap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <expat.h>

#include <algorithm>
#include <vector>

namespace {

// In bytes. The first file has exactly this size, the second stays slightly below it; both must
// fit the int length that XML_Parse takes.
constexpr qsizetype kFileSize = 16 * 1024 * 1024;
constexpr int kRuns = 5;

QByteArray LongAttributeFile()
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<es>\n\t<e id=\"1\" s1=\"A\" s2=\"";
    const QByteArray tail = "\"/>\n</es>\n";
    // The fill is what head and tail leave over, so the total is exact.
    return head + QByteArray(kFileSize - head.size() - tail.size(), 'x') + tail;
}

QByteArray OrdinaryFile()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<es>\n";
    // Stopping 200 bytes early leaves room for one more record and the closing tag. The first
    // record has id 1, p 0, n 2 and s1 10001, and each s2 holds an entity that the reader has to
    // decode.
    for (int i = 1; text.size() < kFileSize - 200; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "\t<e id=\"" + n + "\" p=\"" + QByteArray::number(i - 1) + "\" n=\"" + QByteArray::number(i + 1) +
                "\" t=\"2\" s1=\"" + QByteArray::number(10000 + i) + "\" s2=\"Procedure number " + n +
                " &amp; its follow-up visit\"/>\n";
    }
    return text + "</es>\n";
}

bool Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as a failure, so a truncated file is not measured.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Expat passes names and values in turn, ended by a null, hence the step of two. Taking a value's
// length walks all its bytes, so the long attribute is really read here.
void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char** attributes)
{
    auto& bytes = *static_cast<qsizetype*>(data);
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        bytes += qsizetype(QByteArrayView(a[1]).size());
    }
}

// Reads the file within the timed call, since LoadFromXmlFile is given a path as well.
bool PlainParse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = file.readAll();
    qsizetype bytes = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &bytes);
    XML_SetStartElementHandler(parser, OnStart);
    // The whole text goes in as one final piece, so an unfinished document is an error.
    const bool ok = XML_Parse(parser, text.constData(), int(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // A parse that saw no attribute text fails too, which shows that the handler ran.
    return ok && bytes > 0;
}

// Needs at least one value; sorts its own copy.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString Ms(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int main()
{
    QTextStream out(stdout);
    // /dev/shm is held in memory, which keeps disk speed out of the timings; the usual temporary
    // folder serves where it does not exist.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/pellix-bench-XXXXXX"));
    const QString longPath = root.filePath(QStringLiteral("long.xml"));
    const QString ordinaryPath = root.filePath(QStringLiteral("ordinary.xml"));
    if (!Write(longPath, LongAttributeFile()) || !Write(ordinaryPath, OrdinaryFile())) {
        out << "the files could not be written\n";
        return 1;
    }

    std::vector<double> longOurs, longPlain, ordinaryOurs, ordinaryPlain;
    bool ok = true;
    int ordinaryCodes = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The call stands before ok, so it still runs after an earlier failure and each list gets
        // its kRuns values.
        ok = PlainParse(longPath) && ok;
        longPlain.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        {
            // The map's scope ends before the clock is read, so the time includes freeing it. The
            // count is checked only after a successful load and must be the single long code.
            CCodeMap map;
            ok = map.LoadFromXmlFile(longPath) == 0 && map.GetCount() == 1 && ok;
        }
        longOurs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        ok = PlainParse(ordinaryPath) && ok;
        ordinaryPlain.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        {
            CCodeMap map;
            ok = map.LoadFromXmlFile(ordinaryPath) == 0 && ok;
            // Kept for the report; the value printed is that of the last run.
            ordinaryCodes = map.GetCount();
        }
        ordinaryOurs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const double longMs = Median(longOurs);
    const double ordinaryMs = Median(ordinaryOurs);
    out << "16 MB files: one code with a 16 MB attribute; " << ordinaryCodes << " ordinary codes\n";
    out << "long attribute: LoadFromXmlFile " << Ms(longMs) << " ms, plain expat " << Ms(Median(longPlain))
        << " ms, ratio " << QString::number(longMs / Median(longPlain), 'f', 2) << "\n";
    out << "ordinary codes: LoadFromXmlFile " << Ms(ordinaryMs) << " ms, plain expat " << Ms(Median(ordinaryPlain))
        << " ms, ratio " << QString::number(ordinaryMs / Median(ordinaryPlain), 'f', 2) << "\n";
    // The files are about the same size, so a reader whose time grew with the square of a value's
    // length would push this ratio far above 1.
    out << "long attribute against ordinary codes: ratio " << QString::number(longMs / ordinaryMs, 'f', 2)
        << " (about 1 or below when linear)\n";
    // The exit code tells whether the files were read, not how fast: a poor ratio is only printed.
    return ok ? 0 : 1;
}

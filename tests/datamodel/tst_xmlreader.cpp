/*
 * Tests the XML reader, which feeds expat from memory or from a file read in blocks and passes
 * start and end tags to a stack of handlers. A handler can push a child, which then receives the
 * events until the end tag that pops it; once the root handler is popped, delivery stops. The
 * tests compare the result codes, the error texts and the event log of RecordingHandler, whose
 * entries read "handler:tag+" for a start and "handler:tag-" for an end.
 */
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeMapXml.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlText.h"
#include "support/RecordingHandler.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Passes the whole document in one call marked as final, so an incomplete document is reported as
// an error at once.
int ParseText(const QByteArray& doc, CXmlSerializable* root)
{
    CXmlReader reader(root);
    return reader.Parse(doc.constData(), int(doc.size()), true);
}

} // namespace

class TestXmlReader : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, and its files are removed with it.
    QTemporaryDir m_dir;

    // Returns the path of the new file. The QFile closes when it goes out of scope, so the content
    // is complete before the reader opens it.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // write() returns the number of bytes written or -1, so a short write is caught as well.
        // Going on would test the reader against the wrong content.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            qFatal("cannot write fixture");
        }
        return path;
    }

private Q_SLOTS:
    // The codes are expat's own error numbers plus one, since 1 stands for a file that cannot be
    // opened. A mismatched tag is 7 in expat and 8 here.
    void resultCodes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("errorText");

        QTest::newRow("empty file") << QByteArray() << 4 << QByteArray("no element found");
        QTest::newRow("well formed") << QByteArray("<es><e id=\"1\"/></es>") << 0 << QByteArray("No error");
        QTest::newRow("mismatched tag") << QByteArray("<es><e></es>") << 8 << QByteArray("mismatched tag");
        QTest::newRow("junk") << QByteArray("this is no xml") << 3 << QByteArray("syntax error");
        QTest::newRow("junk after root") << QByteArray("<a/><b/>") << 10 << QByteArray("junk after document element");
        QTest::newRow("undefined entity") << QByteArray("<es>&nosuch;</es>") << 12 << QByteArray("undefined entity");
        // Every token is complete but the elements stay open, which gives the same code as an
        // empty file. A file that ends inside a token gives 6 instead, as in the next row.
        QTest::newRow("truncated") << QByteArray("<es><e id=\"1\">") << 4 << QByteArray("no element found");
        QTest::newRow("unclosed token") << QByteArray("<es id=\"1") << 6 << QByteArray("unclosed token");
        QTest::newRow("bad utf-8") << QByteArray("<es>\xff</es>") << 5 << QByteArray("not well-formed (invalid token)");
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"klingon\"?><a/>") << 19 << QByteArray("unknown encoding");
    }

    void resultCodes()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QByteArray, errorText);

        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        CXmlReader reader(&root);
        // The row's name serves as the file name, so each row reads a file of its own.
        QCOMPARE(reader.ParseFile(WriteFile(QString::fromLatin1(QTest::currentDataTag()), content)), code);
        QCOMPARE(reader.GetErrorText(), errorText);
        if (code != 0) {
            // Lines count from 1, so even the empty file reports a valid position.
            QVERIFY(reader.GetErrorLine() >= 1);
        }
    }

    void missingFile()
    {
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        CXmlReader reader(&root);
        QCOMPARE(reader.ParseFile(m_dir.filePath(u"absent.xml"_s)), 1);
        QCOMPARE(reader.GetErrorText(), QByteArray("Can't open file"));
        // Nothing was parsed, so there is no line to report, and the handler must not have seen
        // any event.
        QCOMPARE(reader.GetErrorLine(), -1);
        QVERIFY(log.isEmpty());
    }

    // One byte over the limit must be refused with a code and a text of its own, and before any
    // event reaches the handler. CCodeMap has to pass on both unchanged.
    void tooLargeFileIsRefusedUnread()
    {
        const QString path = m_dir.filePath(u"huge.xml"_s);
        QFile file(path);
        // Sparse: no disk is spent on it, and the reader must not read it anyway.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(CXmlReader::kMaxFileSize + 1));
        file.close();
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        CXmlReader reader(&root);
        // The cast is needed because QCOMPARE wants both sides to have the same type.
        QCOMPARE(reader.ParseFile(path), int(XmlReaderTooLarge));
        QCOMPARE(reader.GetErrorText(), QByteArray("The file is larger than 256 MiB, too large to read"));
        QVERIFY(log.isEmpty());

        CCodeMap codes;
        QCOMPARE(codes.LoadFromXmlFile(path), int(XmlReaderTooLarge));
        QCOMPARE(codes.GetXml().GetErrorText(), u"The file is larger than 256 MiB, too large to read"_s);
    }

    // A value far longer than any read block arrives whole, references resolved, beside its
    // neighbours.
    void longAttributeArrivesWhole()
    {
        const QByteArray longText = QByteArray(3 * 1024 * 1024, 'x') + "&amp;";
        const QByteArray doc = "<es><e id=\"5\" s1=\"A\" s2=\"" + longText + "\" t=\"2\"/></es>";
        CCodeMap codes;
        QCOMPARE(codes.LoadFromXmlFile(WriteFile(u"long.xml"_s, doc)), 0);
        const std::shared_ptr<CCode> code = codes.Lookup(5);
        QVERIFY(code);
        // The five characters of the reference become a single one, so 3145728 letters plus
        // "&amp;" give a length of 3145729.
        QCOMPARE(code->GetString2().size(), 3 * 1024 * 1024 + 1);
        QVERIFY(code->GetString2().endsWith(u"x&"_s));
        QCOMPARE(code->GetString1(), u"A"_s);
        QCOMPARE(code->GetType(), 2);
    }

    // Covers both ends of the mapping: 0 stays 0, other numbers move up by one, and from 23 on
    // they share the code 24, so 40 also gives 24.
    void expatErrorMapping_data()
    {
        QTest::addColumn<int>("expat");
        QTest::addColumn<int>("code");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("no memory") << 1 << 2;
        QTest::newRow("not standalone") << 22 << 23;
        QTest::newRow("later errors") << 23 << 24;
        QTest::newRow("much later") << 40 << 24;
    }

    void expatErrorMapping()
    {
        QFETCH(int, expat);
        QFETCH(int, code);
        QCOMPARE(MapExpatError(expat), code);
    }

    // The last block of a file whose size is a multiple of the block size is empty and final.
    void blockSizedFiles_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one byte short") << CXmlReader::kBlockSize - 1;
        QTest::newRow("exactly one block") << CXmlReader::kBlockSize;
        QTest::newRow("one byte over") << CXmlReader::kBlockSize + 1;
        QTest::newRow("two blocks") << 2 * CXmlReader::kBlockSize;
    }

    void blockSizedFiles()
    {
        QFETCH(int, size);
        const QByteArray head = "<es><e>";
        const QByteArray tail = "</e></es>";
        // Fills the text so that the file has exactly the wanted size: 7 bytes of head and 9 of
        // tail leave size - 16 letters.
        const QByteArray doc = head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
        QCOMPARE(doc.size(), size);

        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        CXmlReader reader(&root);
        QCOMPARE(reader.ParseFile(WriteFile(u"block.xml"_s, doc)), 0);
        QCOMPARE(log, (QList<QByteArray>{"root:es+", "root:e+", "root:e-", "root:es-"}));
        // The text may be split between two blocks, yet it must arrive as one piece. It comes
        // first in the list because the inner element ends before the root.
        QCOMPARE(root.texts.first().size(), size - head.size() - tail.size());
    }

    void rootAndEmptyChild()
    {
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        CXmlReader reader(&root);
        const QByteArray doc = "<es><e/></es>";
        QCOMPARE(reader.Parse(doc.constData(), int(doc.size()), true), 0);
        QCOMPARE(log, (QList<QByteArray>{"root:es+", "root:e+", "root:e-", "root:es-"}));
        // The end tag of the root handler's own element stops the reader.
        QVERIFY(reader.IsStopped());
    }

    void pushedHandlerGetsItsContentAndIsPoppedAtItsEnd()
    {
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        // From here on a start tag "e" seen by the root pushes a child handler named "code".
        root.PushChildAt("e", "code");
        const QByteArray doc = "<es><e id=\"1\"><s1>abc</s1></e><e id=\"2\"/><x/></es>";
        QCOMPARE(ParseText(doc, &root), 0);
        // The start tag that causes the push still goes to the root; the content and the end tag
        // go to the child. The second, empty element shows that pushing works again after a pop,
        // and "x" that the root is back in charge.
        QCOMPARE(log, (QList<QByteArray>{"root:es+", "root:e+", "code:s1+", "code:s1-", "code:e-", "root:e+", "code:e-",
                                         "root:x+", "root:x-", "root:es-"}));
    }

    // A handler is popped by the first end tag of its name, whatever the nesting.
    void firstEndTagOfTheNamePops()
    {
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        root.PushChildAt("e", "code");
        const QByteArray doc = "<es><e><e/><z/></e><y/></es>";
        QCOMPARE(ParseText(doc, &root), 0);
        // The inner </e> pops the child; the rest of the outer <e> goes back to the root.
        QCOMPARE(log, (QList<QByteArray>{"root:es+", "root:e+", "code:e+", "code:e-", "root:z+", "root:z-", "root:e-",
                                         "root:y+", "root:y-", "root:es-"}));
    }

    void nothingAfterTheRootIsDelivered()
    {
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        CXmlReader reader(&root);
        const QByteArray first = "<all><es><e/></es>";
        const QByteArray second = "<more/></all>";
        // Not the final block: the outer element is still open, which must not count as an error
        // yet.
        QCOMPARE(reader.Parse(first.constData(), int(first.size()), false), 0);
        QVERIFY(reader.IsStopped());
        // The reader is already stopped but still parses the rest, so the result is that of a
        // well-formed document, while "more" and the last end tag leave no trace in the log.
        QCOMPARE(reader.Parse(second.constData(), int(second.size()), true), 0);
        // The root handler's own end tag is the inner </es>; <all> and <more> still reach it.
        QCOMPARE(log, (QList<QByteArray>{"root:all+", "root:es+", "root:e+", "root:e-", "root:es-"}));
    }

    void nameNeverInternedNeverPops()
    {
        QList<QByteArray> log;
        // A handler with the empty tag has no end tag that could pop it. Neither name matches it,
        // so both elements arrive with start and end: four entries.
        RecordingHandler root("root", "", &log);
        QCOMPARE(ParseText("<zz-unknown><q/></zz-unknown>", &root), 0);
        QCOMPARE(log.size(), 4);
    }

    void attributes()
    {
        // Queries the attributes inside the callback and keeps the answers for checking after the
        // parse.
        class Grab : public RecordingHandler
        {
        public:
            using RecordingHandler::RecordingHandler;
            int OnXmlStartElement(CXmlReaderBase&, CXmlElement& e) override
            {
                const CXmlNode* node = nullptr;
                found = e.FindAttribute("a", node);
                value = node ? node->GetValue() : QByteArray("<null>");
                // The node still holds the hit for "a" from above, so missingNull shows that a
                // failed search resets it to null.
                missingFound = e.FindAttribute("missing", node);
                missingNull = node == nullptr;
                missingValue = e.GetAttribute("missing");
                has = e.HasAttributeValue("b", "x y");
                return 0;
            }
            // The starting values are the opposite of what is expected, so the test fails if the
            // callback is never called.
            bool found = false, missingFound = true, missingNull = false, has = false;
            QByteArray value, missingValue = "unset";
        };
        QList<QByteArray> log;
        Grab root("root", "es", &log);
        QCOMPARE(ParseText("<es a=\"1 &amp; &lt;2&gt;\" b='x y'/>", &root), 0);
        QVERIFY(root.found);
        QCOMPARE(root.value, QByteArray("1 & <2>"));
        QVERIFY(!root.missingFound);
        QVERIFY(root.missingNull);
        QCOMPARE(root.missingValue, QByteArray());
        QVERIFY(root.has);
    }

    void elementTextIsDecodedOnce()
    {
        QList<QByteArray> log;
        RecordingHandler root("root", "es", &log);
        QCOMPARE(ParseText("<es><s1>a &amp;lt; b &amp; c</s1></es>", &root), 0);
        // The parser turns "&amp;lt;" into "&lt;", and decoding must leave it there; resolving it
        // a second time would give "<" and change the text.
        QCOMPARE(DecodeXmlUtf8(root.texts.first()), u"a &lt; b & c"_s);
    }

    void isTag()
    {
        const CXmlAtom atom("s1");
        CXmlElement element("s1");
        QVERIFY(element.IsTag(atom));
        QVERIFY(!element.IsTag(CXmlAtom("s2")));
        // This name was never interned and so has no slot. It must not be taken for the default
        // atom, which has the empty slot.
        CXmlElement unknown("never-an-atom-name");
        QVERIFY(!unknown.IsTag(CXmlAtom()));
        CXmlElement empty("");
        // Even an empty element name does not match the empty atom: "no tag" equals nothing.
        QVERIFY(!empty.IsTag(CXmlAtom()));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("ascii") << QByteArray("abc") << u"abc"_s;
        QTest::newRow("two bytes") << QByteArray("\xC3\xA9") << u"\u00e9"_s;
        QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC") << u"\u20ac"_s;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_s;
        // Decoding converts UTF-8 and does not resolve references; the parser has done that
        // before.
        QTest::newRow("references stay") << QByteArray("&amp;&lt;&xyz") << u"&amp;&lt;&xyz"_s;
        // The last character lacks its third byte and is dropped, while the text before it is
        // kept.
        QTest::newRow("cut short") << QByteArray("ab\xE2\x82") << u"ab"_s;
        // The length is given because the literal contains a NUL, at which the constructor would
        // otherwise stop measuring.
        QTest::newRow("stops at nul") << QByteArray("ab\0cd", 5) << u"ab"_s;
    }

    void decode()
    {
        QFETCH(QByteArray, in);
        QFETCH(QString, out);
        QCOMPARE(DecodeXmlUtf8(in), out);
    }
};

QTEST_APPLESS_MAIN(TestXmlReader)
#include "tst_xmlreader.moc"

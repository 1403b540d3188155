/*
 * Tests the XML writer, its escaping and the attribute map. A small element class writes itself
 * into a memory buffer through CXmlWriter, and the tests compare the exact bytes. The escape tests
 * also send the document back through CXmlReader, to show that text survives the round trip apart
 * from characters that XML forbids. The escaping exists for UTF-16 input, for UTF-8 input and from
 * UTF-16 to UTF-16, and each form is checked.
 */
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlSerializable.h"
#include "datamodel/XmlText.h"
#include "datamodel/XmlWriter.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A writable element with attributes, text children and element children.
class Element : public CXmlSerializable
{
public:
    explicit Element(QByteArrayView tag) : m_tag(tag) {}
    const CXmlAtom& GetTag() const override { return m_tag; }
    // The attributes must be in the map before StartElement(), which writes them into the start
    // tag. Text children follow, then the element children, so that is their order in the output
    // whatever order the lists were filled in.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override
    {
        for (const auto& [name, value] : attrs) {
            attributes.Set(name, value);
        }
        writer.StartElement(m_tag, attributes);
        for (const auto& [tag, text] : texts) {
            writer.WriteTextElement(CXmlAtom(tag), text);
        }
        for (Element* child : children) {
            // A fresh map for each child, or the attributes of one would turn up on the next.
            XmlAttributeMap childAttributes;
            WriteChildXml(writer, *child, childAttributes);
        }
        writer.EndElement(m_tag);
    }
    int OnXmlStartElement(CXmlReaderBase&, CXmlElement&) override { return 0; }
    // Collects the text of the child elements as the reader closes them, in document order. The
    // element's own end tag is left out, since its text would be the white space between the
    // children.
    int OnXmlEndElement(CXmlReaderBase&, CXmlElement& element) override
    {
        if (element.GetName() != m_tag.GetName()) {
            read.append(DecodeXmlUtf8(element.GetText()));
        }
        return 0;
    }

    QList<std::pair<QByteArray, QString>> attrs;
    QList<std::pair<QByteArray, QString>> texts;
    // Not owned: the children must outlive the call that writes the root.
    QList<Element*> children;
    QStringList read;

private:
    CXmlAtom m_tag;
};

QByteArray Write(Element& root)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    // An XML declaration is valid only at the very start of a document, so it precedes the root.
    writer.WriteDeclaration();
    XmlAttributeMap attributes;
    root.WriteXml(writer, attributes);
    return buffer.data();
}

} // namespace

class TestXmlWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the layout byte by byte: one tab per level, attributes sorted by name although
    // visit_id is set first, and an empty text written as a single closed tag. The apostrophe
    // stays as it is, because values stand in double quotes.
    void goldenDocument()
    {
        Element child("charge");
        child.attrs = {{"visit_id", u"7"_s}, {"attending", u"Dr. \"O'Hara\" <&>"_s}, {"charge_id", u"-1"_s}};
        child.texts = {{"procdate", u""_s}, {"cpt_desc1", u"caf\u00e9 \u20ac"_s}};
        Element root("charges");
        root.children = {&child};

        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<charges>\n"
                                    "\t<charge attending=\"Dr. &quot;O'Hara&quot; &lt;&amp;&gt;\" charge_id=\"-1\" "
                                    "visit_id=\"7\">\n"
                                    "\t\t<procdate/>\n"
                                    "\t\t<cpt_desc1>caf\xC3\xA9 \xE2\x82\xAC</cpt_desc1>\n"
                                    "\t</charge>\n"
                                    "</charges>\n";
        QCOMPARE(Write(root), expected);
    }

    void numberForms()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CXmlWriter writer(&buffer);
        const CXmlAtom tag("n");
        // The smallest 32-bit signed number, and below it the largest unsigned one, must not be
        // cut or change sign.
        writer.WriteIntElement(tag, -2147483648LL);
        writer.WriteUIntElement(tag, 4294967295ULL);
        // Dates are written as day numbers with eleven decimals, so 38000.25 ends in 25 and nine
        // zeros.
        writer.WriteDateElement(tag, 38000.25);
        writer.WriteDateElement(tag, -1.5);
        QCOMPARE(buffer.data(), QByteArray("<n>-2147483648</n>\n"
                                           "<n>4294967295</n>\n"
                                           "<n>38000.25000000000</n>\n"
                                           "<n>-1.50000000000</n>\n"));
        // Each of these elements opens and closes in one call, so the depth is back at 0.
        QCOMPARE(writer.GetDepth(), 0);
    }

    void nodeValues()
    {
        CXmlNode node("v");
        // Written as a subtraction because 2147483648 does not fit an int; with a minus sign in
        // front, the literal would have a wider type.
        node.SetValue(-2147483647 - 1);
        QCOMPARE(node.GetValue(), QByteArray("-2147483648"));
        node.SetValue(u"\u00e9"_s);
        QCOMPARE(node.GetValue(), QByteArray("\xC3\xA9"));
        node.SetValue(QString());
        QCOMPARE(node.GetValue(), QByteArray());
    }

    // Setting "b" again replaces its value and adds no second entry, as XML does not allow an
    // attribute twice. The map is visited by name, so "a" comes before "b" although it was set
    // later.
    void replacingAnAttributeKeepsOne()
    {
        XmlAttributeMap map;
        map.Set("b", u"1"_s);
        map.Set("a", u"2"_s);
        map.Set("b", u"3"_s);
        QCOMPARE(map.Size(), std::size_t(2));
        QCOMPARE(map.Find("b")->GetValue(), QByteArray("3"));
        QList<QByteArray> order;
        map.ForEach([&order](const CXmlNode& n) { order.append(n.GetName()); });
        QCOMPARE(order, (QList<QByteArray>{"a", "b"}));
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("element");   // what WriteTextElement puts between the tags
        QTest::addColumn<QByteArray>("attribute"); // what an attribute value becomes
        QTest::addColumn<QString>("readBack");     // the text as the reader gives it back

        QTest::newRow("markup") << u"a&b<c>d\"e'f"_s << QByteArray("a&amp;b&lt;c&gt;d&quot;e'f")
                                << QByteArray("a&amp;b&lt;c&gt;d&quot;e'f") << u"a&b<c>d\"e'f"_s;
        QTest::newRow("e-acute") << u"\u00e9"_s << QByteArray("\xC3\xA9") << QByteArray("\xC3\xA9") << u"\u00e9"_s;
        QTest::newRow("euro") << u"\u20ac"_s << QByteArray("\xE2\x82\xAC") << QByteArray("\xE2\x82\xAC") << u"\u20ac"_s;
        QTest::newRow("line feed") << u"a\nb"_s << QByteArray("a\nb") << QByteArray("a\nb") << u"a\nb"_s;
        QTest::newRow("tab") << u"a\tb"_s << QByteArray("a\tb") << QByteArray("a\tb") << u"a\tb"_s;
        // Not allowed in XML 1.0 at all, not even as a reference: dropped.
        QTest::newRow("U+0001") << u"a\u0001b"_s << QByteArray("ab") << QByteArray("ab") << u"ab"_s;
        QTest::newRow("U+FFFF") << u"a\uffffb"_s << QByteArray("ab") << QByteArray("ab") << u"ab"_s;
        // Joined from pieces because a string literal cannot name half of a surrogate pair.
        QTest::newRow("lone surrogate") << u"a"_s + QChar(0xD800) + u"b"_s << QByteArray("ab") << QByteArray("ab")
                                        << u"ab"_s;
        QTest::newRow("astral") << u"\U0001F600"_s << QByteArray("\xF0\x9F\x98\x80") << QByteArray("\xF0\x9F\x98\x80")
                                << u"\U0001F600"_s;
        // A reference that the file holds escaped must read back as written, not be resolved twice.
        QTest::newRow("escaped reference")
            << u"&lt;"_s << QByteArray("&amp;lt;") << QByteArray("&amp;lt;") << u"&lt;"_s;
    }

    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, element);
        QFETCH(QByteArray, attribute);
        QFETCH(QString, readBack);

        QCOMPARE(XmlEscapeToUtf8(text), element);
        CXmlNode node("a");
        node.SetValue(text);
        // The node holds UTF-8, so this takes the other path: first convert, then escape. Both
        // have to agree with the direct one above.
        QCOMPARE(XmlEscape(node.GetValue()), attribute);

        // Through a whole document and the reader.
        Element root("root");
        root.texts = {{"t", text}};
        root.attrs = {{"a", text}};
        const QByteArray doc = Write(root);
        Element reread("root");
        QByteArray attributeRead;
        // Adds the start tag callback to Element, which already collects the text, so a single
        // parse gives back both the attribute and the text.
        class Grab : public Element
        {
        public:
            using Element::Element;
            QByteArray* attr = nullptr;
            int OnXmlStartElement(CXmlReaderBase&, CXmlElement& e) override
            {
                if (e.IsName("root")) {
                    *attr = e.GetAttribute("a");
                }
                return 0;
            }
        } grab("root");
        grab.attr = &attributeRead;
        CXmlReader reader(&grab);
        QCOMPARE(reader.Parse(doc.constData(), int(doc.size()), true), 0);
        // One entry is expected: the text of "t". The root's own text is not collected.
        QCOMPARE(grab.read, QStringList{readBack});
        // Attribute values are normalised by the parser: a line feed or tab reads as a space.
        QString attributeExpected = readBack;
        // Because of this "a\nb" is expected back as "a b" from the attribute, while the element
        // text keeps its line feed.
        attributeExpected.replace(u'\n', u' ').replace(u'\t', u' ');
        QCOMPARE(DecodeXmlUtf8(attributeRead), attributeExpected);
    }

    // The input is UTF-8 that may be damaged. Bytes that form no permitted character are dropped
    // and their neighbours are kept.
    void escapeNarrowDropsWhatXmlForbids_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // Of the control characters below the space, XML 1.0 permits tab, line feed and carriage
        // return, so the tab stays while 0x01 and 0x1F go.
        QTest::newRow("controls") << QByteArray("a\x01\x1f\tb", 5) << QByteArray("a\tb");
        QTest::newRow("nul") << QByteArray("a\0b", 3) << QByteArray("ab");
        QTest::newRow("stray continuation") << QByteArray("a\x80z") << QByteArray("az");
        QTest::newRow("cut sequence") << QByteArray("a\xE2\x82") << QByteArray("a");
        // 0xC0 0xAF would be a slash spelled in two bytes, which UTF-8 forbids.
        QTest::newRow("overlong") << QByteArray("\xC0\xAFx") << QByteArray("x");
        // These three bytes spell U+D800, a surrogate, which is no character by itself.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80x") << QByteArray("x");
        QTest::newRow("U+FFFE") << QByteArray("\xEF\xBF\xBEx") << QByteArray("x");
        QTest::newRow("kept") << QByteArray("\xC3\xA9\xF0\x9F\x98\x80'") << QByteArray("\xC3\xA9\xF0\x9F\x98\x80'");
    }

    void escapeNarrowDropsWhatXmlForbids()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(XmlEscape(in), out);
    }

    void escapeWide()
    {
        // The result remains UTF-16, so the accented letter stays one character and is not turned
        // into two bytes.
        QCOMPARE(XmlEscapeWide(u"<a href=\"x\">&'\u00e9"_s), u"&lt;a href=&quot;x&quot;&gt;&amp;'\u00e9"_s);
    }

    void failedWritesAreNoticed()
    {
        QBuffer buffer;
        // Opened for reading, so the buffer refuses each write. The writer still reports success
        // until the first attempt, and then IsOk() turns false.
        buffer.open(QIODevice::ReadOnly);
        CXmlWriter writer(&buffer);
        QVERIFY(writer.IsOk());
        writer.WriteDeclaration();
        QVERIFY(!writer.IsOk());
    }
};

QTEST_APPLESS_MAIN(TestXmlWriter)
#include "tst_xmlwriter.moc"

#pragma once

// A page read back with libxml2's HTML parser, an implementation independent of ours: the elements
// in document order and the text each one holds.

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

struct ParsedHtml
{
    QStringList elements; // upper-case names, document order
    QStringList texts;    // the whole text content of each element, same order

    // The text of the n-th element of the name; "<none>" when there is none.
    QString Text(const QString& name, int n = 0) const
    {
        for (int i = 0; i < elements.size(); ++i) {
            if (elements.at(i) == name && n-- == 0) {
                return texts.at(i);
            }
        }
        return QStringLiteral("<none>");
    }
};

inline void CollectHtml(xmlNode* node, ParsedHtml& out)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            out.elements << QString::fromUtf8(reinterpret_cast<const char*>(node->name)).toUpper();
            xmlChar* content = xmlNodeGetContent(node);
            out.texts << QString::fromUtf8(reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
        CollectHtml(node->children, out);
    }
}

inline ParsedHtml ParseHtml(const QByteArray& utf8)
{
    ParsedHtml out;
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (doc != nullptr) {
        CollectHtml(xmlDocGetRootElement(doc), out);
        xmlFreeDoc(doc);
    }
    return out;
}

// A name as the page shows it: control characters become U+FFFD.
inline QString ShownText(QString text)
{
    for (QChar& c : text) {
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') ||
            (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

// Names meant to break a page: markup, quotes, ampersands, comments and control characters, as rows
// of the columns "first" and "last" of a test's table.
inline void AddHostileNameRows()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("plain") << QStringLiteral("Grace") << QStringLiteral("Adams");
    QTest::newRow("markup") << QStringLiteral("<b>&\"") << QStringLiteral("</B></TABLE><script>");
    QTest::newRow("quotes and entities") << QStringLiteral("O'Brien & \"Sons\"") << QStringLiteral("&amp;&lt;&#60;");
    QTest::newRow("comment") << QStringLiteral("<!--") << QStringLiteral("--><BR>");
    QTest::newRow("control characters") << QStringLiteral("A\x01"
                                                          "B\x1b")
                                        << QStringLiteral("\x7f"
                                                          "C\t");
}

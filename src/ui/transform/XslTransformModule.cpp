// The report transform on libxml2 and libxslt, a module of its own that pellix::ui::TransformXmlFile
// opens the first time a report is shown, so that a start maps neither library.
#include "ui/reports/XslTransform.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

// libxml2 and libxslt report through global hooks; for the life of one transform they collect the
// messages, refuse every external load and forbid the sheet any file or network access.
class CTransformGuard
{
public:
    CTransformGuard()
    {
        m_previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(RefuseLoad);
        xmlSetGenericErrorFunc(this, Collect);
        xsltSetGenericErrorFunc(this, Collect);
        m_previousDefault = xsltGetDefaultSecurityPrefs();
        m_prefs = xsltNewSecurityPrefs();
        if (m_prefs != nullptr) {
            for (xsltSecurityOption option :
                 {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                  XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
                xsltSetSecurityPrefs(m_prefs, option, xsltSecurityForbid);
            }
            // Imports and includes are checked against the default preferences.
            xsltSetDefaultSecurityPrefs(m_prefs);
        }
    }
    ~CTransformGuard()
    {
        xsltSetDefaultSecurityPrefs(m_previousDefault);
        if (m_prefs != nullptr) {
            xsltFreeSecurityPrefs(m_prefs);
        }
        xsltSetGenericErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlSetExternalEntityLoader(m_previousLoader);
    }
    CTransformGuard(const CTransformGuard&) = delete;
    CTransformGuard& operator=(const CTransformGuard&) = delete;

    xsltSecurityPrefsPtr Prefs() const { return m_prefs; }
    QString Messages() const { return m_messages.trimmed(); }

private:
    static xmlParserInputPtr RefuseLoad(const char* url, const char*, xmlParserCtxtPtr)
    {
        // Report the refusal like any other message of the load.
        xmlGenericError(xmlGenericErrorContext, "external resource refused: %s\n", url != nullptr ? url : "");
        return nullptr;
    }
    static void Collect(void* context, const char* format, ...)
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        auto* guard = static_cast<CTransformGuard*>(context);
        // Enough to say why; a hostile sheet can produce many.
        if (guard->m_messages.size() < 2000) {
            guard->m_messages += QString::fromUtf8(buffer);
        }
    }

    xmlExternalEntityLoader m_previousLoader = nullptr;
    xsltSecurityPrefsPtr m_previousDefault = nullptr;
    xsltSecurityPrefsPtr m_prefs = nullptr;
    QString m_messages;
};

struct DocDeleter
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct StyleDeleter
{
    void operator()(xsltStylesheetPtr style) const { xsltFreeStylesheet(style); }
};
struct ContextDeleter
{
    void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// The file is read here rather than by the parser, so the parser's loader can refuse everything.
DocPtr ParseFile(const QString& path, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() > std::numeric_limits<int>::max()) {
        why = QStringLiteral("%1 is too large").arg(path);
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(path);
    // No XML_PARSE_NOENT, DTDLOAD or DTDATTR: entities stay unexpanded and no DTD is fetched.
    DocPtr doc(xmlReadMemory(bytes.constData(), int(bytes.size()), name.constData(), nullptr, XML_PARSE_NONET));
    if (!doc) {
        why = QStringLiteral("%1 is not well-formed XML").arg(path);
    }
    return doc;
}

bool Transform(const QString& xmlPath, const QString& xslPath, QString& result, QString& why)
{
    result.clear();
    why.clear();
    CTransformGuard guard;
    auto fail = [&](const QString& reason) {
        why = reason;
        if (!guard.Messages().isEmpty()) {
            why += QStringLiteral(" (") + guard.Messages().replace(u'\n', u' ') + u')';
        }
        return false;
    };
    if (guard.Prefs() == nullptr) {
        return fail(QStringLiteral("no security preferences for the transform"));
    }
    QString reason;
    DocPtr sheetDoc = ParseFile(xslPath, reason);
    if (!sheetDoc) {
        return fail(reason);
    }
    // The stylesheet owns its document once it parsed.
    std::unique_ptr<xsltStylesheet, StyleDeleter> style(xsltParseStylesheetDoc(sheetDoc.get()));
    if (!style) {
        return fail(QStringLiteral("%1 is not a usable XSL sheet").arg(xslPath));
    }
    sheetDoc.release();
    DocPtr doc = ParseFile(xmlPath, reason);
    if (!doc) {
        return fail(reason);
    }
    std::unique_ptr<xsltTransformContext, ContextDeleter> context(xsltNewTransformContext(style.get(), doc.get()));
    if (!context || xsltSetCtxtSecurityPrefs(guard.Prefs(), context.get()) != 0) {
        return fail(QStringLiteral("no transform context"));
    }
    DocPtr output(xsltApplyStylesheetUser(style.get(), doc.get(), nullptr, nullptr, nullptr, context.get()));
    if (!output || context->state != XSLT_STATE_OK) {
        return fail(QStringLiteral("%1 does not apply to %2").arg(xslPath, xmlPath));
    }
    xmlChar* text = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&text, &length, output.get(), style.get()) != 0) {
        xmlFree(text);
        return fail(QStringLiteral("the result of %1 cannot be written out").arg(xslPath));
    }
    result = QString::fromUtf8(reinterpret_cast<const char*>(text), length);
    xmlFree(text);
    return true;
}

} // namespace

extern "C" Q_DECL_EXPORT bool pellix_transform_xml_file(const QString& xmlPath, const QString& xslPath, QString& result,
                                                        QString& why)
{
    return Transform(xmlPath, xslPath, result, why);
}

static_assert(std::is_same_v<decltype(&pellix_transform_xml_file), pellix::ui::TransformFunction>);

#pragma once

#include "ui/reports/DibBitmap.h"

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QString>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <functional>

class QShowEvent;

// The page of the HTML viewer: it serves the named images of its owner's table and nothing else, so
// a page can never make the viewer read a file, the network or any URL scheme.
class CHtmlViewDocument : public QTextDocument
{
    Q_OBJECT
public:
    using ImageLookup = std::function<QImage(const QString&)>;
    CHtmlViewDocument(ImageLookup lookup, QObject* parent);

    // Every resource the page asked for, in order (for tests and for anyone curious).
    const QStringList& GetRequests() const { return m_requests; }
    // What the page shows for an image that is not in the table.
    static const QImage& MissingImage();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    ImageLookup m_lookup;
    QStringList m_requests;
};

// The viewer: link taps are reported, never followed.
class CHtmlViewer : public QTextBrowser
{
    Q_OBJECT
public:
    explicit CHtmlViewer(QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;
};

// The base of the dialogs that show an HTML text: a viewer over the whole dialog, a table of named
// images the page may show (the table owns them), and link taps passed to OnLinkClicked. The viewer
// exists from the first showing of the dialog (OnInitDialog) until the dialog is destroyed.
class CHtmlViewDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDC_HTMLVIEW = 12321;

    CHtmlViewDialog(int templateId, QWidget* parent = nullptr);
    ~CHtmlViewDialog() override;

    int GetTemplateId() const { return m_templateId; }
    CHtmlViewer* GetViewer() const { return m_viewer; }

    // Replaces the page with this HTML text.
    void SetHtml(const QString& html);
    // The page shown now, as the viewer was given it.
    const QString& GetHtml() const { return m_html; }
    // Loads a .bmp (a device path) into the table under `name`, replacing an image of that name; a
    // file that does not load shows "Failed to load html image!" and adds nothing.
    bool AddImage(const QString& path, const QString& name);
    virtual void FreeImages();
    // The image of the table under exactly this name; null when there is none.
    QImage FindImage(const QString& name) const;

protected:
    // Runs once, when the dialog is first shown.
    virtual void OnInitDialog();
    // A tap on a link, with its target text. The default shows the text.
    virtual void OnLinkClicked(const QString& link);
    virtual void CreateHtmlControl();

    void showEvent(QShowEvent* event) override;

private:
    int m_templateId;
    CHtmlViewer* m_viewer = nullptr;
    QMap<QString, QImage> m_images;
    CDibBitmap m_loader;
    QString m_html;
    bool m_initialised = false;
};

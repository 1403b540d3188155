/*
 * Shows HTML in a dialog whose pictures come from a table in memory rather than from files or the
 * network. AddImage fills the table and SetHtml keeps the text, both possible before the dialog is
 * shown; the viewer is built on the first show and then receives the stored text. When the
 * document needs a picture, its loadResource asks the dialog through a lookup function, so a
 * picture must be in the table by then or a placeholder is drawn.
 */
#include "ui/reports/HtmlViewDialog.h"

#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "ui/reports/ViewerScrollStyle.h"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

CHtmlViewDocument::CHtmlViewDocument(ImageLookup lookup, QObject* parent)
    : QTextDocument(parent), m_lookup(std::move(lookup))
{
}

QVariant CHtmlViewDocument::loadResource(int type, const QUrl& name)
{
    // The base class would fall back to reading local files: it is never called.
    const QString key = name.toString();
    // Noted before the lookup, so names that are not found and resources other than images are
    // listed too.
    m_requests.append(key);
    if (type != QTextDocument::ImageResource) {
        return QVariant();
    }
    // The key is the address as the HTML gives it, so it has to equal the name passed to AddImage.
    QImage image = m_lookup(key);
    if (image.isNull()) {
        // Never null: Qt's image handler would then load the name as a file by itself.
        return MissingImage();
    }
    return image;
}

const QImage& CHtmlViewDocument::MissingImage()
{
    static const QImage image = [] {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(qRgb(255, 255, 255));
        QPainter painter(&picture);
        painter.setPen(qRgb(128, 128, 128));
        // The outline is one pixel wide and runs from 0 to 15, so it just fits the 16-pixel
        // picture.
        painter.drawRect(0, 0, 15, 15);
        painter.setPen(qRgb(192, 0, 0));
        painter.drawLine(4, 4, 11, 11);
        painter.drawLine(11, 4, 4, 11);
        return picture;
    }();
    return image;
}

CHtmlViewer::CHtmlViewer(QWidget* parent) : QTextBrowser(parent)
{
    // The browser must not follow links itself; a click only emits anchorClicked, which the dialog
    // handles.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant CHtmlViewer::loadResource(int, const QUrl&)
{
    // All resources come from the document's own table.
    return QVariant();
}

CHtmlViewDialog::CHtmlViewDialog(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId)
{
    setObjectName(QStringLiteral("dlg%1").arg(templateId));
}

CHtmlViewDialog::~CHtmlViewDialog()
{
    // The viewer asks the table for images while it goes (the dialog hides it): it goes first.
    delete m_viewer;
    m_viewer = nullptr;
    FreeImages();
}

void CHtmlViewDialog::showEvent(QShowEvent* event)
{
    // A dialog can be shown many times, but its contents are built only once.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CHtmlViewDialog::OnInitDialog()
{
    CreateHtmlControl();
}

void CHtmlViewDialog::CreateHtmlControl()
{
    if (m_viewer != nullptr) {
        return;
    }
    m_viewer = new CHtmlViewer(this);
    m_viewer->setObjectName(QStringLiteral("ctl%1").arg(IDC_HTMLVIEW));
    CViewerScrollStyle::Apply(m_viewer);
    // The document is a child of the viewer and is deleted with it. Its lookup holds the dialog's
    // pointer and reads m_images, so it must not outlive the dialog.
    m_viewer->setDocument(new CHtmlViewDocument([this](const QString& name) { return FindImage(name); }, m_viewer));
    connect(m_viewer, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { OnLinkClicked(link.toString()); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);
    m_viewer->setFocus();
    // Brings in text that was set while there was no viewer.
    SetHtml(m_html);
}

void CHtmlViewDialog::SetHtml(const QString& html)
{
    m_html = html;
    if (m_viewer != nullptr) {
        m_viewer->clear();
        m_viewer->setHtml(html);
    }
}

bool CHtmlViewDialog::AddImage(const QString& path, const QString& name)
{
    if (!m_loader.Load(pellix::DevicePath(path))) {
        pellix::ShowMessage(QStringLiteral("Failed to load html image!"), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // TakeImage empties the loader for the next file. A name used again replaces the earlier
    // picture.
    m_images.insert(name, m_loader.TakeImage());
    return true;
}

void CHtmlViewDialog::FreeImages()
{
    m_images.clear();
}

QImage CHtmlViewDialog::FindImage(const QString& name) const
{
    // An unknown name gives a null image, which loadResource turns into the placeholder.
    return m_images.value(name);
}

void CHtmlViewDialog::OnLinkClicked(const QString& link)
{
    pellix::ShowMessage(link, QStringLiteral("Link is clicked"), MB_OK);
}

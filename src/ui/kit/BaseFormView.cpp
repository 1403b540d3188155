/*
 * Gives every screen its data-set map and its handling of copy, cut, paste and undo. The map is
 * made on first request and can be handed from one view to the next, with exactly one owner at a
 * time. Edit commands act on the focused control of the whole window, and the helpers above the
 * class sort out which of three Qt edit classes it is. ExecuteCommand is the gate in front of the
 * virtual OnCommand, while OnUpdateCommand works out the enabled state separately.
 */
#include "ui/kit/BaseFormView.h"

#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/ViewFrame.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool HasSelection(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->hasSelectedText();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->textCursor().hasSelection();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        return rich->textCursor().hasSelection();
    }
    return false;
}

bool IsReadOnly(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->isReadOnly();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->isReadOnly();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        return rich->isReadOnly();
    }
    // Anything that is not an edit control, null included, counts as read-only.
    return true;
}

bool CanUndo(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->isUndoAvailable();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->document()->isUndoAvailable();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        return rich->document()->isUndoAvailable();
    }
    return false;
}

bool ClipboardHasData()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return data != nullptr && !data->formats().isEmpty();
}

// Calls the edit operation on whichever kind of edit control `w` is.
template <typename F> void OnEdit(QWidget* w, F operation)
{
    // The casts yield null for a null or foreign widget, so the operation is then not called. It
    // is compiled for all three classes, so it may use only members they share.
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        operation(line);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        operation(plain);
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        operation(rich);
    }
}

} // namespace

CBaseFormView::CBaseFormView(int templateId, QWidget* parent) : QWidget(parent), m_templateId(templateId)
{
    // Template 131 gives the object name "view131".
    setObjectName(QStringLiteral("view%1").arg(templateId));
}

// Defined here because deleting the map needs the complete CDataSetMap, which the header only
// declares.
CBaseFormView::~CBaseFormView() = default;

CDataSetMap* CBaseFormView::GetDataSetMap()
{
    if (!m_dataSetMap) {
        m_dataSetMap = std::make_unique<CDataSetMap>();
    }
    return m_dataSetMap.get();
}

void CBaseFormView::SetDataSetMap(std::unique_ptr<CDataSetMap> map)
{
    if (map.get() != m_dataSetMap.get()) {
        m_dataSetMap = std::move(map);
    } else {
        (void)map.release(); // the same map: it must not be deleted by the temporary
    }
}

std::unique_ptr<CDataSetMap> CBaseFormView::TakeDataSetMap()
{
    // The move leaves the member null, so a later GetDataSetMap starts a new empty map.
    return std::move(m_dataSetMap);
}

void CBaseFormView::SetupCommandBar(CCommandBar& /*bar*/) {}

void CBaseFormView::OnInitialUpdate()
{
    GetDataSetMap();
    AttachDataSets();
}

IViewFrame* CBaseFormView::GetParentFrame() const
{
    // window() is the view itself while it has no parent; the cast then gives null unless the view
    // is a frame too.
    return dynamic_cast<IViewFrame*>(window());
}

QWidget* CBaseFormView::FocusWindow() const
{
    // Qt remembers a window's focus child even while another window is active, so this still finds
    // the control then. A hidden one is not used.
    QWidget* focus = window()->focusWidget();
    return focus != nullptr && focus->isVisible() ? focus : nullptr;
}

bool CBaseFormView::IsEditControl(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr;
}

bool CBaseFormView::ExecuteCommand(int id)
{
    if (m_leaving) {
        return true; // swallowed: a view on its way out does nothing more
    }
    return OnCommand(id);
}

bool CBaseFormView::OnCommand(int id)
{
    QWidget* focus = FocusWindow();
    switch (id) {
    case ID_EDIT_COPY:
        // With no edit control focused nothing happens, yet the command still counts as handled.
        OnEdit(focus, [](auto* edit) { edit->copy(); });
        return true;
    case ID_EDIT_CUT:
        OnEdit(focus, [](auto* edit) { edit->cut(); });
        return true;
    case ID_EDIT_PASTE:
        OnEdit(focus, [](auto* edit) { edit->paste(); });
        return true;
    case ID_EDIT_UNDO:
        OnEdit(focus, [](auto* edit) { edit->undo(); });
        return true;
    default:
        return false;
    }
}

bool CBaseFormView::OnUpdateCommand(int id, bool& enabled)
{
    QWidget* focus = FocusWindow();
    const bool edit = IsEditControl(focus);
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
        enabled = edit && HasSelection(focus);
        return true;
    case ID_EDIT_PASTE:
        enabled = edit && !IsReadOnly(focus) && ClipboardHasData();
        return true;
    case ID_EDIT_UNDO:
        enabled = edit && CanUndo(focus);
        return true;
    default:
        return false;
    }
}

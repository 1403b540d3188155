#pragma once

#include "ui/kit/FontCache.h"

#include <QWidget>

#include <memory>

class CCommandBar;
class CDataSetMap;
class IViewFrame;

// Base of every screen: holds the data-set map the screens hand on to each other, lends its font
// cache to its controls and routes the edit commands to the focused edit control. The frame drives
// the set-up: OnInitialUpdate, SetupCommandBar, AdjustLayout.
class CBaseFormView : public QWidget
{
    Q_OBJECT
public:
    explicit CBaseFormView(int templateId, QWidget* parent = nullptr);
    ~CBaseFormView() override;

    int GetTemplateId() const { return m_templateId; }

    // The view's map; an empty one is made when the view has none. Never null.
    CDataSetMap* GetDataSetMap();
    // The map without making one; null when the view has none.
    CDataSetMap* PeekDataSetMap() const { return m_dataSetMap.get(); }
    // Adopts the map; a different map held before is deleted with its data sets.
    void SetDataSetMap(std::unique_ptr<CDataSetMap> map);
    // Gives up the map (the caller owns it now).
    std::unique_ptr<CDataSetMap> TakeDataSetMap();

    // Looks up the data sets the view needs and creates the missing ones; 1 when done.
    virtual int AttachDataSets() = 0;
    virtual void SetupCommandBar(CCommandBar& bar);
    virtual void AdjustLayout() {}
    virtual void OnInitialUpdate();
    // The control that has the keyboard focus when the screen is shown (its list, mostly); null
    // leaves the focus where the set-up put it.
    virtual QWidget* GetFocusControl() const { return nullptr; }

    // Runs a command unless the view has asked to leave; true when the view handled it.
    bool ExecuteCommand(int id);
    // True when the view decides the command's state, with that state in `enabled`.
    virtual bool OnUpdateCommand(int id, bool& enabled);

    // Asked before a synchronisation reloads every patient: a view holding changes not yet stored
    // offers to store them. False when the synchronisation must not start (the user cancelled, or
    // the changes could not be stored).
    virtual bool SaveBeforeSynchronize() { return true; }

    // Set by the frame once the view is replaced: it then ignores every command.
    void SetLeaving() { m_leaving = true; }
    bool IsLeaving() const { return m_leaving; }

    CFontCache& GetFontCache() { return m_fontCache; }
    // The frame the view is shown in; null while it is in none.
    IViewFrame* GetParentFrame() const;

    // The widget that has the keyboard focus in the view's window (or null), and whether it is an
    // edit control.
    QWidget* FocusWindow() const;
    static bool IsEditControl(const QWidget* widget);

protected:
    // The view's own commands; the base handles the four edit commands.
    virtual bool OnCommand(int id);

private:
    CFontCache m_fontCache;
    std::unique_ptr<CDataSetMap> m_dataSetMap;
    int m_templateId;
    bool m_leaving = false;
};

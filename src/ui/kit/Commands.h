#pragma once

#include <QEvent>

class CDataSetMap;

// Command ids: the data of every command QAction, routed to the current view first, then the frame.
constexpr int ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_SAVE = 57603, ID_EDIT_COPY = 57634,
              ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637, ID_EDIT_UNDO = 57643, ID_APP_ABOUT = 57664,
              ID_APP_EXIT = 57665, ID_OPTIONS = 32771, ID_EXIT = 32772, ID_SYNCHRONIZE = 32787, ID_IMPORT_XML = 32788,
              ID_LOGIN = 1000;

// Dialog-template ids of the views.
constexpr int IDD_LOGIN = 131, IDD_PATIENTLIST = 132, IDD_EDITPATIENT = 133, IDD_CODES = 134, IDD_DRILLDOWN = 316,
              IDD_HTMLVIEW = 1029, IDD_SUMMARYTEXT = 1030;

// The frame's messages keep their numbers (WM_USER + 1 and WM_USER + 5) as event types.
constexpr QEvent::Type WM_SWITCHVIEW = static_cast<QEvent::Type>(0x401);
constexpr QEvent::Type WM_LOGINATTEMPT = static_cast<QEvent::Type>(0x405);

// A request to replace the current view. The map is only named, never owned or dereferenced by the
// event: the frame accepts it only when it is the outgoing view's own.
class CSwitchViewEvent : public QEvent
{
public:
    CSwitchViewEvent(int templateId, CDataSetMap* map) : QEvent(WM_SWITCHVIEW), m_templateId(templateId), m_map(map) {}
    int TemplateId() const { return m_templateId; }
    CDataSetMap* Map() const { return m_map; }

private:
    int m_templateId;
    CDataSetMap* m_map;
};

class CLoginAttemptEvent : public QEvent
{
public:
    CLoginAttemptEvent() : QEvent(WM_LOGINATTEMPT) {}
};

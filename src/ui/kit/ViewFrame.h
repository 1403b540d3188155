#pragma once

class CCommandBar;
class CDataSetMap;

// The frame as a screen sees it: the screens live below the frame and reach it only through this
// interface, which the main frame implements. A view finds it with CBaseFormView::GetParentFrame;
// null while the view is not in a frame.
class IViewFrame
{
public:
    // The menu bar of the "Edit" and "Tools" menus that the screens put on the command bar.
    static constexpr int IDR_MAINFRAME = 128;

    virtual ~IViewFrame() = default;

    // Asks for a switch to the view of the id (0: a new view of the current view's class), handing
    // on `map`, which must be the current view's own, or none. A sent switch runs at once; the
    // outgoing view is deleted later, so the sender may return but must touch nothing more.
    virtual void PostSwitchView(int templateId, CDataSetMap* map = nullptr) = 0;
    virtual void SendSwitchView(int templateId, CDataSetMap* map = nullptr) = 0;
    // Routes a command to the current view first, then the frame, then the application.
    virtual void ExecuteCommand(int id) = 0;
    virtual bool IsViewRegistered(int templateId) const = 0;
    // Writes the preferences file; a failure is shown and keeps the old file.
    virtual bool SavePreferences() = 0;
    virtual CCommandBar* GetCommandBar() const = 0;
    // Reads the launch file named on the command line again into the launch data (LaunchData.h);
    // the result of CLaunchFile::Read.
    virtual int ReadLaunchData() = 0;
    // Runs the other program and waits for it with the frame disabled; false when it could not start.
    virtual bool RunOtherProgram() = 0;
};

#pragma once

#include "ui/frame/BaseFormView.h"

#include <QString>

// A plain screen that stands where a screen of the program is still to come: it names the screen
// and offers the frame's menus.
class CPlaceholderView : public CBaseFormView
{
    Q_OBJECT
public:
    CPlaceholderView(int templateId, const QString& title, QWidget* parent = nullptr);

    int AttachDataSets() override { return 1; }
    void SetupCommandBar(CCommandBar& bar) override;
};

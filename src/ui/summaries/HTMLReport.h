#pragma once

#include "ui/summaries/SummaryFormView.h"

// An empty report page on template 1029 with a one-button bar ("Go back", which does nothing). The
// frame shows CHtmlView for that template, so the program carries this view without reaching it.
class CHTMLReport : public CSummaryFormView
{
    Q_OBJECT
public:
    static constexpr int ID_GO_BACK = 32835, IDR_TOOLBAR = 387;

    explicit CHTMLReport(QWidget* parent = nullptr);

    void SetupCommandBar(CCommandBar& bar) override;
};

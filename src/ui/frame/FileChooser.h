#pragma once

#include "datamodel/CodeSet.h"

class QWidget;

// The code set's file chooser on this desktop: the open-file dialog of the dialog factory, starting
// in the installation folder (where the sample code sets are), showing the files of the filter.
class CQtFileChooser : public IFileChooser
{
public:
    explicit CQtFileChooser(QWidget* parent = nullptr) : m_parent(parent) {}

    void SetParent(QWidget* parent) { m_parent = parent; }
    bool ChooseOpenFile(const QString& title, const QString& filter, QString& path) override;

    // "XML Files(*.xml)" as a desktop filter: "XML Files (*.xml)".
    static QString DesktopFilter(const QString& filter);

private:
    QWidget* m_parent;
};

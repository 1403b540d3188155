#pragma once

#include "datamodel/DataSet.h"
#include "ui/frame/BaseFormView.h"
#include "ui/frame/CommandBar.h"
#include "ui/frame/DataSetMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <memory>

// Counts how many data sets of this kind were destroyed, so tests see each deleted exactly once.
class CCountingDataSet : public CDataSet
{
public:
    explicit CCountingDataSet(int* destroyed) : m_destroyed(destroyed) {}
    ~CCountingDataSet() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// A view that attaches the patient and code sets like the real list screens do, and counts what it
// was asked to do.
class CFakeView : public CBaseFormView
{
public:
    CFakeView(int templateId, int* destroyedSets) : CBaseFormView(templateId), m_destroyedSets(destroyedSets) {}

    int AttachDataSets() override
    {
        for (int key : {DATASET_PATIENTS, DATASET_CODES}) {
            if (GetDataSetMap()->Lookup(key) == nullptr) {
                GetDataSetMap()->Insert(key, std::make_unique<CCountingDataSet>(m_destroyedSets));
                ++m_created;
            }
        }
        return 1;
    }
    void SetupCommandBar(CCommandBar& bar) override
    {
        bar.Clear();
        bar.InsertMenuBar(128);
        ++m_setups;
    }
    void AdjustLayout() override { ++m_layouts; }

    int m_created = 0;
    int m_setups = 0;
    int m_layouts = 0;

private:
    int* m_destroyedSets;
};

// Writes a picture of the widget into the build folder, for anyone to look at the screens.
inline void SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

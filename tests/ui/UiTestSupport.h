#pragma once

#include "datamodel/DataSet.h"
#include "platform/MessageSink.h"
#include "ui/controls/CommandBar.h"
#include "ui/kit/BaseFormView.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/PopupMenuFactory.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QWidget>

#include <functional>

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

// Dialogs that answer as the test says, counting how often each was asked for.
class CScriptedDialogs : public IDialogFactory
{
public:
    int DoModalAbout(QWidget* /*parent*/) override
    {
        ++m_about;
        return IDOK;
    }
    int DoModalColumnSetup(QWidget* /*parent*/, CGridListCtrl* grid) override
    {
        ++m_columnSetups;
        return m_onColumnSetup ? m_onColumnSetup(grid) : IDCANCEL;
    }

    int DoModalImport(QWidget* /*parent*/, int& kind) override
    {
        ++m_imports;
        if (m_importKind == 0) {
            return IDCANCEL;
        }
        kind = m_importKind;
        return IDOK;
    }
    int DoModalOptions(QWidget* /*parent*/, CPreferences& preferences) override
    {
        ++m_options;
        return m_onOptions ? m_onOptions(preferences) : IDCANCEL;
    }
    int DoModalProcedureDate(QWidget* /*parent*/, COleDateTime& date) override
    {
        ++m_procedureDates;
        if (m_procedureDateAnswer == IDOK) {
            date = m_procedureDate;
        }
        return m_procedureDateAnswer;
    }
    int DoModalEditList(QWidget* /*parent*/, CPickListSet& set, bool multiple, QString& result) override
    {
        ++m_editLists;
        m_editListMultiple = multiple;
        if (!m_onEditList) {
            return IDCANCEL;
        }
        return m_onEditList(set, result);
    }
    int DoModalSync(QWidget* /*parent*/, CSyncClient& client) override
    {
        ++m_syncs;
        return m_onSync ? m_onSync(client) : IDOK;
    }
    int DoModalSyncMessages(QWidget* /*parent*/, const QStringList& messages) override
    {
        m_syncMessages.append(messages);
        return IDOK;
    }
    bool GetOpenFileName(QWidget* /*parent*/, const QString& title, const QString& folder, const QString& filter,
                         QString& path) override
    {
        m_openTitle = title;
        m_openFolder = folder;
        m_openFilter = filter;
        if (m_openPath.isEmpty()) {
            return false;
        }
        path = m_openPath;
        return true;
    }

    int m_about = 0;
    int m_columnSetups = 0;
    std::function<int(CGridListCtrl*)> m_onColumnSetup;
    // The import dialog's choice; 0 cancels it.
    int m_importKind = 0;
    int m_imports = 0;
    int m_options = 0;
    // The Edit List dialog: marks entries and gives the result text.
    std::function<int(CPickListSet&, QString&)> m_onEditList;
    int m_editLists = 0;
    bool m_editListMultiple = false;
    std::function<int(CPreferences&)> m_onOptions;
    // The procedure date dialog's answer; on IDOK the caller's date becomes m_procedureDate.
    int m_procedureDateAnswer = IDCANCEL;
    COleDateTime m_procedureDate;
    int m_procedureDates = 0;
    // The synchronisation dialog: what it does with the client; the message lists it was shown.
    std::function<int(CSyncClient&)> m_onSync;
    int m_syncs = 0;
    QList<QStringList> m_syncMessages;
    // The file the open-file dialog picks; empty cancels it.
    QString m_openPath;
    QString m_openTitle;
    QString m_openFolder;
    QString m_openFilter;
};

// Pop-up menus that record what they offered and answer with the command id the test chose.
class CScriptedPopupMenus : public IPopupMenuFactory
{
public:
    struct Item
    {
        QString path; // "Summary Report/View/as HTML"
        int id;
        bool enabled;
        bool checked;
    };

    int TrackPopupMenu(QMenu& menu, const QPoint& screenPos, QWidget* /*owner*/) override
    {
        ++m_shown;
        m_title = menu.title();
        m_position = screenPos;
        m_items.clear();
        Collect(menu, QString());
        return m_answer;
    }
    const Item* Find(int id) const
    {
        for (const Item& item : m_items) {
            if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }

    int m_answer = 0;
    int m_shown = 0;
    QString m_title;
    QPoint m_position;
    QList<Item> m_items;

private:
    void Collect(const QMenu& menu, const QString& prefix)
    {
        const auto actions = menu.actions();
        for (const QAction* action : actions) {
            if (action->isSeparator()) {
                continue;
            }
            const QString path = prefix.isEmpty() ? action->text() : prefix + u'/' + action->text();
            if (action->menu() != nullptr) {
                Collect(*action->menu(), path);
            } else {
                m_items.append({path, action->data().toInt(), action->isEnabled(), action->isChecked()});
            }
        }
    }
};

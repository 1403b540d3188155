#pragma once

#include "datamodel/XmlWriter.h"

#include <QBuffer>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

class CCodeSet;
class CPatient;
class QWidget;

// One report of patients: a new uniquely named XML file in the reports folder that names its XSL
// sheet and holds a patients root with one patient element per reported patient. The file is
// readable by its owner only and is deleted with the object, so it outlives no path of a command.
class CReportFile
{
public:
    static constexpr char kSummarySheet[] = "patientsummary.xsl";
    static constexpr char kChargeHistorySheet[] = "chargesummary.xsl";
    static constexpr char kLogoFile[] = "logo.bmp";

    // `sheetName` is a file of the reports folder.
    explicit CReportFile(const QString& sheetName);
    ~CReportFile();
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    // Creates the file and writes the declaration, the sheet instruction and the root start tag;
    // false when no unique file could be created there.
    bool Begin();
    // One patient with its visits and charges, one level deep.
    void WritePatient(CPatient& patient);
    // The root end tag and the file's bytes; false when any part of the file could not be written,
    // with the reason in GetError.
    bool End();
    QString GetError() const { return m_error; }

    int GetCount() const { return m_count; }
    // Device paths of the sheet, the logo and this file; the local path of this file.
    QString GetSheetPath() const;
    QString GetLogoPath() const;
    QString GetDevicePath() const;
    QString GetLocalPath() const;

    // Marks a patient and its current visit changed and gives the visit's charges their code objects,
    // as the list's reports do before writing a patient.
    static void PrepareForReport(CCodeSet& codes, CPatient& patient);

private:
    QString m_sheetName;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<CXmlWriter> m_writer;
    QString m_error;
    int m_liveSlot = -1;
    int m_count = 0;
};

namespace pellix::ui {

// A whole report command: the file is begun, `write` writes its patients, the file is ended and
// shown in the report dialog with the logo, and it is deleted on every path. With `needsTicked`, a
// report of no patient shows "You must use the checkbox ..." instead of the dialog.
void RunReport(QWidget* parent, const QString& sheetName, const std::function<void(CReportFile&)>& write,
               bool needsTicked);

// Removes the report files that a program ended by a crash or kill -9 left in the reports folder.
void RemoveLeftoverReportFiles();
// Makes SIGTERM, SIGINT and SIGHUP (those still left to their default) remove the open report files
// before they end the program.
void RemoveReportFilesOnSignals();

} // namespace pellix::ui

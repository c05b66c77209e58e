#pragma once

#include "station/jobreason.h"
#include "station/provisioning.h"
#include "station/report.h"

#include <QBrush>
#include <QHash>
#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>

class HidAccess;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ReaderDiscovery;
class SerialPortProvider;

// The provisioning station in a window: one settings file put on every
// reader attached or plugged in, a row per physical reader with its result,
// the cards it reports, and a report written as the readers finish.
class StationWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Column {
        TimeColumn,
        SerialColumn,
        TransportColumn,
        FirmwareColumn,
        ResultColumn,
        ChangedColumn,
        ReasonColumn,
        ScansColumn,
        RetryColumn,
        ColumnCount
    };

    // The seams and the discovery are not owned and must outlive the window;
    // the discovery's notices make the station list the readers again.
    StationWindow(HidAccess *hidAccess, SerialPortProvider *ports, ReaderDiscovery *discovery,
                  QWidget *parent = nullptr);
    ~StationWindow() override;

    // The settings every reader gets; false with a box saying why (nothing
    // changes then).
    bool setSettingsFile(const QString &path);
    QString settingsFile() const { return settingsPath; }
    // Settings a reader does not have are left out for it (tavrixctl's
    // --skip-unsupported); otherwise such a reader fails, nothing written.
    void setSkipUnsupported(bool skip);
    // Asks for the settings file; false when none was chosen.
    bool chooseSettingsFile();

    // Starts or pauses handling readers (the Start/Pause button).
    void setRunning(bool running);
    bool isRunning() const { return station.isStarted(); }

    // The CSV report of every reader finished; false with a box saying why.
    bool saveReport(const QString &path);
    // Where the JSON Lines report goes (opened when the readers are first
    // started; a report that cannot be opened keeps them from starting, one
    // that cannot be written to pauses them): by default defaultReportPath()
    // of the time the window opened.
    QString reportPath() const { return jsonReportPath; }
    // Another place for it; only before the report is opened.
    void setReportPath(const QString &path);

    ProvisioningStation *provisioning() { return &station; }
    QTableWidget *table() const { return rows; }
    QPushButton *startButton() const { return startPause; }
    // "done 17 · failed 1 · unchanged 2"
    QString countText() const;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void retranslate();
    void showSummary();
    void showCounts();
    void readerAdded(int reader);
    void readerFinished(int reader, const QJsonObject &result);
    void showResult(int reader);
    void setCell(int row, int column, const QString &text);
    void addToReport(const QJsonObject &result);
    // Opens the report unless it is open; false with a box saying why.
    bool openReport();

    ProvisioningStation station;
    QString settingsPath;
    SettingsDocument document;
    QString jsonReportPath;
    JsonLinesReport report;
    bool reportBroken = false;
    QHash<QString, QIcon> resultIcons;
    QHash<QString, QBrush> resultTints;
    // Closing waits for the readers being written.
    bool closeWhenIdle = false;
    // The result of each reader by its number; empty while it runs.
    QList<QJsonObject> results;
    // Why each reader failed, for its text in the window's language.
    QList<JobReason> reasons;

    QLabel *fileLabel;
    QLineEdit *fileEdit;
    QPushButton *chooseButton;
    QLabel *summaryLabel;
    QCheckBox *skipBox;
    QLabel *reportLabel;
    QPushButton *startPause;
    QTableWidget *rows;
    QLabel *countLabel;
    QAction *saveReportAction;
    QAction *exitAction;
    QMenu *fileMenu;
};

// Why a reader failed, in the window's words and language: tavrixctl's
// options are said as what the window offers.
QString stationReasonText(const JobReason &reason);

#pragma once

#include "station/jobreason.h"
#include "station/provisioning.h"
#include "station/report.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPersistentModelIndex>

class HidAccess;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ReaderDiscovery;
class ResultSound;
class SerialPortProvider;

// The provisioning station in a window: one settings file put on every
// reader attached or plugged in, a row per physical reader with its result,
// the last result large enough to be read across the room, the cards each
// reader reports, and a report written as the readers finish. It opens
// paused, the readers attached listed as waiting; Start (F9) begins.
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

    // The settings every reader gets; false with a box saying why, or while
    // a reader is being written (nothing changes then). Remembered for the
    // next time.
    bool setSettingsFile(const QString &path);
    QString settingsFile() const { return settingsPath; }
    // The settings file of the last time, when there is one that loads.
    bool restoreSettingsFile();
    // Settings a reader does not have are left out for it (tavrixctl's
    // --skip-unsupported); otherwise such a reader fails, nothing written.
    void setSkipUnsupported(bool skip);
    // Asks for the settings file, and before another one is taken after
    // readers were done, whether to take it; false when none was taken.
    bool chooseSettingsFile();

    // Starts or pauses handling readers (the Start/Pause button, F9). A
    // start after a full box begins the next box.
    void setRunning(bool running);
    bool isRunning() const { return station.isStarted(); }

    // Readers per box (0: none): the panel counts the box's readers
    // finished against it ("17 / 20"), and once that many have been started
    // no more are, as tavrixctl watch --count does.
    void setBoxSize(int size);
    int boxSize() const { return box; }
    // "17 / 20", or without a box the readers finished: "17".
    QString boxText() const;

    // Who runs the station and for which lot: in every report line of the
    // readers finishing from then on. Remembered for the next time.
    void setOperatorName(const QString &name);
    void setLot(const QString &lot);
    // Each reader started from then on is read and compared with the file
    // (tavrixctl diff), nothing written: "differs" or "unchanged". Remembered
    // for the next time.
    void setCheckOnly(bool only);
    bool isCheckOnly() const;

    // A short sound for each reader's result.
    void setSoundEnabled(bool enabled);
    ResultSound *sound() const { return resultSound; }

    // Shows the failed (and interrupted) readers only, and those checked
    // only that differ from the file.
    void setFailedOnly(bool only);
    // Handles every failed reader still attached again; how many.
    int retryAllFailed();
    // Handles the reader of a row of the table again, when it failed and is
    // still attached.
    bool retryRow(int row);

    // Sizes and places the window within an area of the screen (its
    // available geometry): the size of last time, or the one it prefers, as
    // far as the area allows.
    void fitInto(const QRect &area);

    // The CSV report of every reader finished; false with a box saying why.
    bool saveReport(const QString &path);
    // Where the JSON Lines report goes (opened when the readers are first
    // started; a report that cannot be opened keeps them from starting, one
    // that cannot be written to pauses them): by default defaultReportPath()
    // of the time the window opened.
    QString reportPath() const { return jsonReportPath; }
    // Another place for it; only before the report is opened.
    void setReportPath(const QString &path);
    // The CSV written beside it, row by row: csvCompanionPath(); empty for
    // a report that is a stream or a device (/dev/stdout), which has none.
    QString csvReportPath() const;
    // Opens the folder of the report, or the backups, in the file manager;
    // when none can, the status bar says so.
    void openReportsFolder();
    void openBackupsFolder();

    ProvisioningStation *provisioning() { return &station; }
    QTableWidget *table() const { return rows; }
    QPushButton *startButton() const { return startPause; }
    // The reader shown in a row of the table (the rows sort), and back; -1
    // for none.
    int readerAt(int row) const;
    int rowOf(int reader) const;
    // "done 17 · 3 left out · failed 1 · unchanged 2" (the readers written
    // without settings they do not have apart); checked only, "checked 5,
    // nothing written · unchanged 3 · differs 2 · failed 0".
    QString countText() const;

    // The panel's colours for a result ("ok", "failed", ...; empty for none
    // yet): the background and the text on it.
    static QPair<QColor, QColor> panelColors(const QString &state, const QPalette &palette);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void showSummary();
    void showCounts();
    void showPanel();
    // The reason under the panel's serial, wrapped to the room it has.
    void wrapPanelReason();
    // The panel's words, larger in a taller window.
    void scalePanel();
    // The report's path, shortened to the room it has.
    void showReportPath();
    void updateActions();
    void applyFilter();
    void sizeColumns();
    // Whether the newest row is in view (or there is none to see).
    bool newestInView() const;
    void keepNewestInView();
    void readerAdded(int reader);
    void readerStarted(int reader);
    void readerFinished(int reader, const QJsonObject &result);
    void showResult(int reader);
    // The table lays out and repaints once for the changes that follow,
    // on the next turn of the event loop.
    void holdTableLayout();
    void setCell(int reader, int column, const QString &text);
    void addToReport(const QJsonObject &result);
    // Opens the report unless it is open; false with a box saying why.
    bool openReport();
    // Opens a folder in the file manager, or says why not.
    void openFolder(const QString &folder);
    bool canRetry(int reader) const;

    ProvisioningStation station;
    QString settingsPath;
    SettingsDocument document;
    QString jsonReportPath;
    JsonLinesReport report;
    CsvLinesReport csvLines;
    bool reportBroken = false;
    QHash<QString, QIcon> resultIcons;
    QHash<QString, QBrush> resultTints;
    // Closing waits for the readers being written.
    bool closeWhenIdle = false;
    // The result of each reader by its number; empty while it waits or runs.
    QList<QJsonObject> results;
    // Why each reader failed, for its text in the window's language.
    QList<JobReason> reasons;
    // Where each reader's row is (its first cell), as the rows sort.
    QList<QPersistentModelIndex> readerRows;
    // The reader added last, kept in view unless the user scrolled away.
    int newest = -1;
    bool followNewest = true;
    // The reader the panel shows; -1 before one has finished.
    int lastFinished = -1;
    // Whether each reader has been started (a retry is not a new one).
    QList<bool> begun;
    // The box: its size, the readers started in it.
    int box = 0;
    QList<int> boxReaders;

    QLabel *fileLabel;
    QLineEdit *fileEdit;
    QPushButton *chooseButton;
    QLabel *summaryLabel;
    QCheckBox *skipBox;
    QLabel *boxLabel;
    QSpinBox *boxSizeSpin;
    QCheckBox *soundBox;
    QLabel *operatorLabel;
    QLineEdit *operatorEdit;
    QLabel *lotLabel;
    QLineEdit *lotEdit;
    QCheckBox *checkOnlyBox;
    QFrame *resultPanel;
    QLabel *panelResultLabel;
    QLabel *panelSerialLabel;
    QLabel *panelReasonLabel;
    QLabel *boxCountLabel;
    qreal panelScale = 0;
    // The language the panel's room was measured in.
    QString panelWordsFor;
    QCheckBox *failedOnlyBox;
    QPushButton *retryAllButton;
    QLabel *reportLabel;
    QPushButton *startPause;
    QTableWidget *rows;
    QLabel *countLabel;
    QAction *chooseAction;
    QAction *saveReportAction;
    QAction *exitAction;
    QAction *startAction;
    QAction *retryAction;
    QAction *retryAllFailedAction;
    QAction *openReportsAction;
    QAction *openBackupsAction;
    QMenu *fileMenu;
    QMenu *readersMenu;
    QMenu *helpMenu;
    QMenu *rowMenu;
    ResultSound *resultSound;
};

// Why a reader failed, in the window's words and language: tavrixctl's
// options are said as what the window offers.
QString stationReasonText(const JobReason &reason);

// The colour, deepened on a light background (lightened on a dark one) until
// it stands out from it at least `least` to 1 as WCAG counts contrast.
QColor readableOn(const QColor &color, const QColor &background, double least);

// The text as it wraps at a width in at most maxLines lines (joined by line
// breaks), the last one cut short with "…" when it does not hold the rest;
// *cut says whether it did.
QString wrappedLines(const QString &text, const QFont &font, int width, int maxLines,
                     bool *cut = nullptr);

#include "ui/stationwindow.h"

#include "device/readerdiscovery.h"
#include "icons/qmaterialicon.h"
#include "launch/connectionhint.h"
#include "ui/eventtext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// The folder of the last settings file, shared with Export and Import.
constexpr QLatin1String stationFolderKey("Files/SettingsFolder");

QString stationFolder()
{
    const QString folder = QSettings().value(stationFolderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

// Qt's own dialog when the window speaks another language than the desktop.
QFileDialog::Options stationDialogOptions()
{
    if (QLocale().language() != QLocale::system().language())
        return QFileDialog::DontUseNativeDialog;
    return QFileDialog::Options();
}

QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &entry : value.toArray())
        list << entry.toString();
    return list;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("StationWindow", text);
}

// The sentence of the reason's kind in the window's words, without what a
// cut-short Write adds. Texts that come from the system are shown as they
// come.
QString kindText(const JobReason &reason)
{
    using Kind = JobReason::Kind;
    const QString cannotOpen =
        translated(QT_TRANSLATE_NOOP("StationWindow", "The reader cannot be opened."));
    const QString fields = reason.fields.join(QStringLiteral(", "));
    const auto opened = [&](const QString &why) { return cannotOpen + QLatin1Char(' ') + why; };
    switch (reason.kind) {
    case Kind::None:
        return QString();
    case Kind::Engine: {
        // The engine's outcomes as the main window says them.
        const WindowEventText event = windowEventText(reason.event);
        return event.title.isEmpty() ? event.text : event.title + QStringLiteral(": ") + event.text;
    }
    case Kind::OpenFailed:
        return cannotOpen;
    case Kind::OpenPermission:
        return opened(permissionProblemText({reason.path, reason.detail}));
    case Kind::OpenWithoutSerial:
        return opened(translated(QT_TRANSLATE_NOOP(
            "StationWindow", "A reader without a serial number cannot be opened over HID.")));
    case Kind::OpenNoHidAnswer:
        return opened(
            translated(QT_TRANSLATE_NOOP("StationWindow",
                                         "No HID reader with the serial number %1 answered."))
                .arg(reason.detail));
    case Kind::OpenNoPort:
        return opened(translated(QT_TRANSLATE_NOOP("StationWindow", "There is no port %1."))
                          .arg(reason.path));
    case Kind::OpenNotSerialPort:
        return opened(translated(QT_TRANSLATE_NOOP("StationWindow", "%1 is not a serial port."))
                          .arg(reason.path));
    case Kind::OpenPortLocked:
        if (reason.detail.isEmpty())
            return opened(translated(QT_TRANSLATE_NOOP("StationWindow",
                                                       "The port is in use by another program "
                                                       "(lock file %1)."))
                              .arg(reason.path));
        if (reason.processName.isEmpty())
            return opened(translated(QT_TRANSLATE_NOOP("StationWindow",
                                                       "The port is in use by another program "
                                                       "(process %1; lock file %2)."))
                              .arg(reason.detail, reason.path));
        return opened(translated(QT_TRANSLATE_NOOP("StationWindow",
                                                   "The port is in use by another program, %1 "
                                                   "(process %2; lock file %3)."))
                          .arg(reason.processName, reason.detail, reason.path));
    case Kind::OpenPortLockUnsafe:
        return opened(translated(QT_TRANSLATE_NOOP("StationWindow",
                                                   "The port's lock file %1 is a link or not a "
                                                   "regular file, so it is not read."))
                          .arg(reason.path));
    case Kind::OpenPortRefused:
        return opened(translated(QT_TRANSLATE_NOOP("StationWindow",
                                                   "The port is in use by another program: %1."))
                          .arg(reason.detail));
    case Kind::OpenPortError:
        return opened(translated(QT_TRANSLATE_NOOP("StationWindow", "%1 is not a serial port: %2."))
                          .arg(reason.path, reason.detail));
    case Kind::ReadFailed:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "The settings could not be read."));
    case Kind::SendFailed:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "The settings could not be sent."));
    case Kind::ReadBackFailed:
        return translated(
            QT_TRANSLATE_NOOP("StationWindow", "The settings could not be read back."));
    case Kind::UpgradeNotSent:
        return translated(
            QT_TRANSLATE_NOOP("StationWindow", "The upgrade command could not be sent."));
    case Kind::WriteStopped:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "The write stopped before the settings were saved."));
    case Kind::SequenceStopped:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "The reader stopped the sequence."));
    case Kind::SaveRefused:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "Config write error %1."))
            .arg(reason.number);
    case Kind::NotSaved:
        return translated(
            QT_TRANSLATE_NOOP("StationWindow", "The reader did not save the settings."));
    case Kind::Deadline:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "The reader gave no result within %1 seconds."))
            .arg(reason.detail);
    case Kind::NotVerified:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "written, not verified"));
    case Kind::NoValidValue:
        return translated(
                   QT_TRANSLATE_NOOP("StationWindow", "The reader reports no valid value for %1."))
            .arg(fields);
    case Kind::NotReported:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "The reader does not report %1."))
            .arg(fields);
    case Kind::Unsupported:
        // tavrixctl's option is the window's check box.
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "The reader does not have %1; nothing was written. "
                                            "“Leave out settings a reader does not have” writes "
                                            "the others."))
            .arg(fields);
    case Kind::SettingRefused:
        return translated(QT_TRANSLATE_NOOP("StationWindow", "The reader refused %1.")).arg(fields);
    case Kind::KeyTypeBound:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "The reader takes %1 only when the Mifare Classic "
                                            "key is used as key %2; nothing was written. “Leave "
                                            "out settings a reader does not have” writes the "
                                            "others."))
            .arg(fields, reason.detail);
    case Kind::UnknownFirmware:
        return translated(
            QT_TRANSLATE_NOOP("StationWindow", "unknown firmware version; not written"));
    case Kind::FormatLineTooLong:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "The format line has %1 characters; this reader "
                                            "takes at most %2."))
            .arg(reason.number)
            .arg(reason.limit);
    case Kind::DocumentRefused:
        return reason.detail;
    // The station always backs up: the window offers no way around it.
    case Kind::BackupCannotHold:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "The backup cannot hold the reader's %1; nothing "
                                            "was written."))
            .arg(fields);
    case Kind::BackupNoDirectory:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "There is no folder for backups: XDG_STATE_HOME is "
                                            "not set to a full path, and HOME is not set to a "
                                            "folder. Nothing was written."));
    case Kind::BackupDirectory:
        if (!reason.detail.isEmpty())
            return translated(QT_TRANSLATE_NOOP("StationWindow",
                                                "The directory \"%1\" is not used for backups: "
                                                "%2. Nothing was written."))
                .arg(reason.path, reason.detail);
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "Cannot create the backup directory \"%1\". Nothing "
                                            "was written."))
            .arg(reason.path);
    case Kind::BackupSave:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "Cannot save the backup \"%1\": %2. Nothing was "
                                            "written."))
            .arg(reason.path, reason.detail);
    case Kind::BackupProtect:
        return translated(QT_TRANSLATE_NOOP("StationWindow",
                                            "Cannot protect the backup \"%1\". Nothing was "
                                            "written."))
            .arg(reason.path);
    case Kind::Verification: {
        QStringList found;
        for (const VerifyMismatch &mismatch : reason.mismatches) {
            if (mismatch.key)
                found << translated(
                             QT_TRANSLATE_NOOP("StationWindow",
                                               "%1 was sent, but the reader reports another key"))
                             .arg(mismatch.field);
            else
                found << translated(
                             QT_TRANSLATE_NOOP("StationWindow",
                                               "%1 was sent as %2, but the reader reports %3"))
                             .arg(mismatch.field, mismatch.sent, mismatch.reported);
        }
        return translated(QT_TRANSLATE_NOOP("StationWindow", "Verification failed: %1."))
            .arg(found.join(QStringLiteral("; ")));
    }
    case Kind::Interrupted:
        return reason.nothingWritten
                   ? translated(
                         QT_TRANSLATE_NOOP("StationWindow", "interrupted; nothing was written"))
                   : translated(QT_TRANSLATE_NOOP("StationWindow", "interrupted"));
    }
    return QString();
}
} // namespace

QString stationReasonText(const JobReason &reason)
{
    QString text = kindText(reason);
    if (reason.notVerified)
        text =
            translated(QT_TRANSLATE_NOOP("StationWindow", "written, not verified: %1")).arg(text);
    // A write cut short adds what to do about it: the tavrixctl command stays
    // as it is typed.
    if (reason.partlyWritten) {
        text += QLatin1Char(' ') +
                translated(QT_TRANSLATE_NOOP("StationWindow", "— may be partly written"));
        if (!reason.restoreCommand.isEmpty())
            text += translated(QT_TRANSLATE_NOOP("StationWindow", "; restore with: ")) +
                    reason.restoreCommand;
    }
    return text;
}

StationWindow::StationWindow(HidAccess *hidAccess, SerialPortProvider *ports,
                             ReaderDiscovery *discovery, QWidget *parent)
    : QMainWindow(parent), station(hidAccess, ports)
{
    setObjectName(QStringLiteral("StationWindow"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *fileRow = new QHBoxLayout;
    fileLabel = new QLabel(central);
    fileEdit = new QLineEdit(central);
    fileEdit->setObjectName(QStringLiteral("settingsFileEdit"));
    fileEdit->setReadOnly(true);
    fileLabel->setBuddy(fileEdit);
    chooseButton = new QPushButton(central);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    QMaterialIcon::setIcon(QStringLiteral("folder_open"), chooseButton);
    startPause = new QPushButton(central);
    startPause->setObjectName(QStringLiteral("startButton"));
    startPause->setEnabled(false);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(chooseButton);
    fileRow->addWidget(startPause);
    layout->addLayout(fileRow);

    summaryLabel = new QLabel(central);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summaryLabel);
    skipBox = new QCheckBox(central);
    skipBox->setObjectName(QStringLiteral("skipUnsupportedBox"));
    layout->addWidget(skipBox);

    rows = new QTableWidget(0, ColumnCount, central);
    rows->setObjectName(QStringLiteral("readerTable"));
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows->verticalHeader()->setVisible(false);
    // A long reason wraps within its column: the row grows.
    rows->setWordWrap(true);
    rows->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows->horizontalHeader()->setStretchLastSection(false);
    rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows->horizontalHeader()->setSectionResizeMode(ReasonColumn, QHeaderView::Stretch);
    layout->addWidget(rows, 1);

    reportLabel = new QLabel(central);
    reportLabel->setObjectName(QStringLiteral("reportLabel"));
    reportLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(reportLabel);
    setCentralWidget(central);

    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    statusBar()->addPermanentWidget(countLabel);

    fileMenu = menuBar()->addMenu(QString());
    auto *chooseAction = fileMenu->addAction(QString());
    chooseAction->setObjectName(QStringLiteral("actionChooseSettings"));
    chooseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QMaterialIcon::setIcon(QStringLiteral("folder_open"), chooseAction);
    saveReportAction = fileMenu->addAction(QString());
    saveReportAction->setObjectName(QStringLiteral("actionSaveReport"));
    saveReportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    QMaterialIcon::setIcon(QStringLiteral("save_alt"), saveReportAction);
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(QString());
    exitAction->setObjectName(QStringLiteral("actionExit"));
    QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quit.isEmpty())
        quit << QKeySequence(Qt::CTRL | Qt::Key_Q);
    exitAction->setShortcuts(quit);
    QMaterialIcon::setIcon(QStringLiteral("logout"), exitAction);
    // The start/pause key besides the button's mnemonic, within the window.
    auto *startKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(startKey, &QShortcut::activated, startPause, &QPushButton::click);

    setTabOrder(fileEdit, chooseButton);
    setTabOrder(chooseButton, startPause);
    setTabOrder(startPause, skipBox);
    setTabOrder(skipBox, rows);

    connect(chooseButton, &QPushButton::clicked, this, &StationWindow::chooseSettingsFile);
    connect(chooseAction, &QAction::triggered, this, &StationWindow::chooseSettingsFile);
    connect(skipBox, &QCheckBox::toggled, this, &StationWindow::setSkipUnsupported);
    connect(startPause, &QPushButton::clicked, this, [this] { setRunning(!isRunning()); });
    connect(saveReportAction, &QAction::triggered, this, [this] {
        QFileDialog dialog(this, tr("Save Report As"),
                           QDir(stationFolder()).filePath(QStringLiteral("report.csv")),
                           tr("CSV files (*.csv)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOptions(stationDialogOptions());
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            saveReport(dialog.selectedFiles().constFirst());
    });
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    connect(&station, &ProvisioningStation::readerAdded, this, &StationWindow::readerAdded);
    connect(&station, &ProvisioningStation::readerRestarted, this, [this](int reader) {
        results[reader] = QJsonObject();
        reasons[reader] = JobReason();
        showResult(reader);
    });
    connect(&station, &ProvisioningStation::finished, this, &StationWindow::readerFinished);
    connect(&station, &ProvisioningStation::idle, this, [this] {
        if (closeWhenIdle)
            close();
    });
    connect(&station, &ProvisioningStation::detached, this, &StationWindow::showResult);
    connect(&station, &ProvisioningStation::scanned, this,
            [this](int reader, const QString &line) { setCell(reader, ScansColumn, line); });
    if (discovery)
        connect(discovery, &ReaderDiscovery::readersChanged, &station,
                &ProvisioningStation::rescan);

    jsonReportPath = defaultReportPath();
    resize(1120, 520);
    retranslate();
}

StationWindow::~StationWindow() = default;

bool StationWindow::setSettingsFile(const QString &path)
{
    SettingsDocument loaded;
    bool exposed = false;
    QString error;
    if (!loadSettingsFile(path, &loaded, &exposed, &error)) {
        QMessageBox::warning(this, tr("TAVRIX Config"), error);
        return false;
    }
    settingsPath = QFileInfo(path).absoluteFilePath();
    document = loaded;
    QSettings().setValue(stationFolderKey, QFileInfo(path).absolutePath());
    JobRequest request = station.request();
    request.verb = JobVerb::Apply;
    request.document = document;
    station.setRequest(request);
    fileEdit->setText(QDir::toNativeSeparators(settingsPath));
    startPause->setEnabled(true);
    showSummary();
    return true;
}

void StationWindow::setSkipUnsupported(bool skip)
{
    skipBox->setChecked(skip);
    JobRequest request = station.request();
    request.skipUnsupported = skip;
    station.setRequest(request);
}

bool StationWindow::chooseSettingsFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Settings for Every Reader"),
        settingsPath.isEmpty() ? stationFolder() : QFileInfo(settingsPath).absolutePath(),
        tr("TAVRIX settings (*.json)"), nullptr, stationDialogOptions());
    return !path.isEmpty() && setSettingsFile(path);
}

void StationWindow::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running && settingsPath.isEmpty())
        return;
    // A report that cannot be written is told before any reader is touched.
    if (running && !openReport())
        return;
    if (running)
        station.start();
    else
        station.pause();
    // A file chosen while paused is used by the readers started from now on.
    chooseButton->setEnabled(!running);
    retranslate();
}

bool StationWindow::saveReport(const QString &path)
{
    QList<QJsonObject> shown;
    for (const QJsonObject &result : qAsConst(results)) {
        if (!result.isEmpty())
            shown << result;
    }
    QString error;
    if (!saveCsvReport(path, shown, &error)) {
        QMessageBox::warning(this, tr("Save Report As"), error);
        return false;
    }
    statusBar()->showMessage(tr("Report saved to %1").arg(QDir::toNativeSeparators(path)), 10000);
    return true;
}

void StationWindow::setReportPath(const QString &path)
{
    if (report.isOpen())
        return;
    jsonReportPath = path;
    retranslate();
}

QString StationWindow::countText() const
{
    int done = 0;
    int failed = 0;
    int unchanged = 0;
    for (const QJsonObject &result : results) {
        const QString state = result.value(QLatin1String("result")).toString();
        if (state == QLatin1String("ok"))
            ++done;
        else if (state == QLatin1String("unchanged"))
            ++unchanged;
        else if (!state.isEmpty())
            ++failed;
    }
    return tr("done %1 · failed %2 · unchanged %3").arg(done).arg(failed).arg(unchanged);
}

void StationWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    // No new reader; the readers being written finish first, so that each
    // keeps all its old settings or all its new ones. The others end as
    // interrupted.
    station.interrupt();
    retranslate();
    if (station.runningCount() > 0) {
        closeWhenIdle = true;
        statusBar()->showMessage(tr("Closing once the readers being written have finished…"));
        event->ignore();
        return;
    }
    event->accept();
}

void StationWindow::retranslate()
{
    setWindowTitle(tr("TAVRIX Config — Provisioning Station"));
    fileLabel->setText(tr("Settings f&ile:"));
    fileEdit->setAccessibleName(tr("Settings file"));
    chooseButton->setText(tr("&Choose…"));
    chooseButton->setAccessibleName(tr("Choose the settings file"));
    startPause->setText(isRunning() ? tr("&Pause") : tr("&Start"));
    startPause->setAccessibleName(isRunning() ? tr("Pause: start no new reader")
                                              : tr("Start: configure every reader plugged in"));
    QMaterialIcon::setIcon(isRunning() ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                           startPause);
    rows->setHorizontalHeaderLabels({tr("Time"), tr("Serial"), tr("Transport"), tr("Firmware"),
                                     tr("Result"), tr("Settings Changed"), tr("Reason"),
                                     tr("Scans"), QString()});
    rows->setAccessibleName(tr("Readers handled"));
    skipBox->setText(tr("&Leave out settings a reader does not have"));
    skipBox->setAccessibleName(
        tr("Leave out settings a reader does not have, instead of failing the reader"));
    summaryLabel->setAccessibleName(tr("Settings file summary"));
    reportLabel->setText(tr("Report: %1").arg(QDir::toNativeSeparators(jsonReportPath)));
    reportLabel->setAccessibleName(tr("Report file"));
    countLabel->setAccessibleName(tr("Readers counted"));
    fileMenu->setTitle(tr("&File"));
    fileMenu->actions().at(0)->setText(tr("&Open Settings File…"));
    saveReportAction->setText(tr("Save Report &As…"));
    saveReportAction->setStatusTip(tr("Save the table of readers as CSV"));
    exitAction->setText(tr("E&xit"));
    showSummary();
    showCounts();
    for (int reader = 0; reader < rows->rowCount(); ++reader)
        showResult(reader);
}

void StationWindow::showSummary()
{
    if (settingsPath.isEmpty()) {
        summaryLabel->setText(tr("Choose the settings file that every reader gets."));
        return;
    }
    QStringList fields;
    QStringList keys;
    for (const FileFieldRow &row : fileFieldRows) {
        if (!document.has(row.field))
            continue;
        (isKeyField(row.field) ? keys : fields) << fileFieldName(row.field);
    }
    QString text =
        tr("Every reader gets: %1.")
            .arg(fields.isEmpty() ? tr("no setting") : fields.join(QStringLiteral(", ")));
    text += QLatin1Char(' ');
    text += keys.isEmpty() ? tr("No card keys.")
                           : tr("Card keys: %1 (their values are not shown).")
                                 .arg(keys.join(QStringLiteral(", ")));
    if (!document.serial.isEmpty())
        text += QLatin1Char(' ') + tr("Saved from reader %1.").arg(document.serial);
    summaryLabel->setText(text);
}

void StationWindow::showCounts()
{
    countLabel->setText(countText());
}

void StationWindow::readerAdded(int reader)
{
    while (rows->rowCount() <= reader) {
        rows->insertRow(rows->rowCount());
        results << QJsonObject();
        reasons << JobReason();
    }
    // Every cell has an item, so that the row's tint covers it.
    for (int column = 0; column < ColumnCount; ++column)
        setCell(reader, column, QString());
    const ListedReader listed = station.reader(reader);
    setCell(reader, TimeColumn, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    setCell(reader, TransportColumn, readerTransportName(listed.id.transport));
    showResult(reader);
}

void StationWindow::readerFinished(int reader, const QJsonObject &result)
{
    if (reader >= results.size())
        readerAdded(reader);
    results[reader] = result;
    const ReaderJob *job = station.job(reader);
    reasons[reader] = job ? job->result().reason : JobReason();
    addToReport(result);
    const QDateTime time =
        QDateTime::fromString(result.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    setCell(reader, TimeColumn, time.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    showResult(reader);
    showCounts();
}

void StationWindow::showResult(int reader)
{
    if (reader >= results.size())
        return;
    const QJsonObject &result = results.at(reader);
    const QString state = result.value(QLatin1String("result")).toString();
    setCell(reader, SerialColumn, station.label(reader));
    if (!result.isEmpty()) {
        setCell(reader, TransportColumn, result.value(QLatin1String("transport")).toString());
        setCell(reader, FirmwareColumn, result.value(QLatin1String("firmware")).toString());
    }
    setCell(reader, ChangedColumn,
            stringList(result.value(QLatin1String("changed"))).join(QStringLiteral(", ")));
    const QString reason = stationReasonText(reasons.at(reader));
    setCell(reader, ReasonColumn, reason);
    rows->item(reader, ReasonColumn)->setToolTip(reason);

    QString text = tr("running");
    QString icon = QStringLiteral("pending");
    QMaterialIcon::Color role = QMaterialIcon::Base;
    if (state == QLatin1String("ok")) {
        text = tr("ok");
        icon = QStringLiteral("check_circle");
        role = QMaterialIcon::Success;
    } else if (state == QLatin1String("unchanged")) {
        text = tr("unchanged");
        icon = QStringLiteral("task_alt");
        role = QMaterialIcon::Checked;
    } else if (state == QLatin1String("interrupted")) {
        text = tr("interrupted");
        icon = QStringLiteral("do_not_disturb_on");
        role = QMaterialIcon::Warning;
    } else if (!state.isEmpty()) {
        text = tr("failed");
        icon = QStringLiteral("error");
        role = QMaterialIcon::Error;
    }
    setCell(reader, ResultColumn, text);
    const QColor color = QMaterialIcon::instance()->color(role);
    QTableWidgetItem *item = rows->item(reader, ResultColumn);
    // One icon per result for every row.
    QIcon &shared = resultIcons[icon];
    if (shared.isNull())
        shared = QMaterialIcon::icon(icon, color);
    item->setIcon(shared);
    item->setData(Qt::UserRole, state);
    // The row's tint says the result at a glance; one brush per result for
    // every cell of every row.
    QBrush &tint = resultTints[icon];
    if (role != QMaterialIcon::Base && tint.style() == Qt::NoBrush) {
        QColor tinted = color;
        tinted.setAlpha(48);
        tint = QBrush(tinted);
    }
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem *cell = rows->item(reader, column))
            cell->setBackground(tint);
    }

    const bool canRetry =
        !state.isEmpty() && state != QLatin1String("ok") && state != QLatin1String("unchanged");
    auto *retry = qobject_cast<QPushButton *>(rows->cellWidget(reader, RetryColumn));
    if (canRetry && !retry) {
        retry = new QPushButton(rows);
        retry->setObjectName(QStringLiteral("retryButton"));
        QMaterialIcon::setIcon(QStringLiteral("replay"), retry);
        connect(retry, &QPushButton::clicked, this, [this, reader] { station.retry(reader); });
        rows->setCellWidget(reader, RetryColumn, retry);
    } else if (!canRetry && retry) {
        rows->removeCellWidget(reader, RetryColumn);
        retry = nullptr;
    }
    if (retry) {
        retry->setText(tr("Retry"));
        retry->setAccessibleName(tr("Retry reader %1").arg(station.label(reader)));
        retry->setEnabled(station.isAttached(reader));
    }
}

void StationWindow::setCell(int row, int column, const QString &text)
{
    if (row >= rows->rowCount())
        return;
    QTableWidgetItem *item = rows->item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        rows->setItem(row, column, item);
    } else if (item->text() != text) {
        item->setText(text);
    }
}

bool StationWindow::openReport()
{
    // One that failed is opened again: the disk may have room by now.
    if (report.isOpen() && !reportBroken)
        return true;
    QString error;
    if (report.open(jsonReportPath, &error)) {
        reportBroken = false;
        return true;
    }
    QMessageBox::warning(this, tr("TAVRIX Config"),
                         tr("The report cannot be written: %1").arg(error));
    return false;
}

void StationWindow::addToReport(const QJsonObject &result)
{
    if (reportBroken)
        return;
    QString error;
    if ((!report.isOpen() && !report.open(jsonReportPath, &error)) || !report.add(result, &error)) {
        // The run ends: no reader is started that the report would not hold.
        reportBroken = true;
        setRunning(false);
        statusBar()->showMessage(tr("The report cannot be written: %1").arg(error));
    }
}

/*
 * Runs a provisioning station from one window: a chosen settings file is written to each reader
 * the station takes up, or compared with it under Check only. The controls change a copy of the
 * station's JobRequest or ReportContext and hand it back, and the station answers through signals
 * for readers added, restarted, finished, detached or scanned. Those slots fill results, reasons,
 * begun and readerRows, lists that share the reader's number as index, and the table, panel,
 * counts and report lines are drawn from them. A start needs a settings file first and then a
 * report that opens; without either the window stays paused. Words that depend on language,
 * running or Check only are set again in retranslate().
 */
#include "ui/stationwindow.h"
#include "ui/uilog.h"
#include "ui/writeguard.h"

#include "catalogue/reasonwords.h"
#include "core/backup.h"
#include "device/readerdiscovery.h"
#include "icons/qmaterialicon.h"
#include "ui/resultsound.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
// The folder of the last settings file, shared with Export and Import.
const QLatin1String stationFolderKey("Files/SettingsFolder");

QString stationFolder()
{
    const QString folder = QSettings().value(stationFolderKey).toString();
    // A remembered folder may have been deleted or sit on a drive that is no longer mounted, so it
    // is used only while it still is a folder; otherwise the dialogs start in the home folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

// Qt's own dialog when the window speaks another language than the desktop.
QFileDialog::Options stationDialogOptions()
{
    // QLocale() is the program's default locale and QLocale::system() the desktop's. Only the
    // languages are compared, so British English on an American desktop keeps the native dialog.
    if (QLocale().language() != QLocale::system().language())
        return QFileDialog::DontUseNativeDialog;
    return QFileDialog::Options();
}

// A value that is missing or no array gives an empty list. An entry that is no string becomes an
// empty string, so the list keeps the array's length.
QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    const auto entries = value.toArray();
    for (const QJsonValue &entry : entries)
        list << entry.toString();
    return list;
}

// The fields of the file a reader written was left without (its result's
// "skipped"), in file order.
QStringList leftOutFields(const QJsonObject &result)
{
    // An empty list means the reader got the whole file: countText(), showPanel() and showResult()
    // tell a full "ok" from a partial one by it. A result without "skipped" gives the same empty
    // list.
    QStringList fields;
    const auto entries = result.value(QLatin1String("skipped")).toArray();
    for (const QJsonValue &entry : entries)
        fields << entry.toObject().value(QLatin1String("field")).toString();
    return fields;
}
} // namespace

QString stationReasonText(const JobReason &reason)
{
    return reasonWords(reason, ReasonFace::StationWindow, Wording::Translated);
}

namespace
{
// What the station remembers for the next time.
const QLatin1String settingsFileKey("Station/SettingsFile");
const QLatin1String skipUnsupportedKey("Station/SkipUnsupported");
const QLatin1String boxSizeKey("Station/BoxSize");
const QLatin1String soundKey("Station/Sound");
const QLatin1String operatorKey("Station/Operator");
const QLatin1String lotKey("Station/Lot");
const QLatin1String checkOnlyKey("Station/CheckOnly");
// Written in closeEvent() when the window really closes, and read back by fitInto().
const QLatin1String windowSizeKey("Station/WindowSize");

// What a cell's column sorts by when it is not its text.
constexpr int SortRole = Qt::UserRole + 1;
// The reader's number, on the first cell of its row.
constexpr int ReaderRole = Qt::UserRole + 2;
// A long reason wraps to this many lines; every row is that tall, so rows
// keep their height as results arrive.
constexpr int rowLines = 3;

// A reader that differs from the file (checked only) did not fail: it is a
// finding, and a retry would find the same.
bool isFailure(const QString &state)
{
    // An empty state is a reader without a result yet. Whatever is not listed here counts as a
    // failure, "interrupted" included, so a new word for a good result has to be added here or its
    // readers are offered for retry.
    return !state.isEmpty() && state != QLatin1String("ok") &&
           state != QLatin1String("unchanged") && state != QLatin1String("differs");
}

// What "Failed only" shows: the failures, and the readers checked only that
// differ from the file.
bool needsAttention(const QString &state)
{
    return isFailure(state) || state == QLatin1String("differs");
}

// Gives an empty string for the empty object that stands for a reader without a result. The rest
// of the window reads "no result yet" from that.
QString stateOf(const QJsonObject &result)
{
    return result.value(QLatin1String("result")).toString();
}

// A cell that sorts by its sort key where it has one.
class StationItem : public QTableWidgetItem
{
public:
    // The table clones its item prototype for cells it makes by itself. Without this override such
    // a cell would be a plain QTableWidgetItem and sort by its text.
    QTableWidgetItem *clone() const override { return new StationItem(*this); }
    bool operator<(const QTableWidgetItem &other) const override
    {
        // The keys are compared as text, so they must be written to sort as text. The ranks 0 to 5
        // do; a rank "10" would come before "2". If either cell has no key, both fall back to Qt's
        // own comparison.
        const QVariant mine = data(SortRole);
        const QVariant theirs = other.data(SortRole);
        if (mine.isValid() && theirs.isValid())
            return mine.toString() < theirs.toString();
        return QTableWidgetItem::operator<(other);
    }
};

// The table of readers. Its columns fit their contents, so each changed cell
// would have the view measure every row again before it marks the cell for
// repainting: a result's dozen or so changes would measure the whole table a
// dozen times. holdLayout() lets the view lay out and repaint once, on the next
// turn of the event loop (or at a doItemsLayout() before it), whatever
// changed until then.
class StationTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    // scheduleDelayedItemsLayout() is protected in the view, which is why the table needs a class
    // of its own to call it. Repeated calls before the event loop turns end in one layout.
    void holdLayout() { scheduleDelayedItemsLayout(); }
};

// Draws a cell's text wrapped in at most rowLines lines, the last cut short
// with "…"; its tool tip holds the whole.
class WrappedTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws in two passes: the style paints the cell with its text taken out, then the wrapped
    // lines go on top. The text takes the whole cell less its margins, so this suits columns whose
    // cells have no icon.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // With the text left in, the style would draw its own unwrapped line underneath the
        // wrapped ones. Background, selection and focus still come from the style.
        item.text.clear();
        const QWidget *widget = item.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        // The space left free on each side of the text. sizeColumns() adds the same amount twice
        // to its widths; change both together or the text no longer fits the width measured for
        // it.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = item.rect.adjusted(margin, 0, -margin, 0);
        // The view paints its cells with one painter, so the font and pen set here must not carry
        // over to the next cell.
        painter->save();
        painter->setFont(item.font);
        const QPalette::ColorGroup group =
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected
                                                      ? QPalette::HighlightedText
                                                      : QPalette::Text));
        // The lines are already broken with newlines, and no word wrap flag is given, so the text
        // is not wrapped a second time with other results.
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          wrappedLines(text, item.font, area.width(), rowLines));
        painter->restore();
    }
};

QFont scaledFont(const QFont &base, qreal factor, bool bold)
{
    QFont font = base;
    // A font is sized either in points or in pixels, and the other getter returns -1. Scaling the
    // one that is set keeps its kind: 10 pt by 2.6 gives 26 pt, 13 px by 2.6 gives 34 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setBold(bold);
    return font;
}
} // namespace

// Lets QTextLayout break the text at the given width and returns the lines joined with newlines. A
// maxLines below 1 counts as 1, and empty text gives an empty string. If cut is given, it is set
// to whether the text had to be shortened, so it needs no value beforehand.
QString wrappedLines(const QString &text, const QFont &font, int width, int maxLines, bool *cut)
{
    QStringList lines;
    bool over = false;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the line, such as
    // a long path or scan, which would otherwise run out of the cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A cell narrower than its margins gives a zero or negative width. One pixel still lets
        // the layout place text and move forward, so the loop comes to its end.
        line.setLineWidth(qMax(width, 1));
        const int end = line.textStart() + line.textLength();
        // With maxLines 3, this is true once two lines are stored and the third would not reach
        // the end of the text. The third is then made from all that remains, so the ellipsis
        // stands for real text. A third line that ends exactly with the text is kept whole.
        if (lines.size() == qMax(maxLines, 1) - 1 && end < text.size()) {
            // The last line holds the rest, cut short.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(),
                                                   Qt::ElideRight, width);
            over = true;
            break;
        }
        // The space at which a line was broken belongs to that line; trimmed, it does not count in
        // the drawn width.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (cut)
        *cut = over;
    return lines.join(QLatin1Char('\n'));
}

// Moves the colour step by step away from the background until their contrast reaches least, and
// returns it unchanged if it already does. After 40 steps it returns the last shade reached, so a
// ratio that cannot be had does not hang the caller.
QColor readableOn(const QColor &color, const QColor &background, double least)
{
    // The contrast of two colours as WCAG counts it (1 to 21).
    const auto luminance = [](const QColor &shade) {
        // Undoes the sRGB curve, since contrast is counted on linear light and not on the stored
        // channel values.
        const auto channel = [](qreal value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        // The 0.05 of the contrast formula is added here already, so the ratio below is a plain
        // division. White gives 1.05 and black 0.05, hence 21 between them.
        return 0.2126 * channel(shade.redF()) + 0.7152 * channel(shade.greenF()) +
               0.0722 * channel(shade.blueF()) + 0.05;
    };
    const qreal behind = luminance(background);
    // The value includes the added 0.05, so a background counts as light from a luminance above
    // 0.45. The direction is fixed before the loop, so the shade does not swing back and forth.
    const bool darken = behind > 0.5;
    QColor shade = color;
    // Deeper on a light background, lighter on a dark one, keeping its hue.
    for (int step = 0; step < 40; ++step) {
        const qreal own = luminance(shade);
        // The lighter of the two goes on top, whichever it is. Against white (1.05) a least of 3.0
        // is met once the colour's own value is down to 0.35.
        if (qMax(own, behind) / qMin(own, behind) >= least)
            break;
        shade = darken ? shade.darker(110) : shade.lighter(110);
        // At full brightness a dark background can only be left further behind by going towards
        // white, so each step then also takes a tenth of the saturation away while the hue stays.
        if (!darken && shade.value() == 255)
            shade.setHsvF(shade.hsvHueF(), qMax(0.0, shade.hsvSaturationF() - 0.1), 1.0);
    }
    return shade;
}

QPair<QColor, QColor> StationWindow::panelColors(const QString &state, const QPalette &palette)
{
    // Deep colours under white (amber under black): at least 7:1 in either
    // theme, told apart by their hue as well as by their word.
    if (state == QLatin1String("ok"))
        return {QColor(0x1b, 0x5e, 0x20), QColor(Qt::white)};
    if (state == QLatin1String("unchanged"))
        return {QColor(0x0d, 0x47, 0xa1), QColor(Qt::white)};
    if (state == QLatin1String("interrupted"))
        return {QColor(0xff, 0xb3, 0x00), QColor(Qt::black)};
    if (state == QLatin1String("differs"))
        return {QColor(0xff, 0x6f, 0x00), QColor(Qt::black)};
    // Any other word is a failure and gets the red, in line with isFailure(). "interrupted" is a
    // failure there too, but has its own colour above, so it must be tested before this.
    if (!state.isEmpty())
        return {QColor(0xb0, 0x00, 0x20), QColor(Qt::white)};
    // No result yet: the panel keeps the theme's own colours, so READY and PAUSED do not look like
    // a verdict.
    return {palette.color(QPalette::Base), palette.color(QPalette::Text)};
}

// Builds the widgets without words, restores the remembered choices, connects the signals and only
// then lists the readers; retranslate() supplies the texts. discovery may be null, and then
// nothing here triggers a rescan when readers come or go.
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

    auto *optionRow = new QHBoxLayout;
    skipBox = new QCheckBox(central);
    skipBox->setObjectName(QStringLiteral("skipUnsupportedBox"));
    boxLabel = new QLabel(central);
    boxSizeSpin = new QSpinBox(central);
    boxSizeSpin->setObjectName(QStringLiteral("boxSizeSpin"));
    // 0 means no box: as the spin box's minimum it is shown as the special text set in
    // retranslate(), and the rest of the window tests box > 0.
    boxSizeSpin->setRange(0, 9999);
    boxLabel->setBuddy(boxSizeSpin);
    soundBox = new QCheckBox(central);
    soundBox->setObjectName(QStringLiteral("soundBox"));
    optionRow->addWidget(skipBox);
    optionRow->addSpacing(12);
    optionRow->addWidget(boxLabel);
    optionRow->addWidget(boxSizeSpin);
    optionRow->addSpacing(12);
    optionRow->addWidget(soundBox);
    optionRow->addStretch(1);
    layout->addLayout(optionRow);

    // Who runs the station for which lot, and whether readers are only
    // checked.
    auto *contextRow = new QHBoxLayout;
    operatorLabel = new QLabel(central);
    operatorEdit = new QLineEdit(central);
    operatorEdit->setObjectName(QStringLiteral("operatorEdit"));
    operatorLabel->setBuddy(operatorEdit);
    lotLabel = new QLabel(central);
    lotEdit = new QLineEdit(central);
    lotEdit->setObjectName(QStringLiteral("lotEdit"));
    lotLabel->setBuddy(lotEdit);
    checkOnlyBox = new QCheckBox(central);
    checkOnlyBox->setObjectName(QStringLiteral("checkOnlyBox"));
    contextRow->addWidget(operatorLabel);
    contextRow->addWidget(operatorEdit);
    contextRow->addSpacing(12);
    contextRow->addWidget(lotLabel);
    contextRow->addWidget(lotEdit);
    contextRow->addSpacing(12);
    contextRow->addWidget(checkOnlyBox);
    contextRow->addStretch(1);
    layout->addLayout(contextRow);

    // The last reader, large enough to be read across the room.
    resultPanel = new QFrame(central);
    resultPanel->setObjectName(QStringLiteral("resultPanel"));
    resultPanel->setFrameShape(QFrame::StyledPanel);
    resultPanel->setAutoFillBackground(true);
    auto *panelRow = new QHBoxLayout(resultPanel);
    panelResultLabel = new QLabel(resultPanel);
    panelResultLabel->setObjectName(QStringLiteral("panelResultLabel"));
    panelSerialLabel = new QLabel(resultPanel);
    panelSerialLabel->setObjectName(QStringLiteral("panelSerialLabel"));
    panelReasonLabel = new QLabel(resultPanel);
    panelReasonLabel->setObjectName(QStringLiteral("panelReasonLabel"));
    panelReasonLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width of the text is ignored, so a long reason does not widen the window. The height is
    // fixed by scalePanel() to two lines.
    panelReasonLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The wrapping depends on the label's width, so eventFilter() has to hear of each resize of
    // it.
    panelReasonLabel->installEventFilter(this);
    boxCountLabel = new QLabel(resultPanel);
    boxCountLabel->setObjectName(QStringLiteral("boxCountLabel"));
    boxCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *panelText = new QVBoxLayout;
    panelText->setSpacing(0);
    panelText->addWidget(panelSerialLabel);
    panelText->addWidget(panelReasonLabel);
    panelRow->addWidget(panelResultLabel);
    panelRow->addSpacing(16);
    panelRow->addLayout(panelText, 1);
    panelRow->addWidget(boxCountLabel);
    layout->addWidget(resultPanel);

    auto *tableRow = new QHBoxLayout;
    failedOnlyBox = new QCheckBox(central);
    failedOnlyBox->setObjectName(QStringLiteral("failedOnlyBox"));
    retryAllButton = new QPushButton(central);
    retryAllButton->setObjectName(QStringLiteral("retryAllFailedButton"));
    QMaterialIcon::setIcon(QStringLiteral("replay"), retryAllButton);
    tableRow->addWidget(failedOnlyBox);
    tableRow->addStretch(1);
    tableRow->addWidget(retryAllButton);
    layout->addLayout(tableRow);

    rows = new StationTable(0, ColumnCount, central);
    rows->setObjectName(QStringLiteral("readerTable"));
    // The table takes ownership of the prototype and clones it for cells it creates itself, so
    // those sort by SortRole as well.
    rows->setItemPrototype(new StationItem);
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rows->verticalHeader()->setVisible(false);
    // Every row is as tall as a reason of rowLines lines, from the start.
    rows->setWordWrap(true);
    rows->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A view does not own the delegates set for its columns; the table as parent is what deletes
    // this one, which three columns share.
    auto *wrapped = new WrappedTextDelegate(rows);
    for (const int column : {ChangedColumn, ReasonColumn, ScansColumn})
        rows->setItemDelegateForColumn(column, wrapped);
    QHeaderView *header = rows->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    // The call without a column sets every section, so it has to come before the exceptions below
    // or it would undo them.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ChangedColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(ReasonColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ScansColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(RetryColumn, QHeaderView::Fixed);
    // Scans come from CDC-AT readers shown a card: the column leaves its
    // room to the reasons until the first one.
    rows->setColumnHidden(ScansColumn, true);
    rows->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(rows, 1);

    reportLabel = new QLabel(central);
    reportLabel->setObjectName(QStringLiteral("reportLabel"));
    reportLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path is shortened in its middle rather than widen the window.
    reportLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reportLabel->installEventFilter(this);
    layout->addWidget(reportLabel);
    setCentralWidget(central);

    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    statusBar()->addPermanentWidget(countLabel);

    fileMenu = menuBar()->addMenu(QString());
    chooseAction = fileMenu->addAction(QString());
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
    // Qt has no standard Quit key on some platforms, Windows among them; Ctrl+Q stands in there so
    // that Exit has a shortcut everywhere.
    if (quit.isEmpty())
        quit << QKeySequence(Qt::CTRL | Qt::Key_Q);
    exitAction->setShortcuts(quit);
    QMaterialIcon::setIcon(QStringLiteral("logout"), exitAction);

    readersMenu = menuBar()->addMenu(QString());
    startAction = readersMenu->addAction(QString());
    startAction->setObjectName(QStringLiteral("startAction"));
    startAction->setShortcut(QKeySequence(Qt::Key_F9));
    startAction->setEnabled(false);
    retryAllFailedAction = readersMenu->addAction(QString());
    retryAllFailedAction->setObjectName(QStringLiteral("retryAllFailedAction"));
    retryAllFailedAction->setEnabled(false);
    QMaterialIcon::setIcon(QStringLiteral("replay"), retryAllFailedAction);
    // Retry the reader of the row: Enter on it, or its context menu.
    retryAction = new QAction(this);
    retryAction->setObjectName(QStringLiteral("retryAction"));
    retryAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // Return, and Enter on the keypad, retry only while the table itself has the focus. With a
    // window-wide shortcut, pressing Enter in the operator or lot field would retry a reader.
    retryAction->setShortcutContext(Qt::WidgetShortcut);
    QMaterialIcon::setIcon(QStringLiteral("replay"), retryAction);
    rows->addAction(retryAction);
    rowMenu = new QMenu(this);
    rowMenu->setObjectName(QStringLiteral("readerMenu"));
    rowMenu->addAction(retryAction);
    rowMenu->addAction(retryAllFailedAction);

    helpMenu = menuBar()->addMenu(QString());
    openReportsAction = helpMenu->addAction(QString());
    openReportsAction->setObjectName(QStringLiteral("actionOpenReportsFolder"));
    QMaterialIcon::setIcon(QStringLiteral("folder_open"), openReportsAction);
    openBackupsAction = helpMenu->addAction(QString());
    openBackupsAction->setObjectName(QStringLiteral("actionOpenBackupsFolder"));
    QMaterialIcon::setIcon(QStringLiteral("folder_open"), openBackupsAction);

    // Each call places the second widget right after the first, so the calls form a chain: every
    // pair begins with the widget the previous one ended with. A new control has to be linked in
    // at both ends.
    setTabOrder(fileEdit, chooseButton);
    setTabOrder(chooseButton, startPause);
    setTabOrder(startPause, skipBox);
    setTabOrder(skipBox, boxSizeSpin);
    setTabOrder(boxSizeSpin, soundBox);
    setTabOrder(soundBox, operatorEdit);
    setTabOrder(operatorEdit, lotEdit);
    setTabOrder(lotEdit, checkOnlyBox);
    setTabOrder(checkOnlyBox, failedOnlyBox);
    setTabOrder(failedOnlyBox, retryAllButton);
    setTabOrder(retryAllButton, rows);

    resultSound = new ResultSound(this);
    const QSettings settings;
    // The stored choices are put into the widgets before the connections below are made, so
    // setting them does not set off this window's slots.
    box = settings.value(boxSizeKey, 0).toInt();
    boxSizeSpin->setValue(box);
    soundBox->setChecked(settings.value(soundKey, false).toBool());
    resultSound->setEnabled(soundBox->isChecked());
    skipBox->setChecked(settings.value(skipUnsupportedKey, false).toBool());
    // The pattern for each change of the station's orders: take a copy, change one field, set it
    // back. A request built from scratch would lose what the other controls have set.
    JobRequest request = station.request();
    request.skipUnsupported = skipBox->isChecked();
    // As many backups of each reader as the main window keeps.
    request.keepBackups = keptBackups();
    station.setRequest(request);
    setOperatorName(settings.value(operatorKey).toString());
    setLot(settings.value(lotKey).toString());
    // Ends in retranslate(), which touches all the labels, actions and menus made above, so it
    // cannot move up among the widgets.
    setCheckOnly(settings.value(checkOnlyKey, false).toBool());

    connect(chooseButton, &QPushButton::clicked, this, &StationWindow::chooseSettingsFile);
    connect(chooseAction, &QAction::triggered, this, &StationWindow::chooseSettingsFile);
    connect(skipBox, &QCheckBox::toggled, this, &StationWindow::setSkipUnsupported);
    connect(boxSizeSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &StationWindow::setBoxSize);
    connect(soundBox, &QCheckBox::toggled, this, &StationWindow::setSoundEnabled);
    // textEdited is sent for typing only and not for setText(), so setOperatorName() and setLot()
    // can fill their fields without being called again.
    connect(operatorEdit, &QLineEdit::textEdited, this, &StationWindow::setOperatorName);
    connect(lotEdit, &QLineEdit::textEdited, this, &StationWindow::setLot);
    connect(checkOnlyBox, &QCheckBox::toggled, this, &StationWindow::setCheckOnly);
    connect(openReportsAction, &QAction::triggered, this, &StationWindow::openReportsFolder);
    connect(openBackupsAction, &QAction::triggered, this, &StationWindow::openBackupsFolder);
    connect(failedOnlyBox, &QCheckBox::toggled, this, &StationWindow::setFailedOnly);
    const auto toggle = [this] { setRunning(!isRunning()); };
    connect(startPause, &QPushButton::clicked, this, toggle);
    connect(startAction, &QAction::triggered, this, toggle);
    connect(retryAllFailedAction, &QAction::triggered, this, &StationWindow::retryAllFailed);
    connect(retryAllButton, &QPushButton::clicked, retryAllFailedAction, &QAction::trigger);
    connect(retryAction, &QAction::triggered, this, [this] { retryRow(rows->currentRow()); });
    connect(rows, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Below the last row this is -1. The menu still opens there, with Retry disabled, because
        // Retry All Failed does not depend on a row.
        const int row = rows->rowAt(pos.y());
        if (row >= 0)
            rows->setCurrentCell(row, rows->columnAt(pos.x()));
        retryAction->setEnabled(row >= 0 && canRetry(readerAt(row)));
        rowMenu->popup(rows->viewport()->mapToGlobal(pos));
    });
    connect(rows, &QTableWidget::currentCellChanged, this,
            [this](int row) { retryAction->setEnabled(row >= 0 && canRetry(readerAt(row))); });
    // The table keeps the order the readers came in until a column's header
    // is clicked; from then on it sorts by that column.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int) {
        // Once sorting is on, the table handles header clicks itself, so only the first click has
        // work to do here. Enabling it sorts at once by the header's current sort column.
        if (rows->isSortingEnabled())
            return;
        header->setSortIndicatorShown(true);
        rows->setSortingEnabled(true);
    });
    // A sort moves readers to other rows. Which rows are hidden is worked out again for the new
    // order, and the newest reader is looked up at its new place.
    connect(rows->model(), &QAbstractItemModel::layoutChanged, this, [this] {
        applyFilter();
        keepNewestInView();
    });
    // Scrolled away from the newest row, the user keeps the rows they look at.
    connect(rows->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { followNewest = newestInView(); });
    connect(saveReportAction, &QAction::triggered, this, [this] {
        // A dialog object and not the static getSaveFileName(), which cannot be given a default
        // suffix: with it, a name typed as "monday" is saved as "monday.csv".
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
        // The old result is dropped before the row is drawn, so the row no longer shows the
        // earlier failure. readerStarted() then counts the reader into a box only if it had not
        // begun before.
        results[reader] = QJsonObject();
        reasons[reader] = JobReason();
        showResult(reader);
        readerStarted(reader);
    });
    connect(&station, &ProvisioningStation::finished, this, &StationWindow::readerFinished);
    connect(&station, &ProvisioningStation::idle, this, [this] {
        updateActions();
        // The second half of closeEvent(): a close put off because readers were still being
        // written is asked for again here, when none is left.
        if (closeWhenIdle)
            close();
    });
    connect(&station, &ProvisioningStation::detached, this, &StationWindow::showResult);
    connect(&station, &ProvisioningStation::scanned, this, [this](int reader, const QString &line) {
        // The first scan brings the column into view, and it stays from then on. A later scan of
        // the same reader replaces the text of its cell.
        rows->setColumnHidden(ScansColumn, false);
        setCell(reader, ScansColumn, line);
        if (const int row = rowOf(reader); row >= 0)
            rows->item(row, ScansColumn)->setToolTip(line);
    });
    if (discovery)
        connect(discovery, &ReaderDiscovery::readersChanged, &station,
                &ProvisioningStation::rescan);

    jsonReportPath = defaultReportPath();
    retranslate();
    // Paused, the readers attached are listed as waiting.
    station.setListWhilePaused(true);
    // Looks for readers at once instead of waiting for the first readersChanged. The station's
    // signals must be connected by now, since they are what adds the rows.
    station.rescan();
    if (QScreen *shown = screen())
        fitInto(shown->availableGeometry());
}

StationWindow::~StationWindow() = default;

// Makes the file the one readers get from now on, and returns whether it was taken. It refuses
// without a message while a reader is being written, and with a warning when the file cannot be
// loaded; in both cases the earlier file stays in force.
bool StationWindow::setSettingsFile(const QString &path)
{
    // The readers being written keep the settings they started with.
    if (station.runningCount() > 0)
        return false;
    SettingsDocument loaded;
    bool exposed = false;
    QString error;
    if (!loadSettingsFile(path, &loaded, &exposed, &error)) {
        QMessageBox::warning(this, tr("TAVRIX Config"), error);
        return false;
    }
    // From here on nothing can fail, so path, document, request and report context change together
    // and do not describe different files.
    settingsPath = QFileInfo(path).absoluteFilePath();
    document = loaded;
    QSettings settings;
    settings.setValue(stationFolderKey, QFileInfo(path).absolutePath());
    settings.setValue(settingsFileKey, settingsPath);
    JobRequest request = station.request();
    // The verb is set here as well as in setCheckOnly(), so it makes no difference whether the
    // file or the check box is chosen first.
    request.verb = isCheckOnly() ? JobVerb::Diff : JobVerb::Apply;
    request.document = document;
    station.setRequest(request);
    ReportContext context = station.context();
    context.settingsFile = settingsPath;
    // With the hash in the report context, a file edited later under the same name can be told
    // apart from the one used here.
    context.settingsSha256 = fileSha256(settingsPath);
    station.setReportContext(context);
    fileEdit->setText(QDir::toNativeSeparators(settingsPath));
    showSummary();
    updateActions();
    return true;
}

bool StationWindow::restoreSettingsFile()
{
    // With nothing remembered, or with the file gone, this returns false without a message. A file
    // that exists but does not load gives the warning of setSettingsFile().
    const QString path = QSettings().value(settingsFileKey).toString();
    return !path.isEmpty() && QFileInfo(path).isFile() && setSettingsFile(path);
}

void StationWindow::setSkipUnsupported(bool skip)
{
    // Called from code with a new value, this sends toggled and so runs the method once more
    // inside itself. The inner call finds the box already set, sends nothing and the nesting ends
    // there.
    skipBox->setChecked(skip);
    QSettings().setValue(skipUnsupportedKey, skip);
    JobRequest request = station.request();
    request.skipUnsupported = skip;
    station.setRequest(request);
}

bool StationWindow::chooseSettingsFile()
{
    if (station.runningCount() > 0)
        return false;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Settings for Every Reader"),
        settingsPath.isEmpty() ? stationFolder() : QFileInfo(settingsPath).absolutePath(),
        tr("TAVRIX settings (*.json)"), nullptr, stationDialogOptions());
    if (path.isEmpty())
        return false;
    const bool done = std::any_of(results.cbegin(), results.cend(),
                                  [](const QJsonObject &result) { return !result.isEmpty(); });
    // The question comes only if some reader has a result and another file was picked. Choosing
    // the same file again reloads it without asking, which is the way to take in an edited file.
    if (done && !settingsPath.isEmpty() && QFileInfo(path).absoluteFilePath() != settingsPath &&
        QMessageBox::question(
            this, tr("Other Settings"),
            tr("Readers were done with %1. Take %2 for the readers from now on? The readers done "
               "keep their rows and report lines.")
                .arg(QFileInfo(settingsPath).fileName(), QFileInfo(path).fileName()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes)
        return false;
    return setSettingsFile(path);
}

// The one way the window starts or pauses the station. A start is given up, with the window still
// paused, if no settings file is set or the report cannot be opened. Pausing has no such
// conditions. Both end in retranslate(), since Start, Pause and the panel's words change with it.
void StationWindow::setRunning(bool running)
{
    // Makes repeated calls harmless: readerStarted(), setBoxSize() and addToReport() may ask for a
    // pause that has already happened.
    if (running == isRunning())
        return;
    qCDebug(lcUi) << "station:" << (running ? "start" : "pause");
    if (running && settingsPath.isEmpty())
        return;
    // A report that cannot be written is told before any reader is touched.
    if (running && !openReport())
        return;
    if (running) {
        // A full box is done with: the next one begins.
        if (box > 0 && boxReaders.size() >= box)
            boxReaders.clear();
        // The full box was emptied before this call, as the readers started from here on are
        // counted into boxReaders.
        station.start();
    } else {
        station.pause();
    }
    retranslate();
}

void StationWindow::setBoxSize(int size)
{
    size = qMax(size, 0);
    box = size;
    if (boxSizeSpin->value() != size)
        boxSizeSpin->setValue(size);
    QSettings().setValue(boxSizeKey, size);
    // Lowering the size can fill the box at once: with 6 readers begun, going from 10 to 5 pauses
    // the station. Raising it from 10 to 20 after 10 readers lets the next Start go on with the
    // same box, because setRunning() clears only a full one.
    if (box > 0 && boxReaders.size() >= box)
        setRunning(false);
    showPanel();
}

// Counts readers with a result, not readers begun. With a box of 10, four begun and three of them
// finished, it reads "3 / 10". A reader being retried has no result for the time being and drops
// out of the count until it finishes. Without a box it is the number of all readers with a result.
QString StationWindow::boxText() const
{
    int finished = 0;
    if (box > 0) {
        for (const int reader : boxReaders)
            finished += results.at(reader).isEmpty() ? 0 : 1;
        return QStringLiteral("%1 / %2").arg(finished).arg(box);
    }
    for (const QJsonObject &result : results)
        finished += result.isEmpty() ? 0 : 1;
    return QString::number(finished);
}

void StationWindow::setOperatorName(const QString &name)
{
    // While the user types, the field already holds this text. Setting it again would move the
    // cursor to the end in the middle of a word.
    if (operatorEdit->text() != name)
        operatorEdit->setText(name);
    QSettings().setValue(operatorKey, name);
    ReportContext context = station.context();
    // The report gets the name without outer spaces, while the settings and the field keep it as
    // typed; trimming the field would swallow the space between two words as it is entered.
    context.operatorName = name.trimmed();
    station.setReportContext(context);
}

// Works as setOperatorName() does, for the lot: stored as typed, trimmed for the report.
void StationWindow::setLot(const QString &lot)
{
    if (lotEdit->text() != lot)
        lotEdit->setText(lot);
    QSettings().setValue(lotKey, lot);
    ReportContext context = station.context();
    context.lot = lot.trimmed();
    station.setReportContext(context);
}

void StationWindow::setCheckOnly(bool only)
{
    if (checkOnlyBox->isChecked() != only)
        checkOnlyBox->setChecked(only);
    QSettings().setValue(checkOnlyKey, only);
    JobRequest request = station.request();
    request.verb = only ? JobVerb::Diff : JobVerb::Apply;
    station.setRequest(request);
    // The summary, the counts and Start say what the station does now.
    retranslate();
}

bool StationWindow::isCheckOnly() const
{
    return checkOnlyBox->isChecked();
}

void StationWindow::setSoundEnabled(bool enabled)
{
    if (soundBox->isChecked() != enabled)
        soundBox->setChecked(enabled);
    QSettings().setValue(soundKey, enabled);
    resultSound->setEnabled(enabled);
}

void StationWindow::setFailedOnly(bool only)
{
    if (failedOnlyBox->isChecked() != only)
        failedOnlyBox->setChecked(only);
    // Filtering goes first, because keepNewestInView() leaves a hidden row alone and needs to know
    // whether the newest reader is still shown.
    applyFilter();
    keepNewestInView();
}

int StationWindow::retryAllFailed()
{
    int retried = 0;
    // Goes by index, which stays good even if a retry leads back into readerRestarted and changes
    // an entry of results. Returns how many retries the station accepted.
    for (int reader = 0; reader < results.size(); ++reader) {
        if (canRetry(reader) && station.retry(reader))
            ++retried;
    }
    return retried;
}

bool StationWindow::retryRow(int row)
{
    // The row is a place in the present order and not a reader's number; once the table is sorted
    // the two differ. With no row selected this gives -1, and nothing is retried.
    const int reader = readerAt(row);
    return reader >= 0 && canRetry(reader) && station.retry(reader);
}

// A retry needs three things: a failed result, the reader still plugged in, and the station
// finished with it. A reader that "differs" does not qualify, and any number out of range, -1
// included, gives false.
bool StationWindow::canRetry(int reader) const
{
    return reader >= 0 && reader < results.size() && isFailure(stateOf(results.at(reader))) &&
           station.isAttached(reader) &&
           station.state(reader) == ProvisioningStation::State::Finished;
}

// Sizes the window for the screen area and centres it there. Without a remembered size, an area of
// 1920 by 1040 gives 1440 by 780, while 1280 by 720 would give 960 by 540 and is raised to 1120 by
// 640. The result is then cut to the area less the frame.
void StationWindow::fitInto(const QRect &area)
{
    // Of a large screen it takes three quarters.
    QSize size = QSettings().value(windowSizeKey).toSize();
    if (!size.isValid())
        size = QSize(1120, 640).expandedTo(area.size() * 3 / 4);
    // Room for the frame the window manager adds: as it is once the window
    // has one, until then a title bar and thin borders.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    QSize frame(2 * border,
                style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + border);
    if (testAttribute(Qt::WA_WState_Created))
        frame = frame.expandedTo(frameGeometry().size() - geometry().size());
    // Applies to a remembered size too: one saved on a larger screen is cut down so that the
    // window and its frame fit this one.
    size = size.boundedTo(area.size() - frame);
    resize(size);
    // move() places the corner of the frame, so the frame counts in the centring. With 1920
    // across, a frame of 8 and a window of 1440, the left edge is at 236.
    move(area.x() + (area.width() - frame.width() - size.width()) / 2,
         area.y() + (area.height() - frame.height() - size.height()) / 2);
}

bool StationWindow::saveReport(const QString &path)
{
    // Readers without a result are left out. The lines come in the order the readers were
    // numbered, whatever the table is sorted by, and Failed only does not narrow them.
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
    // Once the report is open its path stays, so that one run does not end up split over two
    // files.
    if (report.isOpen())
        return;
    jsonReportPath = path;
    retranslate();
}

QString StationWindow::csvReportPath() const
{
    const QFileInfo info(jsonReportPath);
    // No CSV goes beside a path that exists but is no ordinary file, such as a pipe or a device.
    // Callers take the empty string to mean that only the JSON Lines are written.
    if (jsonReportPath.isEmpty() || (info.exists() && !info.isFile()))
        return QString();
    return csvCompanionPath(jsonReportPath);
}

void StationWindow::openReportsFolder()
{
    if (jsonReportPath.isEmpty()) {
        statusBar()->showMessage(noStateDirectoryText());
        return;
    }
    const QString folder = QFileInfo(jsonReportPath).absolutePath();
    // The program's own folder of reports is made; one the user named must
    // exist.
    QString failed;
    QString reason;
    bool refused = false;
    if (folder == reportDirectory() && !makeOwnFolder(folder, &failed, &reason, &refused)) {
        statusBar()->showMessage(tr("The folder %1 cannot be made or used: %2.")
                                     .arg(QDir::toNativeSeparators(failed), reason));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        statusBar()->showMessage(
            tr("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    openFolder(folder);
}

void StationWindow::openBackupsFolder()
{
    QString error;
    if (!makeBackupDirectory(&error)) {
        statusBar()->showMessage(error);
        return;
    }
    openFolder(backupDirectory());
}

void StationWindow::openFolder(const QString &folder)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        statusBar()->showMessage(
            tr("No file manager could open %1").arg(QDir::toNativeSeparators(folder)));
}

// Turns a row of the present order into a reader's number, read from the row's first cell. Gives
// -1 for no row, which canRetry() and the other callers understand as no reader.
int StationWindow::readerAt(int row) const
{
    const QTableWidgetItem *item = row < 0 ? nullptr : rows->item(row, 0);
    return item ? item->data(ReaderRole).toInt() : -1;
}

// The reverse of readerAt(). The persistent indexes are kept up to date by the model, so after a
// sort reader 0 may well be found in row 7.
int StationWindow::rowOf(int reader) const
{
    return reader >= 0 && reader < readerRows.size() ? readerRows.at(reader).row() : -1;
}

QString StationWindow::countText() const
{
    int done = 0;
    int leftOut = 0;
    int failed = 0;
    int unchanged = 0;
    int differs = 0;
    for (const QJsonObject &result : results) {
        const QString state = stateOf(result);
        // Tested before the plain "ok", which would otherwise take these readers too. The last
        // branch counts each remaining result as failed, "interrupted" included, as isFailure()
        // does; readers without a result are not counted.
        if (state == QLatin1String("ok") && !leftOutFields(result).isEmpty())
            ++leftOut;
        else if (state == QLatin1String("ok"))
            ++done;
        else if (state == QLatin1String("unchanged"))
            ++unchanged;
        else if (state == QLatin1String("differs"))
            ++differs;
        else if (!state.isEmpty())
            ++failed;
    }
    // The readers written without settings they do not have are counted
    // apart from those that got the whole file.
    const QString leftOutText = tr("%1 left out").arg(leftOut);
    QStringList parts;
    // With five readers unchanged, two that differ and one failed, this reads "checked 7, nothing
    // written · unchanged 5 · differs 2 · failed 1".
    if (isCheckOnly()) {
        // Read and compared, nothing written; readers written before Check
        // only was ticked come last.
        parts << tr("checked %1, nothing written").arg(unchanged + differs)
              << tr("unchanged %1").arg(unchanged) << tr("differs %1").arg(differs)
              << tr("failed %1").arg(failed);
        if (done)
            parts << tr("done %1").arg(done);
        if (leftOut)
            parts << leftOutText;
        return parts.join(QStringLiteral(" · "));
    }
    parts << tr("done %1").arg(done);
    if (leftOut)
        parts << leftOutText;
    parts << tr("failed %1").arg(failed) << tr("unchanged %1").arg(unchanged);
    // Readers checked only before: the ones that differ.
    if (differs)
        parts << tr("differs %1").arg(differs);
    return parts.join(QStringLiteral(" · "));
}

void StationWindow::changeEvent(QEvent *event)
{
    // Qt sends this when a translator is installed or removed. The widgets were built without
    // words, so retranslate() is the one place that has to run.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

// Closes at once if no reader is being written. Otherwise the event is refused, the window stays
// with a message, and the station's idle signal calls close() again, which then gets through.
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
    // A maximized window stores the size it would return to, so the next start does not open a
    // normal window as large as the screen.
    QSettings().setValue(windowSizeKey, isMaximized() ? normalGeometry().size() : size());
    event->accept();
}

void StationWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    scalePanel();
}

void StationWindow::scalePanel()
{
    // The taller the window, the larger the panel's words: on a large screen
    // they are read from further away.
    const qreal scale = qBound(2.6, 2.6 * height() / 720.0, 4.5);
    // Skips the work for changes too small to see, about 14 pixels of height, so dragging the
    // window's edge does not set fonts at each step. The translated word serves as a mark of the
    // language: if it changed, the widths below must be measured again.
    if (qAbs(scale - panelScale) < 0.05 && panelWordsFor == tr("PASS"))
        return;
    panelScale = scale;
    panelWordsFor = tr("PASS");
    panelResultLabel->setFont(scaledFont(font(), scale, true));
    boxCountLabel->setFont(scaledFont(font(), scale, true));
    panelSerialLabel->setFont(scaledFont(font(), scale * 0.7, true));
    panelReasonLabel->setFont(scaledFont(font(), qMax(1.15, scale * 0.45), false));
    // Room for two lines even when there is no reason, so the panel does not change height from
    // one reader to the next. wrapPanelReason() cuts the text to the same two lines.
    panelReasonLabel->setFixedHeight(2 * panelReasonLabel->fontMetrics().lineSpacing());
    // The panel's word keeps its room whichever result it says.
    int widest = 0;
    // Measured in the label's new font, so setFont() must come first. The list has to hold every
    // word showPanel() can set; one missing here could make the panel shift when it appears.
    const QFontMetrics words(panelResultLabel->font());
    for (const QString &word : {tr("PASS"), tr("FAIL"), tr("UNCHANGED"), tr("DIFFERS"),
                                tr("INTERRUPTED"), tr("READY"), tr("PAUSED")})
        widest = qMax(widest, words.horizontalAdvance(word));
    panelResultLabel->setMinimumWidth(widest + 4);
    wrapPanelReason();
}

// Refits the two shortened texts to the new width of their labels. The event is passed on so the
// labels still handle it, and as their size policy ignores the text's width, the new text does not
// widen them in turn.
bool StationWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panelReasonLabel && event->type() == QEvent::Resize)
        wrapPanelReason();
    else if (watched == reportLabel && event->type() == QEvent::Resize)
        showReportPath();
    return QMainWindow::eventFilter(watched, event);
}

// Sets every text again and redraws what is derived from the results. It runs for a change of
// language, and also after Start, Pause and Check only, because labels, counts and panel word
// themselves by those.
void StationWindow::retranslate()
{
    setWindowTitle(tr("TAVRIX Config — Provisioning Station"));
    fileLabel->setText(tr("Settings f&ile:"));
    fileEdit->setAccessibleName(tr("Settings file"));
    chooseButton->setText(tr("&Choose…"));
    chooseButton->setAccessibleName(tr("Choose the settings file"));
    const bool running = isRunning();
    startPause->setText(running ? tr("&Pause") : tr("&Start"));
    startPause->setAccessibleName(
        running         ? tr("Pause: start no new reader")
        : isCheckOnly() ? tr("Start: compare every reader plugged in with the file, write nothing")
                        : tr("Start: configure every reader plugged in"));
    startPause->setToolTip(startPause->accessibleName() + QStringLiteral(" (F9)"));
    QMaterialIcon::setIcon(running ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                           startPause);
    startAction->setText(running ? tr("&Pause") : tr("&Start"));
    QMaterialIcon::setIcon(running ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                           startAction);
    // The labels go by the columns' numbers; the last one, for the Retry buttons, stays empty.
    // They come before sizeColumns(), which measures the header's words.
    rows->setHorizontalHeaderLabels({tr("Time"), tr("Serial"), tr("Transport"), tr("Firmware"),
                                     tr("Result"), tr("Settings Changed"), tr("Reason"),
                                     tr("Scans"), QString()});
    rows->setAccessibleName(tr("Readers handled"));
    skipBox->setText(tr("&Leave out settings a reader does not have"));
    skipBox->setAccessibleName(
        tr("Leave out settings a reader does not have, instead of failing the reader"));
    boxLabel->setText(tr("Readers per &box:"));
    boxSizeSpin->setSpecialValueText(tr("no box"));
    boxSizeSpin->setAccessibleName(tr("Readers per box: the station pauses after that many"));
    boxSizeSpin->setToolTip(boxSizeSpin->accessibleName());
    soundBox->setText(tr("So&und"));
    soundBox->setAccessibleName(tr("A sound for each reader's result"));
    soundBox->setToolTip(soundBox->accessibleName());
    operatorLabel->setText(tr("&Operator:"));
    operatorEdit->setAccessibleName(tr("Operator, named in every report line"));
    operatorEdit->setToolTip(operatorEdit->accessibleName());
    lotLabel->setText(tr("Lo&t:"));
    lotEdit->setAccessibleName(tr("Lot, named in every report line"));
    lotEdit->setToolTip(lotEdit->accessibleName());
    checkOnlyBox->setText(tr("Chec&k only"));
    checkOnlyBox->setAccessibleName(
        tr("Check only: compare each reader with the file, write nothing"));
    checkOnlyBox->setToolTip(checkOnlyBox->accessibleName());
    failedOnlyBox->setText(tr("Failed o&nly"));
    failedOnlyBox->setAccessibleName(
        tr("Show only the readers that failed, and those that differ from the file when checked "
           "only"));
    failedOnlyBox->setToolTip(failedOnlyBox->accessibleName());
    retryAllFailedAction->setText(tr("Retry &All Failed"));
    retryAllFailedAction->setStatusTip(tr("Handle every failed reader still attached again"));
    retryAllButton->setText(retryAllFailedAction->text());
    retryAllButton->setAccessibleName(retryAllFailedAction->statusTip());
    retryAction->setText(tr("&Retry"));
    resultPanel->setAccessibleName(tr("Last reader"));
    summaryLabel->setAccessibleName(tr("Settings file summary"));
    // The tool tip holds the full text and showReportPath() shortens what it finds there, so it
    // must be set first.
    reportLabel->setToolTip(tr("Report: %1").arg(QDir::toNativeSeparators(jsonReportPath)));
    showReportPath();
    reportLabel->setAccessibleName(tr("Report file"));
    countLabel->setAccessibleName(tr("Readers counted"));
    fileMenu->setTitle(tr("&File"));
    chooseAction->setText(tr("&Open Settings File…"));
    saveReportAction->setText(tr("Save Report &As…"));
    saveReportAction->setStatusTip(tr("Save the table of readers as CSV"));
    exitAction->setText(tr("E&xit"));
    readersMenu->setTitle(tr("&Readers"));
    helpMenu->setTitle(tr("&Help"));
    openReportsAction->setText(tr("Open &Reports Folder"));
    openReportsAction->setStatusTip(tr("Show the folder of the station's reports"));
    openBackupsAction->setText(tr("Open &Backups Folder"));
    openBackupsAction->setStatusTip(tr("Show the folder of the readers' backups"));
    scalePanel();
    sizeColumns();
    showSummary();
    showCounts();
    for (int reader = 0; reader < results.size(); ++reader)
        showResult(reader);
    showPanel();
    updateActions();
}

void StationWindow::sizeColumns()
{
    QHeaderView *header = rows->horizontalHeader();
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, rows) + 1);
    // The Retry button whole, in this language.
    QPushButton probe;
    // The button is not shown; it only tells how much room the translated word and its icon take
    // in the present style.
    probe.setText(tr("Retry"));
    QMaterialIcon::setIcon(QStringLiteral("replay"), &probe);
    header->resizeSection(RetryColumn, probe.sizeHint().width() + margin);
    // The settings changed wrap; the longest field name fits a line.
    const QFontMetrics metrics(rows->font());
    header->resizeSection(
        ChangedColumn,
        qMax(header->sectionSizeHint(ChangedColumn),
             metrics.horizontalAdvance(QStringLiteral("scanIntervalMs,")) + margin + 2));
    header->resizeSection(ScansColumn,
                          qMax(header->sectionSizeHint(ScansColumn),
                               metrics.horizontalAdvance(QStringLiteral("01234567")) + margin));
    // The taller of three lines of text and the Retry button. With a line spacing of 17 the text
    // needs 57 pixels, and a button of 26 needs 30, so rows are 57 high. As this does not depend
    // on the contents, a result does not move the rows below it.
    rows->verticalHeader()->setDefaultSectionSize(
        qMax(rowLines * metrics.lineSpacing() + 6, probe.sizeHint().height() + 4));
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
        // Only fields present in the file are named, in the order of fileFieldRows. Card keys go
        // into a list of their own, and of both kinds just the name is used, so no key value
        // reaches the window.
        if (!document.has(row.field))
            continue;
        (isKeyField(row.field) ? keys : fields) << fileFieldName(row.field);
    }
    const QString held = fields.isEmpty() ? tr("no setting") : fields.join(QStringLiteral(", "));
    // Checked only, the file is what each reader is compared with.
    QString text =
        isCheckOnly()
            ? tr("Every reader is read and compared with: %1; nothing is written.").arg(held)
            : tr("Every reader gets: %1.").arg(held);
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

void StationWindow::showPanel()
{
    // lastFinished is negative until the first reader finishes, and the state is then empty. After
    // that the last result stays on the panel, also while paused, until another reader finishes.
    const QString state = lastFinished >= 0 ? stateOf(results.at(lastFinished)) : QString();
    QString word = isRunning() ? tr("READY") : tr("PAUSED");
    if (state == QLatin1String("ok"))
        word = tr("PASS");
    else if (state == QLatin1String("unchanged"))
        word = tr("UNCHANGED");
    else if (state == QLatin1String("differs"))
        word = tr("DIFFERS");
    else if (state == QLatin1String("interrupted"))
        word = tr("INTERRUPTED");
    else if (!state.isEmpty())
        word = tr("FAIL");
    QString serial;
    QString reason;
    if (lastFinished >= 0) {
        // The serial with how the reader was reached, and under it why it
        // failed or what it got.
        const QJsonObject &result = results.at(lastFinished);
        QStringList said{station.label(lastFinished)};
        for (const char *key : {"transport", "firmware"}) {
            const QString value = result.value(QLatin1String(key)).toString();
            if (!value.isEmpty())
                said << value;
        }
        serial = said.join(QStringLiteral(" · "));
        const QStringList changed = stringList(result.value(QLatin1String("changed")));
        // A failure shows its reason alone. Other results say what changed or differs, and what
        // was left out is added behind it, as in "Changed: a · Left out: b".
        if (isFailure(state))
            reason = stationReasonText(reasons.at(lastFinished));
        else if (state == QLatin1String("unchanged"))
            reason = tr("It already had these settings.");
        else if (state == QLatin1String("differs"))
            reason = tr("Differs in: %1").arg(changed.join(QStringLiteral(", ")));
        else if (!changed.isEmpty())
            reason = tr("Changed: %1").arg(changed.join(QStringLiteral(", ")));
        const QStringList leftOut = leftOutFields(result);
        if (!isFailure(state) && !leftOut.isEmpty())
            reason += (reason.isEmpty() ? QString() : QStringLiteral(" · ")) +
                      tr("Left out: %1").arg(leftOut.join(QStringLiteral(", ")));
    } else {
        serial = isRunning() ? tr("Waiting for readers") : tr("Press Start (F9)");
    }
    // The station pauses when the last reader of a box begins, not when it ends. With a box of
    // three, the message therefore waits until all three have a result, and takes the place of the
    // last reader's reason.
    const bool boxDone = box > 0 && boxReaders.size() >= box &&
                         std::all_of(boxReaders.cbegin(), boxReaders.cend(),
                                     [this](int reader) { return !results.at(reader).isEmpty(); });
    if (boxDone && !isRunning())
        reason = tr("The box is done: Start (F9) begins the next one.");
    const QPair<QColor, QColor> colors = panelColors(state, palette());
    // The labels inside the panel inherit its palette, so setting the two colours on the frame
    // recolours background and words together.
    QPalette shades = resultPanel->palette();
    shades.setColor(QPalette::Window, colors.first);
    shades.setColor(QPalette::WindowText, colors.second);
    resultPanel->setPalette(shades);
    panelResultLabel->setText(word);
    panelSerialLabel->setText(serial);
    // Keeps the whole reason: wrapPanelReason() reads its text from the tool tip, here and again
    // at each resize, so this line has to come before the call.
    panelReasonLabel->setToolTip(reason);
    wrapPanelReason();
    boxCountLabel->setText(boxText());
    resultPanel->setAccessibleDescription(
        QStringList{word, serial, reason, boxText()}.join(QStringLiteral(" · ")));
}

void StationWindow::wrapPanelReason()
{
    panelReasonLabel->setText(wrappedLines(panelReasonLabel->toolTip(), panelReasonLabel->font(),
                                           panelReasonLabel->width(), 2));
}

void StationWindow::showReportPath()
{
    reportLabel->setText(reportLabel->fontMetrics().elidedText(
        reportLabel->toolTip(), Qt::ElideMiddle, reportLabel->width()));
}

// Brings buttons and actions in line with the state: Start needs a file, choosing a file needs no
// reader in work, and the retries need a reader that canRetry() accepts. Must run after each
// change to results, to the readers attached or to the running jobs.
void StationWindow::updateActions()
{
    const bool hasFile = !settingsPath.isEmpty();
    startPause->setEnabled(hasFile);
    startAction->setEnabled(hasFile);
    // The file stays while a reader is being written with it.
    const bool writing = station.runningCount() > 0;
    chooseButton->setEnabled(!writing);
    chooseAction->setEnabled(!writing);
    bool anyFailed = false;
    for (int reader = 0; reader < results.size() && !anyFailed; ++reader)
        anyFailed = canRetry(reader);
    retryAllFailedAction->setEnabled(anyFailed);
    retryAllButton->setEnabled(anyFailed);
    // Without a current row the chain gives -1 and then false, so Retry is disabled on an empty
    // table.
    retryAction->setEnabled(canRetry(readerAt(rows->currentRow())));
}

void StationWindow::applyFilter()
{
    const bool failedOnly = failedOnlyBox->isChecked();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const int reader = readerAt(row);
        // Under Failed only, a reader without a result is hidden as well, since an empty state
        // needs no attention. It appears once it fails or differs.
        const bool shown =
            !failedOnly || (reader >= 0 && needsAttention(stateOf(results.value(reader))));
        // True when the row's present state is the opposite of the wanted one: hidden but to be
        // shown, or the reverse. Rows already right are left alone, which saves the view needless
        // layouts.
        if (rows->isRowHidden(row) == shown)
            rows->setRowHidden(row, !shown);
    }
}

bool StationWindow::newestInView() const
{
    const int row = rowOf(newest);
    // With no reader yet, or the newest one filtered out, there is nothing to scroll away from.
    // Answering true keeps following switched on for the next reader.
    if (row < 0 || rows->isRowHidden(row))
        return true;
    const int top = rows->rowViewportPosition(row);
    // The whole row must be visible. In a viewport 300 pixels high, a row of 57 counts as in view
    // with its top at 243, but not at 244.
    return top >= 0 && top + rows->rowHeight(row) <= rows->viewport()->height();
}

void StationWindow::keepNewestInView()
{
    const int row = rowOf(newest);
    if (!followNewest || row < 0 || rows->isRowHidden(row))
        return;
    // The scroll range takes the rows just added now, not at the next turn.
    rows->doItemsLayout();
    rows->scrollTo(rows->model()->index(row, 0));
}

// Makes the row and the list entries for a reader, fills what is known before a result, and counts
// the reader into its box if it has already started. Also safe for a reader that has its row: the
// loop then adds nothing.
void StationWindow::readerAdded(int reader)
{
    const bool sorting = rows->isSortingEnabled();
    // With sorting on, each cell filled in could move the row while it is being built. It is
    // switched back on once the row is complete, and sorts then.
    rows->setSortingEnabled(false);
    const int firstNew = rows->rowCount();
    // The reader's number must be its index in each list, so gaps are filled: with three entries
    // and reader 4 added, rows for 3 and 4 are made.
    while (results.size() <= reader) {
        const int row = rows->rowCount();
        // Done before the model's signals are blocked: the view has to hear of the new row itself,
        // only the changes to its cells are held back.
        rows->insertRow(row);
        // The view hears of the new row's cells all at once, below: told
        // cell by cell, it would measure every row for each of them (the
        // columns fit their contents).
        const QSignalBlocker quiet(rows->model());
        // Every cell has an item, so that the row's tint covers it.
        for (int column = 0; column < ColumnCount; ++column)
            rows->setItem(row, column, new StationItem);
        // results has not grown yet, so its size is the number of the reader this row is for; the
        // line must stay ahead of the append below.
        rows->item(row, 0)->setData(ReaderRole, results.size());
        readerRows << QPersistentModelIndex(rows->model()->index(row, 0));
        results << QJsonObject();
        reasons << JobReason();
        begun << false;
    }
    const ListedReader listed = station.reader(reader);
    const QDateTime now = QDateTime::currentDateTime();
    {
        const QSignalBlocker quiet(rows->model());
        setCell(reader, TimeColumn, now.toString(QStringLiteral("HH:mm:ss")));
        rows->item(rowOf(reader), TimeColumn)->setData(SortRole, resultTime(now));
        setCell(reader, TransportColumn, readerTransportName(listed.id.transport));
    }
    // Sorting is off: the rows are where they were put.
    const int first = qMin(firstNew, rowOf(reader));
    const int last = qMax(rows->rowCount() - 1, rowOf(reader));
    QAbstractItemModel *model = rows->model();
    // Makes up for the signals blocked above, in one go for all the rows touched. The blockers
    // have gone out of scope by now; inside one, the view would not hear this either.
    emit model->dataChanged(model->index(first, 0), model->index(last, ColumnCount - 1));
    showResult(reader);
    rows->setSortingEnabled(sorting);
    newest = reader;
    // A reader listed as waiting does not count into the box yet; that happens when it starts.
    if (station.state(reader) != ProvisioningStation::State::Waiting)
        readerStarted(reader);
    applyFilter();
    keepNewestInView();
}

void StationWindow::readerStarted(int reader)
{
    // A retry is the same reader, of the box it began in.
    if (begun.at(reader))
        return;
    // Marked even without a box. If a box size is set later, a retry of this reader is then not
    // taken for a new one.
    begun[reader] = true;
    if (box <= 0)
        return;
    boxReaders << reader;
    // The box is full: no more readers are started, as tavrixctl watch
    // --count starts no more.
    if (boxReaders.size() >= box)
        setRunning(false);
    showPanel();
}

// Stores the result and its reason first, as the report, the row, the counts and the panel are all
// made from them, and then passes them on in that order. The report comes before the display
// because a write that fails pauses the station, which the panel should already show.
void StationWindow::readerFinished(int reader, const QJsonObject &result)
{
    holdTableLayout();
    // A result can name a reader that has no row yet; its row and entries are made first, or the
    // indexes below would run past the lists.
    if (reader >= results.size())
        readerAdded(reader);
    results[reader] = result;
    const ReaderJob *job = station.job(reader);
    // Without a job there is no reason to show, and an empty one replaces what an earlier attempt
    // may have left.
    reasons[reader] = job ? job->result().reason : JobReason();
    addToReport(result);
    const QString time = result.value(QLatin1String("time")).toString();
    setCell(reader, TimeColumn,
            QDateTime::fromString(time, Qt::ISODateWithMs)
                .toLocalTime()
                .toString(QStringLiteral("HH:mm:ss")));
    // The cell shows just the time of day, while the key is the full ISO text with its date, so a
    // reader done at 00:05 sorts after one done at 23:55 the evening before.
    rows->item(rowOf(reader), TimeColumn)->setData(SortRole, time);
    lastFinished = reader;
    showResult(reader);
    showCounts();
    showPanel();
    const QString state = stateOf(result);
    // A reader that differs (checked only) is to be looked at, as a failure.
    resultSound->play(state == QLatin1String("ok")          ? QStringLiteral("pass")
                      : state == QLatin1String("unchanged") ? QStringLiteral("unchanged")
                                                            : QStringLiteral("fail"));
    keepNewestInView();
}

// Redraws a reader's whole row from results, reasons and the station's state, keeping nothing of
// its own between calls. So it serves a new reader, a result, an unplugged reader and a change of
// language alike. An unknown reader is ignored.
void StationWindow::showResult(int reader)
{
    holdTableLayout();
    const int row = rowOf(reader);
    if (row < 0)
        return;
    const QJsonObject &result = results.at(reader);
    const QString state = stateOf(result);
    setCell(reader, SerialColumn, station.label(reader));
    // Without a result, transport and firmware keep what they show, so a reader being retried does
    // not lose them.
    if (!result.isEmpty()) {
        setCell(reader, TransportColumn, result.value(QLatin1String("transport")).toString());
        setCell(reader, FirmwareColumn, result.value(QLatin1String("firmware")).toString());
    }
    const QString changed =
        stringList(result.value(QLatin1String("changed"))).join(QStringLiteral(", "));
    setCell(reader, ChangedColumn, changed);
    // The row is looked up again after each change: with sorting on, setting a cell in the sorted
    // column can move the row at once, and a remembered number would then point at another reader.
    rows->item(rowOf(reader), ChangedColumn)->setToolTip(changed);
    QString reason = stationReasonText(reasons.at(reader));
    // A reader written without some fields of the file names them.
    const QStringList leftOut = leftOutFields(result);
    if (reason.isEmpty() && !leftOut.isEmpty())
        reason = tr("Left out: %1").arg(leftOut.join(QStringLiteral(", ")));
    setCell(reader, ReasonColumn, reason);
    rows->item(rowOf(reader), ReasonColumn)->setToolTip(reason);

    // What a row says, and the order it sorts in: failures first.
    QString text = tr("running");
    QString icon = QStringLiteral("pending");
    QMaterialIcon::Color role = QMaterialIcon::Base;
    // The values up to here describe a reader in work: no result, and not waiting. It sorts behind
    // the failures and findings and ahead of readers that wait or are done.
    int rank = 2;
    // Has to come before the plain "ok", which would match the same state and hide that fields
    // were left out.
    if (state == QLatin1String("ok") && !leftOut.isEmpty()) {
        // Written, but not all of the file: a result of its own.
        text = tr("ok, %1 left out").arg(leftOut.size());
        icon = QStringLiteral("rule");
        role = QMaterialIcon::Warning;
        rank = 5;
    } else if (state == QLatin1String("ok")) {
        text = tr("ok");
        icon = QStringLiteral("check_circle");
        role = QMaterialIcon::Success;
        rank = 5;
    } else if (state == QLatin1String("unchanged")) {
        text = tr("unchanged");
        icon = QStringLiteral("task_alt");
        role = QMaterialIcon::Checked;
        rank = 4;
    } else if (state == QLatin1String("differs")) {
        // Checked only: the reader's settings are not the file's.
        text = tr("differs");
        icon = QStringLiteral("difference");
        role = QMaterialIcon::Warning;
        rank = 1;
    } else if (state == QLatin1String("interrupted")) {
        text = tr("interrupted");
        icon = QStringLiteral("do_not_disturb_on");
        role = QMaterialIcon::Warning;
        rank = 1;
    } else if (!state.isEmpty()) {
        text = tr("failed");
        icon = QStringLiteral("error");
        role = QMaterialIcon::Error;
        rank = 0;
    } else if (station.state(reader) == ProvisioningStation::State::Waiting) {
        text = station.isAttached(reader) ? tr("waiting") : tr("unplugged");
        icon = station.isAttached(reader) ? QStringLiteral("schedule") : QStringLiteral("usb_off");
        rank = 3;
    }
    QTableWidgetItem *item = rows->item(rowOf(reader), ResultColumn);
    item->setData(SortRole, QString::number(rank));
    item->setData(Qt::UserRole, state);
    setCell(reader, ResultColumn, text);
    item = rows->item(rowOf(reader), ResultColumn);
    const QColor color = QMaterialIcon::instance()->color(role);
    // One icon per result for every row, standing out from the table as a
    // graphic should (3:1): the theme's pale amber and red are deepened on
    // a light one.
    QIcon &shared = resultIcons[icon];
    if (shared.isNull())
        shared = QMaterialIcon::icon(
            icon, role == QMaterialIcon::Base
                      ? color
                      : readableOn(color, rows->palette().color(QPalette::Base), 3.0));
    item->setIcon(shared);
    // The row's tint says the result at a glance; one brush per result for
    // every cell of every row.
    QBrush &tint = resultTints[icon];
    // A reader without a result has the Base role and keeps an empty brush. Setting that on the
    // cells below also clears the tint of an earlier failure when a retry begins.
    if (role != QMaterialIcon::Base && tint.style() == Qt::NoBrush) {
        QColor tinted = color;
        // 48 of 255 is about a fifth, so the table's own background and text stay readable through
        // the tint.
        tinted.setAlpha(48);
        tint = QBrush(tinted);
    }
    // Looked up once more, as the sort key and text set above may have moved the row. The
    // background and button that follow do not affect the order.
    const int shownRow = rowOf(reader);
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem *cell = rows->item(shownRow, column))
            cell->setBackground(tint);
    }

    const bool retryable = isFailure(state);
    auto *retry = qobject_cast<QPushButton *>(rows->cellWidget(shownRow, RetryColumn));
    // The button exists only while the row shows a failure, and is reused when the row is redrawn.
    // If the reader is unplugged it stays, but disabled.
    if (retryable && !retry) {
        retry = new QPushButton(rows);
        retry->setObjectName(QStringLiteral("retryButton"));
        QMaterialIcon::setIcon(QStringLiteral("replay"), retry);
        // Not in the tab chain: Enter on the row retries it.
        retry->setFocusPolicy(Qt::NoFocus);
        // Holds on to the reader's number and not to its row, which may be another one by the time
        // the button is clicked.
        connect(retry, &QPushButton::clicked, this, [this, reader] { station.retry(reader); });
        rows->setCellWidget(shownRow, RetryColumn, retry);
    } else if (!retryable && retry) {
        rows->removeCellWidget(shownRow, RetryColumn);
        // The table has given up the button and deletes it, so the pointer must not be used for
        // the texts below.
        retry = nullptr;
    }
    if (retry) {
        retry->setText(tr("Retry"));
        retry->setAccessibleName(tr("Retry reader %1").arg(station.label(reader)));
        retry->setEnabled(station.isAttached(reader));
    }
    // A new result can change whether the row passes Failed only and whether anything is left to
    // retry, so both are worked out again here.
    applyFilter();
    updateActions();
}

void StationWindow::holdTableLayout()
{
    // Valid because the constructor makes this table as a StationTable; a table of another type
    // there would break the cast without a compile error.
    static_cast<StationTable *>(rows)->holdLayout();
}

void StationWindow::setCell(int reader, int column, const QString &text)
{
    const int row = rowOf(reader);
    QTableWidgetItem *item = row < 0 ? nullptr : rows->item(row, column);
    // Setting the same text would still tell the view and could trigger a sort. retranslate()
    // passes through here for each row, mostly with texts that have not changed.
    if (item && item->text() != text)
        item->setText(text);
}

bool StationWindow::openReport()
{
    // One that failed is opened again: the disk may have room by now.
    const QString csvPath = csvReportPath();
    // Nothing to do if the JSON Lines are open, the CSV is open or not wanted, and the last write
    // worked. Otherwise both are opened, and a failure of either keeps setRunning() from starting
    // the station.
    if (report.isOpen() && (csvPath.isEmpty() || csvLines.isOpen()) && !reportBroken)
        return true;
    QString error;
    // The CSV beside the JSON Lines, row by row.
    if (report.open(jsonReportPath, &error) &&
        (csvPath.isEmpty() || csvLines.open(csvPath, &error))) {
        reportBroken = false;
        return true;
    }
    QMessageBox::warning(this, tr("TAVRIX Config"),
                         tr("The report cannot be written: %1").arg(error));
    return false;
}

void StationWindow::addToReport(const QJsonObject &result)
{
    // After a failed write nothing more is added until openReport() succeeds at the next Start.
    // Readers still in work finish meanwhile; their results stay in the table, from where
    // saveReport() can write them.
    if (reportBroken)
        return;
    QString error;
    const QString csvPath = csvReportPath();
    const bool csv = !csvPath.isEmpty();
    // Opens whichever file is not open yet, then adds the JSON line, then the CSV row. The chain
    // stops at the first step that fails, so error holds that step's message.
    if ((!report.isOpen() && !report.open(jsonReportPath, &error)) ||
        (csv && !csvLines.isOpen() && !csvLines.open(csvPath, &error)) ||
        !report.add(result, &error) || (csv && !csvLines.add(result, &error))) {
        // The run ends: no reader is started that the report would not hold.
        reportBroken = true;
        setRunning(false);
        statusBar()->showMessage(tr("The report cannot be written: %1").arg(error));
    }
}

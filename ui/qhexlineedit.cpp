#include "ui/qhexlineedit.h"

#include "compat/qtguicompat.h"
#include "icons/qmaterialicon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace
{
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Keys are written with blanks, colons or dashes between the bytes and often
// with a leading 0x; those are dropped. Anything else gives an empty string.
QString hexDigits(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        rest.remove(0, 2);
    QString digits;
    for (const QChar c : qAsConst(rest)) {
        if (c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char('-'))
            continue;
        const QChar upper = c.toUpper();
        if (!isHexDigit(upper))
            return QString();
        digits += upper;
    }
    return digits;
}

// The digit a key types, or a null QChar. The text decides first; the key code
// covers layouts whose digit row needs Shift (AZERTY), and on a Russian layout
// the keys that carry A-F on a Latin one type A-F.
QChar keyDigit(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1) {
        const QChar upper = text.at(0).toUpper();
        if (isHexDigit(upper))
            return upper;
        static const QString russian = QStringLiteral("ФИСВУА");
        const int index = russian.indexOf(upper);
        if (index >= 0)
            return QChar(QLatin1Char('A').unicode() + index);
    }
    const int key = event->key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_F))
        return QChar(key);
    return QChar();
}

QString withShortcut(const QString &text, QKeySequence::StandardKey key)
{
    const QKeySequence shortcut(key);
    if (shortcut.isEmpty())
        return text;
    return text + QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
}
} // namespace

QHexLineEdit::QHexLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // A text set from outside starts a new history.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (editing)
            return;
        undoSteps.clear();
        redoSteps.clear();
    });
    reset();
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAlignment(Qt::AlignCenter);
}

QHexLineEdit::~QHexLineEdit() = default;

void QHexLineEdit::setByteCount(int count)
{
    byteCount = count;
    reset();
}

void QHexLineEdit::setFillByte(quint8 value)
{
    fillByte = value;
    reset();
}

void QHexLineEdit::addShowToggle()
{
    auto *toggle = new QAction(this);
    toggle->setObjectName(QStringLiteral("showKey"));
    toggle->setCheckable(true);
    addAction(toggle, TrailingPosition);
    const auto show = [this, toggle](bool shown) {
        setEchoMode(shown ? Normal : Password);
        // The eye while masked, the struck-out eye while shown (the field's
        // button paints an icon's Off state only).
        QMaterialIcon::setIcon(
            shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), toggle);
        const QString text = shown ? QCoreApplication::translate("TAVRIXConfig", "Hide the key")
                                   : QCoreApplication::translate("TAVRIXConfig", "Show the key");
        toggle->setText(text);
        toggle->setToolTip(text);
        // The field's button for it speaks its text to a screen reader.
        const auto buttons = findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
        for (QToolButton *button : buttons) {
            if (button->defaultAction() == toggle)
                button->setAccessibleName(text);
        }
    };
    connect(toggle, &QAction::toggled, this, show);
    show(false);
}

void QHexLineEdit::reset()
{
    QString digits;
    for (int i = 0; i < byteCount; ++i)
        digits += QStringLiteral("%1").arg(fillByte, 2, 16, QLatin1Char('0'));
    setText(digits.toUpper());
}

QChar QHexLineEdit::fillDigit() const
{
    return QString::number(fillByte & 0x0F, 16).toUpper().at(0);
}

void QHexLineEdit::overwrite(int pos, const QString &digits, int cursor)
{
    // QString::replace appends what runs past the end, which is how a text
    // cleared from outside fills up again from the left.
    QString edited = text();
    edited.replace(pos, digits.size(), digits);
    undoSteps.append({text(), cursorPosition()});
    redoSteps.clear();
    editing = true;
    setText(edited);
    editing = false;
    if (cursor >= 0)
        setCursorPosition(cursor);
}

bool QHexLineEdit::stepHistory(QVector<QPair<QString, int>> &from, QVector<QPair<QString, int>> &to)
{
    if (isReadOnly() || from.isEmpty())
        return false;
    const QPair<QString, int> step = from.takeLast();
    to.append({text(), cursorPosition()});
    editing = true;
    setText(step.first);
    editing = false;
    setCursorPosition(step.second);
    return true;
}

void QHexLineEdit::undo()
{
    if (stepHistory(undoSteps, redoSteps))
        emit textEdited(text());
}

void QHexLineEdit::redo()
{
    if (stepHistory(redoSteps, undoSteps))
        emit textEdited(text());
}

bool QHexLineEdit::pasteText(const QString &text)
{
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const int room = hasSelectedText() ? selectionLength() : 2 * byteCount - pos;
    return pasteText(text, pos, room);
}

bool QHexLineEdit::pasteText(const QString &text, int pos, int room)
{
    if (isReadOnly() || text.isEmpty() || room <= 0 || pos >= 2 * byteCount)
        return false;
    const QString digits = hexDigits(text);
    if (digits.isEmpty()) {
        refuse(QCoreApplication::translate("TAVRIXConfig", "Hexadecimal digits only: 0-9 and A-F"));
        return false;
    }
    // A whole key replaces the key wherever the cursor stands.
    if (digits.size() == 2 * byteCount) {
        overwrite(0, digits, digits.size());
        return true;
    }
    // Cut to the room, a longer key (a Plus key pasted into the Classic
    // field) would become another, wrong key.
    if (digits.size() > room) {
        refuse(QCoreApplication::translate("TAVRIXConfig",
                                           "Too many digits: this key has %1 hexadecimal digits, "
                                           "the text pasted has %2")
                   .arg(2 * byteCount)
                   .arg(digits.size()));
        return false;
    }
    overwrite(pos, digits, pos + digits.size());
    return true;
}

bool QHexLineEdit::cutSelection()
{
    if (isReadOnly() || !hasSelectedText() || echoMode() != Normal)
        return false;
    // The digits are copied and reset to the fill digit: the length stays.
    const int start = selectionStart();
    copy();
    overwrite(start, QString(selectionLength(), fillDigit()), start);
    return true;
}

void QHexLineEdit::refuse(const QString &tip)
{
    QApplication::beep();
    // Shown once the event has run its course: a drag ending would hide a tip
    // shown straight away.
    QTimer::singleShot(
        0, this, [this, tip] { QToolTip::showText(mapToGlobal(QPoint(0, height())), tip, this); });
}

void QHexLineEdit::insert(const QString &text)
{
    if (pasteText(text))
        emit textEdited(this->text());
}

void QHexLineEdit::paste()
{
    if (pasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard)))
        emit textEdited(text());
}

void QHexLineEdit::cut()
{
    if (cutSelection())
        emit textEdited(text());
}

void QHexLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Only what the editor supports; Qt's own catalogue translates the texts.
    // The context is kept out of a literal so that lupdate leaves it alone.
    static const char *const lineEditContext = "QLineEdit";
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);

    QAction *undoAction = menu->addAction(
        withShortcut(QCoreApplication::translate(lineEditContext, "&Undo"), QKeySequence::Undo),
        this, &QHexLineEdit::undo);
    undoAction->setObjectName(QStringLiteral("undo"));
    undoAction->setEnabled(!isReadOnly() && !undoSteps.isEmpty());
    QAction *redoAction = menu->addAction(
        withShortcut(QCoreApplication::translate(lineEditContext, "&Redo"), QKeySequence::Redo),
        this, &QHexLineEdit::redo);
    redoAction->setObjectName(QStringLiteral("redo"));
    redoAction->setEnabled(!isReadOnly() && !redoSteps.isEmpty());
    menu->addSeparator();

    QAction *copyAction = menu->addAction(
        withShortcut(QCoreApplication::translate(lineEditContext, "&Copy"), QKeySequence::Copy),
        this, &QLineEdit::copy);
    copyAction->setObjectName(QStringLiteral("copy"));
    copyAction->setEnabled(hasSelectedText() && echoMode() == Normal);

    QAction *pasteAction = menu->addAction(
        withShortcut(QCoreApplication::translate(lineEditContext, "&Paste"), QKeySequence::Paste),
        this, &QHexLineEdit::paste);
    pasteAction->setObjectName(QStringLiteral("paste"));
    pasteAction->setEnabled(!isReadOnly() &&
                            !QGuiApplication::clipboard()->text(QClipboard::Clipboard).isEmpty());

    menu->addSeparator();
    QAction *selectAllAction =
        menu->addAction(withShortcut(QCoreApplication::translate(lineEditContext, "Select All"),
                                     QKeySequence::SelectAll),
                        this, &QLineEdit::selectAll);
    selectAllAction->setObjectName(QStringLiteral("selectAll"));
    selectAllAction->setEnabled(!text().isEmpty());

    menu->popup(event->globalPos());
    event->accept();
}

void QHexLineEdit::dropEvent(QDropEvent *event)
{
    // Always a copy: a move would take the text out of the widget it came from.
    if (isReadOnly() || !event->mimeData()->hasText() ||
        !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    // Takes away the drop cursor the drag has been showing.
    QDragLeaveEvent leave;
    QLineEdit::dragLeaveEvent(&leave);
    const int pos = cursorPositionAt(QtCompat::dropPosition(event));
    if (!pasteText(event->mimeData()->text(), pos, 2 * byteCount - pos)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setFocus(Qt::MouseFocusReason);
    emit textEdited(text());
}

bool QHexLineEdit::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // A middle click pastes the primary selection on X11; not here.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
            return false;
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void QHexLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = 2 * byteCount;

    if (isReadOnly()) {
        event->ignore();
        return;
    }

    // Select All, Undo and Redo by the platform's keys (Control+A,
    // Control+Z, Control+Shift+Z or Control+Y).
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        const bool stepped = event == QKeySequence::Undo ? stepHistory(undoSteps, redoSteps)
                                                         : stepHistory(redoSteps, undoSteps);
        if (!stepped) {
            event->ignore();
            return;
        }
        event->accept();
        emit textEdited(text());
        return;
    }

    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_C:
        if (modifiers & Qt::ControlModifier) {
            QLineEdit::keyPressEvent(event); // copy
            return;
        }
        break;
    case Qt::Key_X:
        if ((modifiers & Qt::ControlModifier) && cutSelection()) {
            event->accept();
            emit textEdited(text());
            return;
        }
        break;
    case Qt::Key_Backspace:
        if (pos > 0) {
            overwrite(pos - 1, fillDigit(), pos - 1);
            event->accept();
            emit textEdited(text());
            return;
        }
        break;
    default:
        break;
    }

    if (pos >= length) {
        event->ignore();
        return;
    }

    // Shift is part of typing: A-F with or without it, and the digit row of
    // layouts that need it.
    const Qt::KeyboardModifiers typing = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QChar digit = typing == Qt::NoModifier ? keyDigit(event) : QChar();
    const bool paste = (key == Qt::Key_V && (modifiers & Qt::ControlModifier)) ||
                       (key == Qt::Key_Insert && modifiers == Qt::ShiftModifier);

    bool edited = false;
    if (key == Qt::Key_Delete) {
        overwrite(pos, fillDigit(), pos + 1);
        edited = true;
    } else if (paste) {
        edited = pasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    } else if (!digit.isNull() && !((modifiers & Qt::KeypadModifier) && !digit.isDigit())) {
        overwrite(pos, QString(digit), pos + 1);
        edited = true;
    }

    if (!edited) {
        event->ignore();
        return;
    }
    event->accept();
    emit textEdited(text());
}

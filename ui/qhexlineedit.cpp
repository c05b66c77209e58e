#include "ui/qhexlineedit.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

QHexLineEdit::QHexLineEdit(QWidget *parent) : QLineEdit(parent)
{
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
    setText(edited);
    if (cursor >= 0)
        setCursorPosition(cursor);
}

bool QHexLineEdit::paste(int pos)
{
    static const QRegularExpression hexDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Fa-f0-9]+")));
    const QString clip = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUpper();
    if (clip.isEmpty() || !hexDigits.match(clip).hasMatch())
        return false;
    const int room = hasSelectedText() ? selectedText().size() : 2 * byteCount - pos;
    const int count = qMin(clip.size(), room);
    // Setting the text leaves the cursor at its end.
    overwrite(pos, clip.left(count), -1);
    return true;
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

    bool edited = false;
    if (key == Qt::Key_Delete) {
        overwrite(pos, fillDigit(), pos + 1);
        edited = true;
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if ((modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
            overwrite(pos, QString(QChar(key)), pos + 1);
            edited = true;
        }
    } else if (key >= Qt::Key_A && key <= Qt::Key_F) {
        if (modifiers == Qt::NoModifier) {
            overwrite(pos, QString(QChar(key)), pos + 1);
            edited = true;
        }
    } else if (key == Qt::Key_V && (modifiers & Qt::ControlModifier)) {
        edited = paste(pos);
    }

    if (!edited) {
        event->ignore();
        return;
    }
    event->accept();
    emit textEdited(text());
}

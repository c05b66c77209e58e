#include "ui/qhexlineedit.h"

QHexLineEdit::QHexLineEdit(QWidget *parent) : QLineEdit(parent) {}

void QHexLineEdit::setByteCount(int) {}

void QHexLineEdit::setFillByte(quint8) {}

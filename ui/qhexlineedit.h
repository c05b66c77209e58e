#pragma once

#include <QLineEdit>

// Fixed-length, overwrite-mode hexadecimal key editor (placeholder; filled in by its owner).
class QHexLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QHexLineEdit(QWidget *parent = nullptr);
    void setByteCount(int count);
    void setFillByte(quint8 value);
};

#pragma once

#include <QLineEdit>

class QEvent;
class QKeyEvent;

// Fixed-length hexadecimal editor in overwrite mode: the text is always two
// upper-case hex digits per byte. Typing replaces the digit under the cursor,
// Backspace and Delete reset a digit to the fill digit, and Control+V pastes
// over the digits in place. Text set from outside is not checked.
class QHexLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QHexLineEdit(QWidget *parent = nullptr);
    ~QHexLineEdit() override;

    void setByteCount(int count);
    void setFillByte(quint8 value);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reset();
    QChar fillDigit() const;
    // Writes digits over the text from pos on; past the end they are appended.
    void overwrite(int pos, const QString &digits, int cursor);
    bool paste(int pos);

    int byteCount = 4;
    quint8 fillByte = 0xFF;
};

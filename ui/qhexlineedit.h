#pragma once

#include <QLineEdit>
#include <QPair>
#include <QVector>

class QContextMenuEvent;
class QDropEvent;
class QEvent;
class QKeyEvent;

// Fixed-length hexadecimal editor in overwrite mode: the text is always two
// upper-case hex digits per byte. Typing replaces the digit under the cursor,
// Backspace and Delete reset a digit to the fill digit, and pasting (keys,
// context menu, drops) writes over the digits in place. Text set from outside
// is not checked.
class QHexLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QHexLineEdit(QWidget *parent = nullptr);
    ~QHexLineEdit() override;

    void setByteCount(int count);
    void setFillByte(quint8 value);

    // Masks the digits as a password field does, with a toggle at the end of
    // the field that shows them. Typing, pasting, Delete and Undo work while
    // they are masked; they are seen, copied, cut or dragged away only while
    // shown. The text is not touched.
    void addShowToggle();

public slots:
    // These hide QLineEdit's slots of the same names, which would change the
    // length of the text.
    void insert(const QString &text);
    void paste();
    void cut();
    // The editor's own history: every edit since the text was last set from
    // outside (setText() drops it, as a Read replaces the key).
    void undo();
    void redo();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reset();
    QChar fillDigit() const;
    // Writes digits over the text from pos on; past the end they are appended.
    void overwrite(int pos, const QString &digits, int cursor);
    // Writes the hex digits of text over the selection, or from the cursor on.
    bool pasteText(const QString &text);
    bool pasteText(const QString &text, int pos, int room);
    bool cutSelection();
    // Beeps and shows the tip under the editor.
    void refuse(const QString &tip);
    bool stepHistory(QVector<QPair<QString, int>> &from, QVector<QPair<QString, int>> &to);

    int byteCount = 4;
    quint8 fillByte = 0xFF;
    // Texts and cursor positions before each edit, and those undone.
    QVector<QPair<QString, int>> undoSteps;
    QVector<QPair<QString, int>> redoSteps;
    bool editing = false;
};

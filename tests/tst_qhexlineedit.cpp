/*
 * Tests a hex digit editor through its QLineEdit interface: what text it holds, which input it
 * takes, and what it signals when input is refused. Two table-driven tests carry the bulk. One
 * sends single key clicks and looks at text, cursor, textEdited and whether the key travelled on
 * to the parent; the other replays typing with given key text, menu pastes, drops and insert()
 * calls and looks at the tool tip. The smaller tests cover undo, copying, over-long pastes, input
 * methods and the middle mouse button. The clipboard and the tool tip are global to the process,
 * so they are reset before tests that depend on them.
 */
#include "ui/qhexlineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

namespace
{
// Parent of the editor under test: records the keys the editor ignored and
// let through (modifier keys included).
class KeyRecorder : public QWidget
{
public:
    // Key codes in arrival order. A key shows up here because Qt passes a key event on to the
    // parent when the child ignores it, so an absent code means the editor accepted that key.
    QList<int> keys;

protected:
    // Accepts the event without calling the base class, so an ignored key is recorded once and
    // goes no further up.
    void keyPressEvent(QKeyEvent *event) override
    {
        keys << event->key();
        event->accept();
    }
};

// An asterisk is no hex digit, so it cannot be mistaken for a real starting text in the tables.
const QString keepText = QStringLiteral("*");

// How a row of the input table reaches the editor.
enum Input { KeyInput, MenuPaste, Drop, InsertCall };
} // namespace

class TestQHexLineEdit : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the clipboard of the row before it.
    void init();

    void construction();
    void setByteCountResetsText_data();
    void setByteCountResetsText();
    void setFillByteResetsText_data();
    void setFillByteResetsText();

    void keys_data();
    void keys();
    void input_data();
    void input();

    void typingFillsClearedText();
    void selectAllUndoRedo();
    void longPasteShowsTip();
    void copyPassesToBase_data();
    void copyPassesToBase();
    void inputMethodIsRefused();
    void middleButtonIsRefused();
};

void TestQHexLineEdit::init()
{
    // keys() compares the clipboard with its row's column before it sends the key, and rows with
    // an empty column rely on this clearing.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

// Pins the defaults that later tests build on without setting them: 4 bytes filled with 0xFF,
// which makes 4 * 2 = 8 digits F.
void TestQHexLineEdit::construction()
{
    QWidget parent;
    QHexLineEdit edit(&parent);
    QCOMPARE(edit.parentWidget(), &parent);
    QCOMPARE(edit.text(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(edit.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QCOMPARE(edit.alignment(), Qt::AlignCenter);
    // Validator, mask and maximum length stay as in a plain QLineEdit, so the limit on digits has
    // to come from the editor's own handling of input.
    QVERIFY(edit.validator() == nullptr);
    QVERIFY(edit.inputMask().isEmpty());
    QCOMPARE(edit.maxLength(), QLineEdit().maxLength());
    // Without Q_OBJECT in the editor's class the meta object would still report QLineEdit.
    QCOMPARE(edit.metaObject()->className(), "QHexLineEdit");
}

// The text is two digits for a byte, so 16 bytes give 32 characters. Zero and negative counts both
// end in an empty text.
void TestQHexLineEdit::setByteCountResetsText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("6 bytes") << 6 << QStringLiteral("FFFFFFFFFFFF");
    QTest::newRow("16 bytes") << 16 << QString(32, QLatin1Char('F'));
    QTest::newRow("1 byte") << 1 << QStringLiteral("FF");
    QTest::newRow("0 bytes") << 0 << QString();
    QTest::newRow("negative") << -3 << QString();
}

// A new byte count throws the current text away and refills it. That counts as a change made by
// the program, so textChanged fires and textEdited does not.
void TestQHexLineEdit::setByteCountResetsText()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    QHexLineEdit edit;
    // Differs from the expected text of each row, the empty ones included, so exactly one
    // textChanged must follow. The spies are created afterwards and do not count this call.
    edit.setText(QStringLiteral("0123"));
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    edit.setByteCount(count);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 0);
}

// The rows fix how the fill byte is printed: two upper case digits with the leading zero kept, so
// 0x0A over 3 bytes reads 0A0A0A and not AAA.
void TestQHexLineEdit::setFillByteResetsText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fill");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 6 << 0x00 << QStringLiteral("000000000000");
    QTest::newRow("leading zero digit") << 3 << 0x0A << QStringLiteral("0A0A0A");
    QTest::newRow("upper case") << 2 << 0xbe << QStringLiteral("BEBE");
    QTest::newRow("no bytes") << 0 << 0x12 << QString();
}

// The byte count goes in first and the text is then shortened to two digits, so the expected
// result shows that a new fill byte rebuilds the full length rather than recolouring what is
// there.
void TestQHexLineEdit::setFillByteResetsText()
{
    QFETCH(int, count);
    QFETCH(int, fill);
    QFETCH(QString, expected);
    QHexLineEdit edit;
    edit.setByteCount(count);
    edit.setText(QStringLiteral("12"));
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    edit.setFillByte(quint8(fill));
    QCOMPARE(edit.text(), expected);
    QCOMPARE(edited.count(), 0);
}

// A row is one starting state, one key click and the state after it. The helpers below cover rows
// on eight digits without a selection; rows with another fill, text, selection or clipboard are
// spelled out.
void TestQHexLineEdit::keys_data()
{
    // Sets the room for a paste, counted from this and not from the current text's length: ABCDEFA
    // pasted at 1 into 123 has 8 - 1 = 7 places, fits, and gives 1ABCDEFA.
    QTest::addColumn<int>("byteCount");
    // Delete and Backspace write the low hex digit of this byte: 0x3C writes C and 0x50 writes 0.
    QTest::addColumn<int>("fill");
    QTest::addColumn<QString>("initial"); // "*" keeps the text the editor made itself
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength"); // 0: no selection, the cursor stands at selStart
    // The text put on the clipboard before the key. With a selection the selected length is the
    // room: three digits selected at 1 take ABC but refuse ABCD.
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    // In a refused row with a selection this is the selection's end, where setSelection() leaves
    // the cursor: start 1 and length 3 give 4.
    QTest::addColumn<int>("cursor");
    // False means the key must reach the parent. It also decides in keys() whether textEdited is
    // expected and whether the selection must survive.
    QTest::addColumn<bool>("accepted");

    const QString digits = QStringLiteral("01234567");
    const int none = Qt::NoModifier;
    const int control = Qt::ControlModifier;
    // Hands out a pointer because a lambda's deduced return type drops the reference, and the row
    // object newRow() returns cannot be copied.
    auto row = [](const char *name) { return &QTest::newRow(name); };
    // A row on 01234567 with no selection and an empty clipboard, where the editor must take the
    // key. Cursor keys use it too, with the digits unchanged.
    auto edit8 = [&](const char *name, int pos, int key, int modifiers, const QString &expected,
                     int cursor) {
        *row(name) << 4 << 0xFF << digits << false << pos << 0 << QString() << key << modifiers
                   << expected << cursor << true;
    };
    // The counterpart for keys the editor must let through: text and cursor stay as they were.
    auto refused8 = [&](const char *name, int pos, int key, int modifiers) {
        *row(name) << 4 << 0xFF << digits << false << pos << 0 << QString() << key << modifiers
                   << digits << pos << false;
    };

    // Typing and its modifiers.
    edit8("letter at start", 0, Qt::Key_A, none, QStringLiteral("A1234567"), 1);
    edit8("digit in middle", 3, Qt::Key_9, none, QStringLiteral("01294567"), 4);
    // Keypad digits carry a modifier of their own, which must not be treated like Control or Alt.
    // A letter with the same modifier is refused further down.
    edit8("keypad digit", 0, Qt::Key_5, Qt::KeypadModifier, QStringLiteral("51234567"), 1);
    edit8("letter F on last digit", 7, Qt::Key_F, none, QStringLiteral("0123456F"), 8);
    // Writing 0 over 0 leaves the text equal, yet the cursor moves on and keys() still expects one
    // textEdited, so the signal cannot depend on the text differing.
    edit8("same digit is still an edit", 0, Qt::Key_0, none, digits, 1);
    edit8("C without Control is a digit", 2, Qt::Key_C, none, QStringLiteral("01C34567"), 3);
    refused8("Control+1", 0, Qt::Key_1, control);
    refused8("Alt+2", 1, Qt::Key_2, Qt::AltModifier);
    refused8("Control+B", 0, Qt::Key_B, control);
    refused8("keypad letter", 0, Qt::Key_D, Qt::KeypadModifier);
    refused8("letter G", 0, Qt::Key_G, none);
    refused8("space", 0, Qt::Key_Space, none);
    refused8("Return", 4, Qt::Key_Return, none);
    refused8("Escape", 4, Qt::Key_Escape, none);
    refused8("Up", 4, Qt::Key_Up, none);
    refused8("Down", 4, Qt::Key_Down, none);
    // With nothing selected there is nothing to cut. The case with a selection is in input_data().
    refused8("Control+X", 4, Qt::Key_X, control);
    // Nothing to undo yet.
    refused8("Control+Z", 4, Qt::Key_Z, control);
    refused8("V without Control", 4, Qt::Key_V, none);

    // Cursor keys go to the line edit.
    edit8("Left", 4, Qt::Key_Left, none, digits, 3);
    edit8("Right", 4, Qt::Key_Right, none, digits, 5);
    edit8("Home", 4, Qt::Key_Home, none, digits, 0);
    edit8("End", 4, Qt::Key_End, none, digits, 8);

    // Backspace and Delete reset a digit to the fill digit.
    refused8("Backspace at start", 0, Qt::Key_Backspace, none);
    // The length stays at eight: from cursor 4 the digit at index 3 becomes F and the cursor steps
    // back to 3.
    edit8("Backspace in middle", 4, Qt::Key_Backspace, none, QStringLiteral("012F4567"), 3);
    edit8("Backspace at end", 8, Qt::Key_Backspace, none, QStringLiteral("0123456F"), 7);
    edit8("Delete at start", 0, Qt::Key_Delete, none, QStringLiteral("F1234567"), 1);
    // Unlike in a plain line edit the cursor moves on after Delete, from 4 to 5, so repeated
    // presses reset one digit after another.
    edit8("Delete in middle", 4, Qt::Key_Delete, none, QStringLiteral("0123F567"), 5);
    edit8("Delete on last digit", 7, Qt::Key_Delete, none, QStringLiteral("0123456F"), 8);
    *row("Delete writes the fill byte's low digit")
        << 4 << 0x3C << digits << false << 0 << 0 << QString() << int(Qt::Key_Delete) << none
        << QStringLiteral("C1234567") << 1 << true;
    *row("Backspace writes the fill byte's low digit")
        << 4 << 0x50 << digits << false << 2 << 0 << QString() << int(Qt::Key_Backspace) << none
        << QStringLiteral("00234567") << 1 << true;

    // Nothing is typed, deleted forwards or pasted at the end of the text.
    refused8("digit at end", 8, Qt::Key_1, none);
    // Position 8 is behind the last digit, so there is nothing to overwrite and the text is
    // already at full length.
    refused8("letter at end", 8, Qt::Key_B, none);
    refused8("Delete at end", 8, Qt::Key_Delete, none);
    *row("paste at end") << 4 << 0xFF << digits << false << 8 << 0 << QStringLiteral("AB")
                         << int(Qt::Key_V) << control << digits << 8 << false;

    // A selection is overwritten one digit at its start.
    *row("digit over selection") << 4 << 0xFF << digits << false << 2 << 2 << QString()
                                 << int(Qt::Key_9) << none << QStringLiteral("01934567") << 3
                                 << true;
    *row("Delete over selection") << 4 << 0xFF << digits << false << 2 << 3 << QString()
                                  << int(Qt::Key_Delete) << none << QStringLiteral("01F34567") << 3
                                  << true;
    *row("Backspace over selection")
        << 4 << 0xFF << digits << false << 2 << 3 << QString() << int(Qt::Key_Backspace) << none
        << QStringLiteral("0F234567") << 1 << true;

    // Control+V pastes hex digits in place; the cursor ends after them.
    *row("paste lower case at start")
        << 4 << 0xFF << keepText << false << 0 << 0 << QStringLiteral("abc") << int(Qt::Key_V)
        << control << QStringLiteral("ABCFFFFF") << 3 << true;
    // A paste longer than the room is refused, not cut to another key; a
    // whole key replaces the key wherever the cursor stands.
    *row("paste longer than the room")
        << 4 << 0xFF << digits << false << 4 << 0 << QStringLiteral("0123456789") << int(Qt::Key_V)
        << control << digits << 4 << false;
    *row("paste longer than the field")
        << 4 << 0xFF << digits << false << 0 << 0 << QStringLiteral("0123456789") << int(Qt::Key_V)
        << control << digits << 0 << false;
    *row("paste a whole key in the middle")
        << 4 << 0xFF << digits << false << 4 << 0 << QStringLiteral("89ABCDEF") << int(Qt::Key_V)
        << control << QStringLiteral("89ABCDEF") << 8 << true;
    *row("paste one digit in middle")
        << 4 << 0xFF << digits << false << 2 << 0 << QStringLiteral("e") << int(Qt::Key_V)
        << control << QStringLiteral("01E34567") << 3 << true;
    *row("paste over selection") << 4 << 0xFF << digits << false << 1 << 3 << QStringLiteral("ABC")
                                 << int(Qt::Key_V) << control << QStringLiteral("0ABC4567") << 4
                                 << true;
    *row("paste longer than the selection")
        << 4 << 0xFF << digits << false << 1 << 3 << QStringLiteral("ABCD") << int(Qt::Key_V)
        << control << digits << 4 << false;
    *row("Control+Shift+V pastes")
        << 4 << 0xFF << digits << false << 0 << 0 << QStringLiteral("99") << int(Qt::Key_V)
        << int(Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("99234567") << 2 << true;
    *row("paste with a newline") << 4 << 0xFF << digits << false << 0 << 0
                                 << QStringLiteral("1234\n") << int(Qt::Key_V) << control
                                 << QStringLiteral("12344567") << 4 << true;
    *row("paste not hex") << 4 << 0xFF << digits << false << 0 << 0 << QStringLiteral("XYZ")
                          << int(Qt::Key_V) << control << digits << 0 << false;
    *row("paste empty clipboard") << 4 << 0xFF << digits << false << 0 << 0 << QString()
                                  << int(Qt::Key_V) << control << digits << 0 << false;

    // Text cleared or shortened from outside fills up from the left.
    *row("digit into cleared text") << 4 << 0xFF << QString() << false << 0 << 0 << QString()
                                    << int(Qt::Key_7) << none << QStringLiteral("7") << 1 << true;
    *row("digit after short text")
        << 4 << 0xFF << QStringLiteral("123") << false << 3 << 0 << QString() << int(Qt::Key_4)
        << none << QStringLiteral("1234") << 4 << true;
    *row("Delete after short text")
        << 4 << 0xFF << QStringLiteral("123") << false << 3 << 0 << QString() << int(Qt::Key_Delete)
        << none << QStringLiteral("123F") << 4 << true;
    *row("paste after short text")
        << 4 << 0xFF << QStringLiteral("123") << false << 3 << 0 << QStringLiteral("ABCDE")
        << int(Qt::Key_V) << control << QStringLiteral("123ABCDE") << 8 << true;
    *row("paste running past short text")
        << 4 << 0xFF << QStringLiteral("123") << false << 1 << 0 << QStringLiteral("ABCDEFA")
        << int(Qt::Key_V) << control << QStringLiteral("1ABCDEFA") << 8 << true;
    *row("whole key over short text")
        << 4 << 0xFF << QStringLiteral("123") << false << 1 << 0 << QStringLiteral("ABCDEFAB")
        << int(Qt::Key_V) << control << QStringLiteral("ABCDEFAB") << 8 << true;

    // An editor of no bytes refuses everything.
    *row("no bytes: digit") << 0 << 0xFF << keepText << false << 0 << 0 << QString()
                            << int(Qt::Key_1) << none << QString() << 0 << false;
    *row("no bytes: Delete") << 0 << 0xFF << keepText << false << 0 << 0 << QString()
                             << int(Qt::Key_Delete) << none << QString() << 0 << false;
    *row("no bytes: Backspace") << 0 << 0xFF << keepText << false << 0 << 0 << QString()
                                << int(Qt::Key_Backspace) << none << QString() << 0 << false;
    *row("no bytes: paste") << 0 << 0xFF << keepText << false << 0 << 0 << QStringLiteral("12")
                            << int(Qt::Key_V) << control << QString() << 0 << false;

    // A read-only editor ignores every key, cursor keys included.
    const struct {
        const char *name;
        int key;
        int modifiers;
    } readOnlyKeys[] = {
        {"read-only: digit", Qt::Key_1, none},
        {"read-only: letter", Qt::Key_A, none},
        {"read-only: Delete", Qt::Key_Delete, none},
        {"read-only: Backspace", Qt::Key_Backspace, none},
        {"read-only: paste", Qt::Key_V, control},
        {"read-only: Left", Qt::Key_Left, none},
        {"read-only: End", Qt::Key_End, none},
    };
    // The clipboard holds AB for these rows so that the paste has something valid to insert and is
    // refused for being read-only, not for lack of text.
    for (const auto &k : readOnlyKeys)
        *row(k.name) << 4 << 0xFF << digits << true << 4 << 0 << QStringLiteral("AB") << k.key
                     << k.modifiers << digits << 4 << false;
}

// Runs one row of keys_data(): builds the state, clicks the key, then checks the text, the cursor,
// the parent's record and the signal.
void TestQHexLineEdit::keys()
{
    QFETCH(int, byteCount);
    QFETCH(int, fill);
    QFETCH(QString, initial);
    QFETCH(bool, readOnly);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboard);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    QFETCH(bool, accepted);

    KeyRecorder parent;
    auto *edit = new QHexLineEdit(&parent);
    // Byte count and fill byte both rewrite the text, so they must be set before the row's own
    // text, which would be lost otherwise.
    edit->setByteCount(byteCount);
    edit->setFillByte(quint8(fill));
    // Rows with keepText test the text the two calls above produced, such as FFFFFFFF, or the
    // empty text for no bytes.
    if (initial != keepText)
        edit->setText(initial);
    edit->setReadOnly(readOnly);
    if (selLength > 0)
        edit->setSelection(selStart, selLength);
    else
        edit->setCursorPosition(selStart);
    // An empty column leaves the clipboard as init() cleared it.
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(clipboard);
    // Confirms the starting condition, so a paste row cannot pass or fail because of a foreign
    // clipboard text.
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);

    // Created after the setup, so the count below covers the key click alone.
    QSignalSpy edited(edit, &QLineEdit::textEdited);
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(edit->text(), expected);
    QCOMPARE(edit->cursorPosition(), cursor);
    // Counts this one code instead of comparing the whole list, since a click with modifiers also
    // sends the modifier keys, and those may reach the parent as well.
    QCOMPARE(parent.keys.count(key), accepted ? 0 : 1);
    // Cursor keys are accepted but edit nothing, so they belong with the refused keys when
    // textEdited is counted.
    const bool cursorKey =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    if (accepted && !cursorKey) {
        QCOMPARE(edited.count(), 1);
        // The signal must carry the finished text, not a state between removing the old digit and
        // writing the new one.
        QCOMPARE(edited.first().first().toString(), expected);
        QVERIFY(!edit->hasSelectedText());
    } else {
        QCOMPARE(edited.count(), 0);
    }
    // A refused key must not drop the selection. Taking it from initial works because no row with
    // a selection uses keepText.
    if (selLength > 0 && !accepted)
        QCOMPARE(edit->selectedText(), initial.mid(selStart, selLength));
}

// Covers what keyClick() cannot express, such as a key code whose text differs from it, and the
// ways text arrives without a key. Rows run on the default 4 bytes with fill 0xFF.
void TestQHexLineEdit::input_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength"); // 0: no selection, the cursor stands at selStart
    QTest::addColumn<QString>("clipboard");
    // One of the Input values, stored as int; it selects the branch in input().
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // the key's text, or the text dropped or inserted
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor");
    // Means that a tool tip is expected, not merely that the text stays: "Shift+1 typing !" leaves
    // the digits alone and expects no tip.
    QTest::addColumn<bool>("refused"); // the editor says what it takes

    const QString digits = QStringLiteral("01234567");
    // Contains plenty of hex digits, among them a run of twelve at the end. Refusing it as a whole
    // shows that digits are not picked out of other text.
    const QString junk = QStringLiteral("hello worldABC2FFFFFFFF");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int control = Qt::ControlModifier;
    // A single key press on 01234567 with its code and its text given separately. No tip is
    // expected, even where the key changes nothing.
    auto key = [&](const QByteArray &name, int pos, int code, int modifiers, const QString &text,
                   const QString &expected, int cursor) {
        QTest::newRow(name.constData()) << digits << pos << 0 << QString() << int(KeyInput) << code
                                        << modifiers << text << expected << cursor << false;
    };
    // The clip fills both the clipboard and the text column, so one helper serves the key, menu,
    // drop and insert() rows. Refusal is derived from the expected text being unchanged, so a
    // paste of 01234567 itself at 0 could not be written as a row here.
    auto paste = [&](const char *name, int input, int pos, const QString &clip,
                     const QString &expected, int cursor) {
        QTest::newRow(name) << digits << pos << 0 << clip << input << int(Qt::Key_V) << control
                            << clip << expected << cursor << (expected == digits);
    };

    // Qt's letter key codes are consecutive: C gives Qt::Key_A + 2, which is Qt::Key_C, and the
    // expected text is C1234567.
    for (char letter = 'A'; letter <= 'F'; ++letter) {
        const QString upper(QLatin1Char{letter});
        key("Shift+" + QByteArray(1, letter), 0, Qt::Key_A + (letter - 'A'), shift, upper,
            upper + digits.mid(1), 1);
    }
    key("Shift+1 on AZERTY", 7, Qt::Key_1, shift, QStringLiteral("1"), QStringLiteral("01234561"),
        8);
    // On this layout the digit row types signs without Shift. The key code still names the digit,
    // and the code must win over the text.
    key("key 1 typing & on AZERTY", 7, Qt::Key_1, none, QStringLiteral("&"),
        QStringLiteral("01234561"), 8);
    key("key 0 typing \xc3\xa0 on AZERTY", 7, Qt::Key_0, none, QStringLiteral("\u00e0"),
        QStringLiteral("01234560"), 8);
    // Neither the key code nor the text is a digit here, so nothing is written.
    key("Shift+1 typing !", 7, Qt::Key_Exclam, shift, QStringLiteral("!"), digits, 7);
    // The letters that share their keys with A to F on the Russian layout, in that order; the loop
    // turns the index into the hex letter.
    const QString russian = QStringLiteral("\u0444\u0438\u0441\u0432\u0443\u0430"); // фисвуа
    for (int i = 0; i < russian.size(); ++i) {
        const QChar letter = russian.at(i);
        const QString hex(QLatin1Char(char('A' + i)));
        // The key code is the upper case letter's Unicode value and no Latin code: the first
        // letter, U+0444, is sent as 0x0424 and must write A.
        key("Russian " + QString(letter).toUtf8(), 0, letter.toUpper().unicode(), none,
            QString(letter), hex + digits.mid(1), 1);
    }
    key("Russian Shift+\xd0\xa4", 0, 0x0424, shift, QStringLiteral("\u0424"),
        QStringLiteral("A1234567"), 1);
    // This letter's key carries none of A to F, so Cyrillic input as such is not enough to write a
    // digit.
    key("Russian \xd1\x8f", 0, 0x042F, none, QStringLiteral("\u044f"), digits, 0);

    paste("colons, lower case", KeyInput, 0, QStringLiteral("a0:a1:a2:a3"),
          QStringLiteral("A0A1A2A3"), 8);
    // Separators take no room: A0 A1 A2 is six digits, which overwrite the first six and leave 67
    // standing.
    paste("blanks", KeyInput, 0, QStringLiteral("A0 A1 A2"), QStringLiteral("A0A1A267"), 6);
    paste("dashes in middle", KeyInput, 2, QStringLiteral("a0-a1"), QStringLiteral("01A0A167"), 6);
    // The prefix is dropped before the digits are counted. Were its 0 kept as a digit, the result
    // would start with 0A.
    paste("leading 0x", KeyInput, 0, QStringLiteral("0xA0A1"), QStringLiteral("A0A14567"), 4);
    paste("leading 0X, line breaks", KeyInput, 4, QStringLiteral("0XB0\tB1\n"),
          QStringLiteral("0123B0B1"), 8);
    paste("not hex", KeyInput, 0, junk, digits, 0);
    // Once the prefix is gone no digit remains, so this is refused like text that is not hex.
    paste("0x alone", KeyInput, 0, QStringLiteral("0x"), digits, 0);
    // The other paste shortcut. It is written out because the helper has Control+V built in.
    QTest::newRow("Shift+Insert pastes")
        << digits << 2 << 0 << QStringLiteral("ab") << int(KeyInput) << int(Qt::Key_Insert) << shift
        << QString() << QStringLiteral("01AB4567") << 4 << false;
    paste("menu paste", MenuPaste, 2, QStringLiteral("c0:c1"), QStringLiteral("01C0C167"), 6);
    paste("menu paste not hex", MenuPaste, 0, junk, digits, 0);
    paste("drop", Drop, 0, QStringLiteral("a0 a1"), QStringLiteral("A0A14567"), 4);
    paste("drop not hex", Drop, 0, junk, digits, 0);
    // insert() goes through the same filtering as a paste: the prefix is dropped and AB lands on
    // the last two places.
    paste("insert()", InsertCall, 6, QStringLiteral("0xab"), QStringLiteral("012345AB"), 8);
    paste("insert() not hex", InsertCall, 0, junk, digits, 0);
    // Cutting keeps the length: digits 2 to 4 become the fill digit F and the cursor goes to the
    // selection's start. input() also checks that 234 reached the clipboard.
    QTest::newRow("Control+X resets the selected digits")
        << digits << 2 << 3 << QString() << int(KeyInput) << int(Qt::Key_X) << control << QString()
        << QStringLiteral("01FFF567") << 2 << false;
}

// Delivers one row by the route it names, then applies the same checks of text, cursor, signal and
// tip to the four routes.
void TestQHexLineEdit::input()
{
    QFETCH(QString, initial);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboard);
    QFETCH(int, input);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    QFETCH(bool, refused);

    // A tip from an earlier row may still be up, and Qt hides it with a delay. Without the wait,
    // the check that no tip is visible could fail on a leftover.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    KeyRecorder parent;
    auto *edit = new QHexLineEdit(&parent);
    // The widget is not shown, so it gets a size by hand; the menu and drop points are computed
    // from its height.
    edit->resize(200, 30);
    edit->setText(initial);
    if (selLength > 0)
        edit->setSelection(selStart, selLength);
    else
        edit->setCursorPosition(selStart);
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(clipboard);
    QSignalSpy edited(edit, &QLineEdit::textEdited);

    switch (input) {
    case KeyInput:
        // Takes the key's text as an argument of its own, which the layout rows need; keyClick()
        // would derive the text from the key code.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), text,
                            Qt::KeyboardModifiers(modifiers));
        break;
    case MenuPaste: {
        const QPoint at(2, edit->height() / 2);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &request);
        // Relies on the context menu being a child of the editor and still existing after the
        // event returns, so it can be driven from here.
        auto *menu = edit->findChild<QMenu *>();
        QVERIFY(menu);
        QStringList offered;
        QAction *pasteAction = nullptr;
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator())
                offered << action->objectName();
            if (action->objectName() == QLatin1String("paste"))
                pasteAction = action;
        }
        // The menu must offer neither cut nor delete. This check also protects the next line: it
        // leaves the function on a mismatch, so pasteAction is set once the list is known to hold
        // "paste".
        QCOMPARE(offered, (QStringList{QStringLiteral("undo"), QStringLiteral("redo"),
                                       QStringLiteral("copy"), QStringLiteral("paste"),
                                       QStringLiteral("selectAll")}));
        QVERIFY(pasteAction->isEnabled());
        // Chooses the entry with the keyboard, so the action runs through the menu as it would for
        // a user.
        menu->setActiveAction(pasteAction);
        QTest::keyClick(menu, Qt::Key_Return);
        break;
    }
    case Drop: {
        // Both drag events keep a pointer to this object, so it has to outlive them.
        QMimeData mime;
        mime.setText(text);
        // The left edge matches cursor position 0, from which the drop rows start.
        const QPoint at(2, edit->height() / 2);
        // As in a real drag, the drop goes to the widget the drag entered.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
        QCOMPARE(drop.isAccepted(), !refused);
        if (!refused) // a move would take the text away from where it came from
            QCOMPARE(drop.dropAction(), Qt::CopyAction);
        break;
    }
    case InsertCall:
        edit->insert(text);
        break;
    }

    QCOMPARE(edit->text(), expected);
    QCOMPARE(edit->cursorPosition(), cursor);
    // Works because no row overwrites a digit with the same one; keys_data() holds that case,
    // where the text stays equal and the signal still fires.
    QCOMPARE(edited.count(), expected == initial ? 0 : 1);
    // Just the cut row uses this key. For it the clipboard must hold the digits as they were
    // before the reset.
    if (key == Qt::Key_X)
        QCOMPARE(QGuiApplication::clipboard()->text(), initial.mid(selStart, selLength));
    // Offscreen, the closing menu takes the tip away again; it is not checked there.
    if (refused && input != MenuPaste) {
        // Waits for the tip instead of looking once, since it need not be visible right after the
        // event returns.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Hexadecimal digits only: 0-9 and A-F"));
    } else if (!refused) {
        QVERIFY(!QToolTip::isVisible());
    }
}

// One sequence on a single editor, where each step builds on the text and undo history left by the
// one before.
void TestQHexLineEdit::selectAllUndoRedo()
{
    const QString digits = QStringLiteral("01234567");
    KeyRecorder parent;
    auto *edit = new QHexLineEdit(&parent);
    edit->setText(digits);
    edit->setCursorPosition(2);
    QSignalSpy edited(edit, &QLineEdit::textEdited);

    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), digits);
    QCOMPARE(edit->text(), digits);
    // Select all is handled by the editor itself, so the key must not show up in the parent.
    QVERIFY(!parent.keys.contains(Qt::Key_A));

    // Typing over the selection writes one digit at its start; two edits,
    // undone one by one and done again.
    QTest::keyClick(edit, Qt::Key_9);
    QTest::keyClick(edit, Qt::Key_8);
    QCOMPARE(edit->text(), QStringLiteral("98234567"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("91234567"));
    QCOMPARE(edit->cursorPosition(), 1);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), digits);
    // A third undo after two edits finds an empty history and changes nothing.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), digits);
    // The first two undo keys were taken by the editor; the third went on to the parent.
    QCOMPARE(parent.keys.count(Qt::Key_Z), 1); // nothing left to undo
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit->text(), QStringLiteral("91234567"));
    // Two digits typed, two undos and one redo make five. Select all and the undo without effect
    // add none.
    QCOMPARE(edited.count(), 5);
    QCOMPARE(edited.last().first().toString(), QStringLiteral("91234567"));

    // A text set from outside (a Read) is not undone into an older key.
    edit->setText(QStringLiteral("AAAAAAAA"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("AAAAAAAA"));

    // Read-only: no undo either.
    edit->setCursorPosition(1);
    // Leaves an edit that could be undone, so the unchanged text below is due to the read-only
    // state and not to an empty history.
    QTest::keyClick(edit, Qt::Key_1);
    edit->setReadOnly(true);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("A1AAAAAA"));
}

// A paste that is valid hex but too long must leave the text alone and give the two lengths in the
// tip, not the message for text that is not hex.
void TestQHexLineEdit::longPasteShowsTip()
{
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    KeyRecorder parent;
    auto *edit = new QHexLineEdit(&parent);
    edit->setByteCount(6);
    const QString key = edit->text();
    // At position 0 the whole field is free, so the refusal comes from 32 digits against 6 * 2 =
    // 12 places and not from where the cursor stands.
    edit->setCursorPosition(0);
    // A Plus key pasted into the Classic key's field.
    QGuiApplication::clipboard()->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), key);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(),
             QStringLiteral("Too many digits: this key has 12 hexadecimal digits, the text pasted "
                            "has 32"));
}

// A cleared field grows digit by digit up to the length set by the byte count, here the default of
// 8, and is not padded with the fill digit on the way.
void TestQHexLineEdit::typingFillsClearedText()
{
    QHexLineEdit edit;
    edit.clear();
    QSignalSpy edited(&edit, &QLineEdit::textEdited);

    QTest::keyClicks(&edit, QStringLiteral("123"));
    QCOMPARE(edit.text(), QStringLiteral("123"));
    QCOMPARE(edit.cursorPosition(), 3);
    QCOMPARE(edited.count(), 3);

    QTest::keyClicks(&edit, QStringLiteral("45678"));
    QCOMPARE(edit.text(), QStringLiteral("12345678"));
    QCOMPARE(edited.count(), 8);
    QCOMPARE(edited.last().first().toString(), QStringLiteral("12345678"));

    // A ninth digit has no place: text, cursor and signal count stay as after the eighth.
    QTest::keyClick(&edit, Qt::Key_9);
    QCOMPARE(edit.text(), QStringLiteral("12345678"));
    QCOMPARE(edit.cursorPosition(), 8);
    QCOMPARE(edited.count(), 8);
}

// The selection of three digits at 2 in 01234567 is 234. A plain read-only QLineEdit would still
// copy, so the second row pins a difference from it.
void TestQHexLineEdit::copyPassesToBase_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("Control+C copies") << false << int(Qt::ControlModifier) << QStringLiteral("234");
    QTest::newRow("read-only does not copy")
        << true << int(Qt::ControlModifier) << QStringLiteral("old");
}

void TestQHexLineEdit::copyPassesToBase()
{
    QFETCH(bool, readOnly);
    QFETCH(int, modifiers);
    QFETCH(QString, clipboard);
    // A known text on the clipboard lets the read-only row tell "not copied" from "copied".
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    QHexLineEdit edit;
    edit.setText(QStringLiteral("01234567"));
    edit.setReadOnly(readOnly);
    edit.setSelection(2, 3);
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    QTest::keyClick(&edit, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(edit.text(), QStringLiteral("01234567"));
    QCOMPARE(edited.count(), 0);
}

// Input methods deliver text without key events and would go past the key handling, so the editor
// must refuse their events. The plain line edit beside it shows that the event itself is able to
// insert.
void TestQHexLineEdit::inputMethodIsRefused()
{
    QHexLineEdit edit;
    QLineEdit plain;
    // The cast gives both list elements the same type, which the braced list needs for its element
    // type to be deduced.
    for (QLineEdit *line : {static_cast<QLineEdit *>(&edit), &plain}) {
        line->setText(QStringLiteral("01234567"));
        line->setCursorPosition(0);
    }

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("AB"));
    // sendEvent() returns what the receiver's event handling reports, so false means the editor
    // did not process the event.
    QVERIFY(!QApplication::sendEvent(&edit, &commit));
    QCOMPARE(edit.text(), QStringLiteral("01234567"));
    // The same event does insert into a plain line edit.
    QInputMethodEvent plainCommit;
    plainCommit.setCommitString(QStringLiteral("AB"));
    QApplication::sendEvent(&plain, &plainCommit);
    QCOMPARE(plain.text(), QStringLiteral("AB01234567"));

    // The editor must not answer questions about its content either. An invalid value shows that
    // nothing was filled in.
    QInputMethodQueryEvent query(Qt::ImSurroundingText);
    QVERIFY(!QApplication::sendEvent(&edit, &query));
    QVERIFY(!query.value(Qt::ImSurroundingText).isValid());
}

// On platforms with a selection clipboard, a middle click pastes into a line edit. The editor must
// refuse both press and release and leave the cursor alone.
void TestQHexLineEdit::middleButtonIsRefused()
{
    QHexLineEdit edit;
    edit.resize(200, 30);
    // The far end from the click point, so a click that got through would move the cursor visibly.
    edit.setCursorPosition(8);
    const QPoint start(2, edit.height() / 2);

    // The held buttons include the button during a press and are empty on release, as in real
    // mouse events. Returns whether the editor processed the event.
    auto click = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent event(type, start, edit.mapToGlobal(start), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        return QApplication::sendEvent(&edit, &event);
    };

    QVERIFY(!click(QEvent::MouseButtonPress, Qt::MiddleButton));
    QVERIFY(!click(QEvent::MouseButtonRelease, Qt::MiddleButton));
    QCOMPARE(edit.cursorPosition(), 8);
    QCOMPARE(edit.text(), QStringLiteral("FFFFFFFF"));

    // A left click at the same place does reach the line edit.
    QVERIFY(click(QEvent::MouseButtonPress, Qt::LeftButton));
    QVERIFY(click(QEvent::MouseButtonRelease, Qt::LeftButton));
    // The same point moves the cursor from 8 to 0 with the left button, so the middle click above
    // did not fail merely by missing the text.
    QCOMPARE(edit.cursorPosition(), 0);
}

// Creates the QApplication that widgets, clipboard and tool tips need, then runs the private
// slots. The moc output is included after it because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestQHexLineEdit)
#include "tst_qhexlineedit.moc"

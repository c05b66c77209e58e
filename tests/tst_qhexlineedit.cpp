#include "ui/qhexlineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

namespace
{
// Parent of the editor under test: records the keys the editor ignored and
// let through (modifier keys included).
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys << event->key();
        event->accept();
    }
};

const QString keepText = QStringLiteral("*");
} // namespace

class TestQHexLineEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void construction();
    void setByteCountResetsText_data();
    void setByteCountResetsText();
    void setFillByteResetsText_data();
    void setFillByteResetsText();

    void keys_data();
    void keys();

    void typingFillsClearedText();
    void copyPassesToBase_data();
    void copyPassesToBase();
    void inputMethodIsRefused();
    void middleButtonIsRefused();
};

void TestQHexLineEdit::init()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void TestQHexLineEdit::construction()
{
    QWidget parent;
    QHexLineEdit edit(&parent);
    QCOMPARE(edit.parentWidget(), &parent);
    QCOMPARE(edit.text(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(edit.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QCOMPARE(edit.alignment(), Qt::AlignCenter);
    QVERIFY(edit.validator() == nullptr);
    QVERIFY(edit.inputMask().isEmpty());
    QCOMPARE(edit.maxLength(), QLineEdit().maxLength());
    QCOMPARE(edit.metaObject()->className(), "QHexLineEdit");
}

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

void TestQHexLineEdit::setByteCountResetsText()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    QHexLineEdit edit;
    edit.setText(QStringLiteral("0123"));
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    edit.setByteCount(count);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 0);
}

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

void TestQHexLineEdit::keys_data()
{
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<int>("fill");
    QTest::addColumn<QString>("initial"); // "*" keeps the text the editor made itself
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength"); // 0: no selection, the cursor stands at selStart
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("accepted");

    const QString digits = QStringLiteral("01234567");
    const int none = Qt::NoModifier;
    const int control = Qt::ControlModifier;
    auto row = [](const char *name) { return &QTest::newRow(name); };
    auto edit8 = [&](const char *name, int pos, int key, int modifiers, const QString &expected,
                     int cursor) {
        *row(name) << 4 << 0xFF << digits << false << pos << 0 << QString() << key << modifiers
                   << expected << cursor << true;
    };
    auto refused8 = [&](const char *name, int pos, int key, int modifiers) {
        *row(name) << 4 << 0xFF << digits << false << pos << 0 << QString() << key << modifiers
                   << digits << pos << false;
    };

    // Typing and its modifiers.
    edit8("letter at start", 0, Qt::Key_A, none, QStringLiteral("A1234567"), 1);
    edit8("digit in middle", 3, Qt::Key_9, none, QStringLiteral("01294567"), 4);
    edit8("keypad digit", 0, Qt::Key_5, Qt::KeypadModifier, QStringLiteral("51234567"), 1);
    edit8("letter F on last digit", 7, Qt::Key_F, none, QStringLiteral("0123456F"), 8);
    edit8("same digit is still an edit", 0, Qt::Key_0, none, digits, 1);
    edit8("C without Control is a digit", 2, Qt::Key_C, none, QStringLiteral("01C34567"), 3);
    refused8("Control+1", 0, Qt::Key_1, control);
    refused8("Alt+2", 1, Qt::Key_2, Qt::AltModifier);
    refused8("Shift+A", 0, Qt::Key_A, Qt::ShiftModifier);
    refused8("Control+B", 0, Qt::Key_B, control);
    refused8("keypad letter", 0, Qt::Key_D, Qt::KeypadModifier);
    refused8("letter G", 0, Qt::Key_G, none);
    refused8("space", 0, Qt::Key_Space, none);
    refused8("Return", 4, Qt::Key_Return, none);
    refused8("Escape", 4, Qt::Key_Escape, none);
    refused8("Up", 4, Qt::Key_Up, none);
    refused8("Down", 4, Qt::Key_Down, none);
    refused8("Control+A", 4, Qt::Key_A, control);
    refused8("Control+X", 4, Qt::Key_X, control);
    refused8("Control+Z", 4, Qt::Key_Z, control);
    refused8("V without Control", 4, Qt::Key_V, none);

    // Cursor keys go to the line edit.
    edit8("Left", 4, Qt::Key_Left, none, digits, 3);
    edit8("Right", 4, Qt::Key_Right, none, digits, 5);
    edit8("Home", 4, Qt::Key_Home, none, digits, 0);
    edit8("End", 4, Qt::Key_End, none, digits, 8);

    // Backspace and Delete reset a digit to the fill digit.
    refused8("Backspace at start", 0, Qt::Key_Backspace, none);
    edit8("Backspace in middle", 4, Qt::Key_Backspace, none, QStringLiteral("012F4567"), 3);
    edit8("Backspace at end", 8, Qt::Key_Backspace, none, QStringLiteral("0123456F"), 7);
    edit8("Delete at start", 0, Qt::Key_Delete, none, QStringLiteral("F1234567"), 1);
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

    // Control+V pastes hex digits in place; the cursor ends at the end of the text.
    *row("paste lower case at start")
        << 4 << 0xFF << keepText << false << 0 << 0 << QStringLiteral("abc") << int(Qt::Key_V)
        << control << QStringLiteral("ABCFFFFF") << 8 << true;
    *row("paste longer than the room")
        << 4 << 0xFF << digits << false << 4 << 0 << QStringLiteral("0123456789") << int(Qt::Key_V)
        << control << QStringLiteral("01230123") << 8 << true;
    *row("paste one digit in middle")
        << 4 << 0xFF << digits << false << 2 << 0 << QStringLiteral("e") << int(Qt::Key_V)
        << control << QStringLiteral("01E34567") << 8 << true;
    *row("paste over selection") << 4 << 0xFF << digits << false << 1 << 3
                                 << QStringLiteral("ABCDEF01") << int(Qt::Key_V) << control
                                 << QStringLiteral("0ABC4567") << 8 << true;
    *row("Control+Shift+V pastes")
        << 4 << 0xFF << digits << false << 0 << 0 << QStringLiteral("99") << int(Qt::Key_V)
        << int(Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("99234567") << 8 << true;
    *row("paste with a space") << 4 << 0xFF << digits << false << 0 << 0 << QStringLiteral("12 34")
                               << int(Qt::Key_V) << control << digits << 0 << false;
    *row("paste with a colon") << 4 << 0xFF << digits << false << 0 << 0 << QStringLiteral("12:34")
                               << int(Qt::Key_V) << control << digits << 0 << false;
    *row("paste with a newline") << 4 << 0xFF << digits << false << 0 << 0
                                 << QStringLiteral("1234\n") << int(Qt::Key_V) << control << digits
                                 << 0 << false;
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
        << 4 << 0xFF << QStringLiteral("123") << false << 3 << 0 << QStringLiteral("ABCDEFAB")
        << int(Qt::Key_V) << control << QStringLiteral("123ABCDE") << 8 << true;
    *row("paste running past short text")
        << 4 << 0xFF << QStringLiteral("123") << false << 1 << 0 << QStringLiteral("ABCDEFAB")
        << int(Qt::Key_V) << control << QStringLiteral("1ABCDEFA") << 8 << true;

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
    for (const auto &k : readOnlyKeys)
        *row(k.name) << 4 << 0xFF << digits << true << 4 << 0 << QStringLiteral("AB") << k.key
                     << k.modifiers << digits << 4 << false;
}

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
    edit->setByteCount(byteCount);
    edit->setFillByte(quint8(fill));
    if (initial != keepText)
        edit->setText(initial);
    edit->setReadOnly(readOnly);
    if (selLength > 0)
        edit->setSelection(selStart, selLength);
    else
        edit->setCursorPosition(selStart);
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(clipboard);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);

    QSignalSpy edited(edit, &QLineEdit::textEdited);
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(edit->text(), expected);
    QCOMPARE(edit->cursorPosition(), cursor);
    QCOMPARE(parent.keys.count(key), accepted ? 0 : 1);
    const bool cursorKey =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    if (accepted && !cursorKey) {
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.first().first().toString(), expected);
        QVERIFY(!edit->hasSelectedText());
    } else {
        QCOMPARE(edited.count(), 0);
    }
    if (selLength > 0 && !accepted)
        QCOMPARE(edit->selectedText(), initial.mid(selStart, selLength));
}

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

    QTest::keyClick(&edit, Qt::Key_9);
    QCOMPARE(edit.text(), QStringLiteral("12345678"));
    QCOMPARE(edit.cursorPosition(), 8);
    QCOMPARE(edited.count(), 8);
}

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

void TestQHexLineEdit::inputMethodIsRefused()
{
    QHexLineEdit edit;
    QLineEdit plain;
    for (QLineEdit *line : {static_cast<QLineEdit *>(&edit), &plain}) {
        line->setText(QStringLiteral("01234567"));
        line->setCursorPosition(0);
    }

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("AB"));
    QVERIFY(!QApplication::sendEvent(&edit, &commit));
    QCOMPARE(edit.text(), QStringLiteral("01234567"));
    // The same event does insert into a plain line edit.
    QInputMethodEvent plainCommit;
    plainCommit.setCommitString(QStringLiteral("AB"));
    QApplication::sendEvent(&plain, &plainCommit);
    QCOMPARE(plain.text(), QStringLiteral("AB01234567"));

    QInputMethodQueryEvent query(Qt::ImSurroundingText);
    QVERIFY(!QApplication::sendEvent(&edit, &query));
    QVERIFY(!query.value(Qt::ImSurroundingText).isValid());
}

void TestQHexLineEdit::middleButtonIsRefused()
{
    QHexLineEdit edit;
    edit.resize(200, 30);
    edit.setCursorPosition(8);
    const QPoint start(2, edit.height() / 2);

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
    QCOMPARE(edit.cursorPosition(), 0);
}

QTEST_MAIN(TestQHexLineEdit)
#include "tst_qhexlineedit.moc"

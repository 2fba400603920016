// The hex editor of the raw RDM dialogs: what a line shows, nibble entry at
// a fixed length, the cursor keys, the mouse, selection, read-only mode and
// scrolling through replies of a few hundred bytes.
#include "UI/HexEdit/HexEdit.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using Ostrel::UI::HexEdit;

namespace {

// Byte i holds i modulo 256, so a value shows which offset it came from: byte 399 of counting(400)
// is 399 - 256 = 143, or 0x8f.
QByteArray counting(int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char(i & 0xFF));
    return out;
}

// Plays "type:<text>" (characters typed) and "key:<sequence>" (one key with
// its modifiers, "Shift+Right", "Ctrl+End") on the editor.
void play(HexEdit& editor, const QStringList& steps)
{
    for (const QString& step : steps) {
        // mid(5) and mid(4) cut off "type:" and "key:". A step without the first prefix is taken
        // as a key step, so its first four characters are dropped unchecked.
        if (step.startsWith(QLatin1String("type:"))) {
            QTest::keyClicks(&editor, step.mid(5));
        } else {
            const QKeySequence sequence = QKeySequence::fromString(step.mid(4));
            // Only the first combination of the sequence is played, so each key step must name a
            // single key press.
            const int combined = sequence[0];
            // The combined value holds the key and its modifiers as bits of one integer. The mask
            // picks out the modifiers here and its complement leaves the bare key below:
            // "Ctrl+End" becomes Key_End with ControlModifier.
            const auto modifiers = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
            QTest::keyClick(&editor, Qt::Key(combined & ~Qt::KeyboardModifierMask), modifiers);
        }
    }
}

} // namespace

// Each test builds its own editor, so no cursor, selection or data carries over from one test or
// data row to the next.
class tst_HexEdit : public QObject {
    Q_OBJECT
private slots:
    void lineText_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("caps");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        // Each missing byte takes three blanks, two digits and a separator. Four bytes of data
        // leave 16 - 4 = 12 places to fill, which keeps the character column aligned with that of
        // a full line.
        const QString blanks(3 * 12, QLatin1Char(' '));
        QTest::newRow("first line: address, 16 lower-case bytes, characters")
            << counting(20) << false << 0
            << QStringLiteral("0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................");
        QTest::newRow("short last line is padded, characters follow")
            << counting(20) << false << 1
            << QStringLiteral("0010  10 11 12 13") + QString(3 * 12, QLatin1Char(' ')) + QStringLiteral("  ....");
        // The length is passed explicitly, and 0xab, which is not printable ASCII, is expected as
        // a dot.
        QTest::newRow("printable bytes as characters") << QByteArray("Dim\xAB", 4) << false << 0
            << QStringLiteral("0000  44 69 6d ab") + blanks + QStringLiteral("  Dim.");
        QTest::newRow("upper-case digits on request") << QByteArray("\xAB\xCD", 2) << true << 0
            << QStringLiteral("0000  AB CD") + QString(3 * 14, QLatin1Char(' ')) + QStringLiteral("  ..");
        QTest::newRow("past the data: nothing") << counting(16) << false << 1 << QString();
        QTest::newRow("address grows past 0xffff") << counting(0x10001) << false << 0x1000
            << QStringLiteral("10000  00") + QString(3 * 15, QLatin1Char(' ')) + QStringLiteral("  .");
    }
    void lineText()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, caps);
        QFETCH(int, line);
        QFETCH(QString, text);
        HexEdit editor;
        editor.setHexCaps(caps);
        editor.setData(data);
        QCOMPARE(editor.lineText(line), text);
    }

    void editing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("expected");
        // The cursor counts nibbles, not bytes: position 2n is the high digit of byte n and 2n + 1
        // the low one. The next column is the number of dataChanged signals, one for each digit
        // that is accepted.
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<int>("changes");

        QTest::newRow("two digits fill the first byte")
            << QByteArray(2, '\0') << false << QStringList { "type:a5" } << QByteArray("\xa5\x00", 2) << qint64(2) << 2;
        QTest::newRow("upper-case digits are taken")
            << QByteArray(1, '\0') << false << QStringList { "type:F" } << QByteArray("\xf0", 1) << qint64(1) << 1;
        QTest::newRow("other characters change nothing")
            << QByteArray(2, '\x11') << false << QStringList { "type:gx -" } << QByteArray(2, '\x11') << qint64(0) << 0;
        // One byte has only positions 0 and 1. The 1 goes into the high nibble; the 2 and then the
        // 3 both land in the low one, because the cursor cannot move past it. That makes 0x13 and
        // three signals.
        QTest::newRow("fixed length: the last nibble is overwritten again")
            << QByteArray(1, '\0') << false << QStringList { "type:123" } << QByteArray("\x13", 1) << qint64(1) << 3;
        QTest::newRow("right, then the low nibble")
            << QByteArray(2, '\0') << false << QStringList { "key:Right", "type:7" } << QByteArray("\x07\x00", 2)
            << qint64(2) << 1;
        QTest::newRow("left stops at the start")
            << QByteArray(2, '\0') << false << QStringList { "key:Left", "type:9" } << QByteArray("\x90\x00", 2)
            << qint64(1) << 1;
        // Down adds 32 nibbles, so the cursor goes from 0 to 32, the high digit of byte 16. Two
        // typed digits then move it to 34.
        QTest::newRow("down one line is 16 bytes")
            << QByteArray(20, '\0') << false << QStringList { "key:Down", "type:ff" }
            << QByteArray(16, '\0') + QByteArray(1, '\xff') + QByteArray(3, '\0') << qint64(34) << 2;
        // 20 bytes end at nibble 39. The second Down would reach 64, and the cursor stays at 32
        // rather than jumping to the last nibble.
        QTest::newRow("down from the last line stays")
            << QByteArray(20, '\0') << false << QStringList { "key:Down", "key:Down" } << QByteArray(20, '\0')
            << qint64(32) << 0;
        QTest::newRow("up from the first line stays")
            << QByteArray(20, '\0') << false << QStringList { "key:Right", "key:Up" } << QByteArray(20, '\0')
            << qint64(1) << 0;
        // End goes to the low digit of the line's last byte, nibble 31, and Down adds 32 to give
        // 63.
        QTest::newRow("end of line, then up and down keep the column")
            << QByteArray(40, '\0') << false << QStringList { "key:End", "key:Down" } << QByteArray(40, '\0') << qint64(63)
            << 0;
        // Ctrl+End reaches nibble 79, the last of 40 bytes. The third line begins at byte 32, so
        // Home goes back to nibble 64.
        QTest::newRow("end of data, home of line")
            << QByteArray(40, '\0') << false << QStringList { "key:Ctrl+End", "key:Home" } << QByteArray(40, '\0')
            << qint64(64) << 0;
        QTest::newRow("read-only: the cursor moves, nothing changes")
            << QByteArray(2, '\0') << true << QStringList { "key:Right", "type:ab" } << QByteArray(2, '\0') << qint64(1)
            << 0;
        QTest::newRow("no data: typing does nothing")
            << QByteArray() << false << QStringList { "type:12", "key:Right", "key:Down" } << QByteArray() << qint64(0)
            << 0;
    }
    void editing()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, expected);
        QFETCH(qint64, cursor);
        QFETCH(int, changes);

        HexEdit editor;
        editor.setData(data);
        editor.setReadOnly(readOnly);
        // The spy is attached after the set-up calls, so the count covers the played steps alone.
        QSignalSpy changed(&editor, &HexEdit::dataChanged);
        play(editor, steps);
        QCOMPARE(editor.data(), expected);
        // Holds each row to the fixed-length rule, even if its expected bytes were written with
        // another length.
        QCOMPARE(editor.data().size(), data.size());
        QCOMPARE(editor.cursorPosition(), cursor);
        QCOMPARE(changed.count(), changes);
    }

    void setDataIsNoEdit()
    {
        HexEdit editor;
        QSignalSpy changed(&editor, &HexEdit::dataChanged);
        editor.setData(counting(3));
        // Nibble 5 is the low digit of the third byte, which the two-byte data set next no longer
        // has. Position 0 afterwards shows that the cursor is reset; clamping would have given 3.
        editor.setCursorPosition(5);
        editor.setData(counting(2));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(editor.cursorPosition(), qint64(0));
    }

    void selection_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("start");
        // Start and end count bytes, and the end is exclusive. The byte under the cursor belongs
        // to the selection: two Shift+Right steps put the cursor on nibble 2, in byte 1, so the
        // end is 2. Shift+Down puts it in byte 16, so the end is 17.
        QTest::addColumn<qint64>("end");
        QTest::newRow("shift right over a byte boundary") << QStringList { "key:Shift+Right", "key:Shift+Right" }
                                                         << qint64(0) << qint64(2);
        QTest::newRow("shift down: a line of bytes") << QStringList { "key:Shift+Down" } << qint64(0) << qint64(17);
        QTest::newRow("a plain move drops it") << QStringList { "key:Shift+Right", "key:Shift+Right", "key:Right" }
                                               << qint64(0) << qint64(0);
        QTest::newRow("select all") << QStringList { "key:Ctrl+A" } << qint64(0) << qint64(40);
    }
    void selection()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        HexEdit editor;
        editor.setData(counting(40));
        play(editor, steps);
        QCOMPARE(editor.selectionStart(), start);
        QCOMPARE(editor.selectionEnd(), end);
        QCOMPARE(editor.selectedData(), counting(40).mid(int(start), int(end - start)));
    }

    void mousePlacesCursor()
    {
        HexEdit editor;
        editor.resize(900, 200);
        editor.setData(QByteArray(40, '\0'));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        // The positions cover a low digit, the very first digit, a digit on the second line (33 is
        // in byte 16) and the last digit of the data.
        for (qint64 nibble : { qint64(5), qint64(0), qint64(33), qint64(79) }) {
            const QRect cell = editor.nibbleRect(nibble);
            QVERIFY(cell.isValid());
            // Mouse events go to the viewport, whose coordinates nibbleRect() uses, while key
            // events go to the editor itself.
            QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QCOMPARE(editor.cursorPosition(), nibble);
        }
        // Typing goes where the mouse put the cursor.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, editor.nibbleRect(3).center());
        QTest::keyClicks(&editor, "c");
        // Nibble 3 is the low digit of byte 1, so the "c" leaves the high digit at 0.
        QCOMPARE(editor.data().at(1), '\x0c');

        // A drag selects the bytes it passes.
        QTest::mousePress(editor.viewport(), Qt::LeftButton, Qt::NoModifier, editor.nibbleRect(2).center());
        // A move is caused by no button, so the left one is given only as held down, which marks
        // this as a drag. sendEvent() delivers it at once, before the release below.
        QMouseEvent move(QEvent::MouseMove, editor.nibbleRect(9).center(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &move);
        QTest::mouseRelease(editor.viewport(), Qt::LeftButton, Qt::NoModifier, editor.nibbleRect(9).center());
        // Nibble 2 lies in byte 1 and nibble 9 in byte 4, so the drag selects bytes 1 to 4, with 5
        // as the exclusive end.
        QCOMPARE(editor.selectionStart(), qint64(1));
        QCOMPARE(editor.selectionEnd(), qint64(5));

        // Below the last line: the end of the data.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(editor.nibbleRect(0).center().x(), editor.viewport()->height() - 2));
        // The click is in the column of nibble 0, yet the cursor goes to the last nibble, 79, and
        // not to 64 at the start of the last line.
        QCOMPARE(editor.cursorPosition(), qint64(79));
    }

    void scrollsToTheCursor()
    {
        HexEdit editor;
        editor.resize(600, 120);
        editor.setData(counting(400));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.lineCount(), 25);
        // The window must be too low for all 25 lines; otherwise nothing would scroll and the
        // checks below would prove nothing.
        QVERIFY(editor.verticalScrollBar()->maximum() > 0);
        QCOMPARE(editor.verticalScrollBar()->value(), 0);

        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor.cursorPosition(), qint64(799));
        QVERIFY(editor.verticalScrollBar()->value() > 0);
        const QRect cell = editor.nibbleRect(799);
        // nibbleRect() has to take the scroll position into account, or the cell of the last line
        // would lie below the viewport.
        QVERIFY(editor.viewport()->rect().contains(cell));
        // The last byte is still editable after scrolling.
        QTest::keyClicks(&editor, "a");
        // Nibble 799 is the low digit of byte 399, so 0x8f becomes 0x8a. The cast avoids comparing
        // a char that may be signed.
        QCOMPARE(quint8(editor.data().at(399)), quint8(0x8a));

        QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(editor.verticalScrollBar()->value(), 0);
        QTest::keyClick(&editor, Qt::Key_PageDown);
        // Nibble 32 starts the second line, so a page must move the cursor further than one Down
        // would.
        QVERIFY(editor.cursorPosition() > 32);
        QVERIFY(editor.viewport()->rect().contains(editor.nibbleRect(editor.cursorPosition())));
    }

    void colours()
    {
        HexEdit editor;
        editor.setSelectionColor(QColor(100, 100, 100));
        editor.setAddressAreaColor(QColor(40, 40, 40));
        editor.resize(600, 120);
        editor.setData(counting(32));
        editor.setSelection(0, 32);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QImage shot = editor.viewport()->grab().toImage();
        // The address column's background and a selected byte's background.
        QCOMPARE(QColor(shot.pixel(1, 1)), QColor(40, 40, 40));
        const QRect cell = editor.nibbleRect(0);
        // Two cell widths to the right of the first digit is the gap after byte 0. No digit is
        // drawn there, so the pixel shows the pure background, and the selection colour has to
        // fill the gap too.
        QCOMPARE(QColor(shot.pixel(cell.left() + 2 * cell.width() + 1, cell.top() + 1)), QColor(100, 100, 100));
    }
};

QTEST_MAIN(tst_HexEdit)
#include "tst_HexEdit.moc"

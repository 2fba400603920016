/*
 * Shows a byte array as lines of address, hex digits and characters, and lets the keyboard and
 * mouse select bytes and overwrite digits without changing the length. Positions come in two
 * units: the cursor counts nibbles, two per byte, while the selection and its anchor count bytes.
 * Cursor keys and the mouse produce a target nibble for moveCursor, which clamps it, adjusts the
 * selection, scrolls and requests a repaint. Painting and hit testing share one column arithmetic
 * based on the measured character width. A change of data size, bytes per line, font or viewport
 * size has to be followed by updateScrollBars.
 */
#include "UI/HexEdit/HexEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace Ostrel::UI {

namespace {

// Room left of the address and between the three areas, in characters.
constexpr int kGapChars = 1;
// A byte in the hex area takes its two digits and a blank.
constexpr int kCharsPerByte = 3;

// Masks to the low four bits, so callers pass the whole byte for its second digit: 0xA7 gives 'a'
// from value >> 4 and '7' from value itself.
char hexDigit(int value, bool caps)
{
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    return (caps ? upper : lower)[value & 0x0F];
}

// Returns -1 for anything but a hex digit; overwriteNibble refuses negative values, so such a key
// is left to the base class.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Gives exactly one character for each byte, so the character area keeps one column per byte;
// control bytes and everything from 0x7F up become a dot.
QChar printable(char byte)
{
    const uchar u = uchar(byte);
    return (u >= 0x20 && u < 0x7F) ? QChar(u) : QChar('.');
}

} // namespace

HexEdit::HexEdit(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    QFont font(QStringLiteral("Source Code Pro"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // The pitch set above is only a request. QFontInfo describes the font really found, and the
    // column arithmetic needs every character to be equally wide.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Small enough that 16 bytes and their characters fit the raw dialogs.
    font.setPointSize(9);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    measure();
}

// Replaces the content and starts afresh at the first byte with no selection. It does not emit
// dataChanged, which is sent only when a digit is typed.
void HexEdit::setData(const QByteArray& data)
{
    m_data = data;
    m_cursor = 0;
    m_anchor = -1;
    m_selectionStart = m_selectionEnd = 0;
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

// Stops typed digits only; setData still replaces the content. The repaint is needed because the
// cursor is drawn differently in each mode.
void HexEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    viewport()->update();
}

void HexEdit::setBytesPerLine(int count)
{
    // At least one, because line and column calculations divide by this. The cursor is a nibble
    // index, so it stays on its byte while that byte may move to another line, hence the scroll
    // below.
    m_bytesPerLine = std::max(1, count);
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
}

void HexEdit::setHexCaps(bool caps)
{
    m_hexCaps = caps;
    viewport()->update();
}

void HexEdit::setSelectionColor(const QColor& colour)
{
    m_selectionColour = colour;
    viewport()->update();
}

void HexEdit::setAddressAreaColor(const QColor& colour)
{
    m_addressColour = colour;
    viewport()->update();
}

void HexEdit::setCursorPosition(qint64 nibble)
{
    moveCursor(nibble, false);
}

qint64 HexEdit::selectionStart() const { return m_selectionStart; }

qint64 HexEdit::selectionEnd() const { return m_selectionEnd; }

// The selection is half open: the byte at the end position is not part of it, so equal ends give
// an empty result.
QByteArray HexEdit::selectedData() const
{
    return m_data.mid(int(m_selectionStart), int(m_selectionEnd - m_selectionStart));
}

// Accepts the ends in either order and beyond the data: with 10 bytes, (12, 4) is clamped to (10,
// 4) and swapped to 4 up to 10. The cursor does not move. The anchor goes to the lower end, from
// which a later Shift move extends.
void HexEdit::setSelection(qint64 start, qint64 end)
{
    const qint64 size = m_data.size();
    start = std::clamp<qint64>(start, 0, size);
    end = std::clamp<qint64>(end, 0, size);
    if (end < start)
        std::swap(start, end);
    m_selectionStart = start;
    m_selectionEnd = end;
    m_anchor = start == end ? -1 : start;
    viewport()->update();
}

// ---------------------------------------------------------------- geometry

void HexEdit::measure()
{
    // The three font measures must be set before updateScrollBars, which derives the line width
    // and the number of visible lines from them.
    const QFontMetrics metrics(font());
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
    updateScrollBars();
    updateGeometry();
}

int HexEdit::addressDigits() const
{
    // At least four digits; more once the data needs them.
    int digits = 4;
    // The last address decides the width: 65536 bytes end at 0xFFFF and fit four digits, one byte
    // more ends at 0x10000 and needs five. The hex and character areas then shift right by one
    // character.
    qint64 last = std::max<qint64>(0, m_data.size() - 1);
    while ((last >> (4 * digits)) != 0)
        ++digits;
    return digits;
}

// With four address digits the hex area starts at character 1 + 4 + 2 = 7. For 16 bytes per line
// the character area then starts at 7 + 48 + 1 = 56, and the line is 56 + 17 = 73 characters wide.
int HexEdit::hexLeft() const { return (kGapChars + addressDigits() + kGapChars * 2) * m_charWidth; }

int HexEdit::textLeft() const { return hexLeft() + (m_bytesPerLine * kCharsPerByte + kGapChars) * m_charWidth; }

int HexEdit::lineWidth() const { return textLeft() + (m_bytesPerLine + kGapChars) * m_charWidth; }

int HexEdit::lineCount() const
{
    // Rounds up so that a partly filled last line counts: 17 bytes at 16 per line give 2. Empty
    // data gives 0.
    return int((m_data.size() + m_bytesPerLine - 1) / m_bytesPerLine);
}

int HexEdit::firstVisibleLine() const { return verticalScrollBar()->value(); }

// Counts whole lines only, and at least one so that paging still moves in a very low viewport.
int HexEdit::visibleLines() const { return std::max(1, viewport()->height() / m_lineHeight); }

// Also 0 for empty data, where no nibble exists, so code that goes on to read a byte has to test
// for empty data itself.
qint64 HexEdit::lastNibble() const { return std::max<qint64>(0, qint64(m_data.size()) * 2 - 1); }

QString HexEdit::addressText(qint64 address) const
{
    QString text = QString::number(address, 16).rightJustified(addressDigits(), QLatin1Char('0'));
    return m_hexCaps ? text.toUpper() : text;
}

// The cell of one digit in viewport coordinates, with scrolling taken off; it may lie outside the
// viewport, which ensureCursorVisible relies on. At 16 bytes per line nibble 35 is the low digit
// of byte 17: second line, column 1, so 1 * 3 + 1 = 4 characters right of the hex area's left
// edge.
QRect HexEdit::nibbleRect(qint64 nibble) const
{
    if (nibble < 0 || nibble > lastNibble() || m_data.isEmpty())
        return QRect();
    const qint64 byte = nibble / 2;
    const int line = int(byte / m_bytesPerLine) - firstVisibleLine();
    const int column = int(byte % m_bytesPerLine);
    const int x = hexLeft() + (column * kCharsPerByte + int(nibble % 2)) * m_charWidth - horizontalScrollBar()->value();
    return QRect(x, line * m_lineHeight, m_charWidth, m_lineHeight);
}

// The reverse of nibbleRect, which also accepts the character area, where a hit means the byte's
// high nibble. The address area and the gaps give -1. In the hex area character 5 is byte 5 / 3 =
// 1, and its remainder 2 is capped to 1, the low nibble.
qint64 HexEdit::nibbleAt(const QPoint& point) const
{
    if (m_data.isEmpty() || point.y() < 0)
        return -1;
    const int x = point.x() + horizontalScrollBar()->value();
    const qint64 line = firstVisibleLine() + point.y() / m_lineHeight;
    qint64 byteInLine = -1;
    int half = 0;
    if (x >= hexLeft() && x < textLeft() - kGapChars * m_charWidth) {
        const int chars = (x - hexLeft()) / m_charWidth;
        byteInLine = chars / kCharsPerByte;
        half = std::min(1, chars % kCharsPerByte); // the blank after a byte counts as its low nibble
    } else if (x >= textLeft() && x < textLeft() + m_bytesPerLine * m_charWidth) {
        byteInLine = (x - textLeft()) / m_charWidth;
    } else {
        return -1;
    }
    const qint64 byte = line * m_bytesPerLine + byteInLine;
    if (byte >= m_data.size())
        return lastNibble(); // below or right of the last byte: its end
    return byte * 2 + half;
}

// Builds one line as plain text in the same columns as the painted one, less the blank at its left
// edge. A line number outside the data gives an empty string.
QString HexEdit::lineText(int line) const
{
    const qint64 start = qint64(line) * m_bytesPerLine;
    if (line < 0 || start >= m_data.size())
        return QString();
    const int count = int(std::min<qint64>(m_bytesPerLine, m_data.size() - start));
    QString hex;
    QString text;
    for (int i = 0; i < m_bytesPerLine; ++i) {
        if (i < count) {
            const uchar byte = uchar(m_data.at(int(start) + i));
            hex += QLatin1Char(hexDigit(byte >> 4, m_hexCaps));
            hex += QLatin1Char(hexDigit(byte, m_hexCaps));
            text += printable(char(byte));
        } else {
            // Bytes missing from a short last line are filled with blanks, so its characters still
            // start in the same column as on full lines.
            hex += QLatin1String("  ");
        }
        if (i + 1 < m_bytesPerLine)
            hex += QLatin1Char(' ');
    }
    return addressText(start) + QLatin1String("  ") + hex + QLatin1String("  ") + text;
}

QSize HexEdit::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return QSize(lineWidth() + verticalScrollBar()->sizeHint().width() + frame, 8 * m_lineHeight + frame);
}

QSize HexEdit::minimumSizeHint() const
{
    return QSize(textLeft() / 2, 3 * m_lineHeight + 2 * frameWidth());
}

// The vertical bar counts lines and the horizontal one pixels. With 100 lines and 10 visible the
// vertical range is 0 to 90, so the last line can reach the bottom but not scroll past it. Setting
// a range also pulls the current value back inside it.
void HexEdit::updateScrollBars()
{
    const int lines = lineCount();
    const int shown = visibleLines();
    verticalScrollBar()->setRange(0, std::max(0, lines - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, lineWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_charWidth);
}

void HexEdit::ensureCursorVisible()
{
    if (m_data.isEmpty())
        return;
    const int line = int(m_cursor / 2 / m_bytesPerLine);
    const int first = firstVisibleLine();
    const int shown = visibleLines();
    if (line < first)
        verticalScrollBar()->setValue(line);
    else if (line >= first + shown)
        verticalScrollBar()->setValue(line - shown + 1);

    // The cell already has the scroll offset taken off, so a negative left edge is exactly the
    // distance to scroll back.
    const QRect cell = nibbleRect(m_cursor);
    if (cell.left() < 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
    else if (cell.right() >= viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.right() - viewport()->width() + 1);
}

// ---------------------------------------------------------------- editing

void HexEdit::moveCursor(qint64 nibble, bool select)
{
    // Taken before the cursor changes, because a new selection is anchored at the byte the cursor
    // leaves.
    const qint64 before = m_cursor / 2;
    m_cursor = std::clamp<qint64>(nibble, 0, lastNibble());
    const qint64 byte = m_cursor / 2;
    if (select && !m_data.isEmpty()) {
        if (m_anchor < 0)
            m_anchor = before;
        // Both the anchor's byte and the cursor's byte belong to the selection, whichever comes
        // first: from byte 3 back to byte 1 it is 1 up to 4, so three bytes. The anchor stays put
        // while the selection is extended, which lets it shrink and turn round.
        m_selectionStart = std::min(m_anchor, byte);
        m_selectionEnd = std::max(m_anchor, byte) + 1;
    } else {
        m_anchor = -1;
        m_selectionStart = m_selectionEnd = 0;
    }
    ensureCursorVisible();
    viewport()->update();
}

// Returns false when nothing was written, so that keyPressEvent passes the key on. An even cursor
// position is the high nibble: typing A over 0x3C gives 0xAC there and 0x3A on the low nibble.
bool HexEdit::overwriteNibble(int value)
{
    if (m_readOnly || m_data.isEmpty() || value < 0)
        return false;
    const int byte = int(m_cursor / 2);
    uchar current = uchar(m_data.at(byte));
    if (m_cursor % 2 == 0)
        current = uchar((current & 0x0F) | (value << 4));
    else
        current = uchar((current & 0xF0) | value);
    m_data[byte] = char(current);
    // The cursor stays on the last nibble: the length is fixed.
    moveCursor(m_cursor + 1, false);
    // Sent after the byte is stored and the cursor has moved on, so a connected slot sees the
    // finished state.
    emit dataChanged();
    return true;
}

void HexEdit::keyPressEvent(QKeyEvent* event)
{
    // Distances are in nibbles: 16 bytes make a line of 32. From cursor 37 the line runs from 32
    // to 63; on a short last line the end lies beyond the data and moveCursor clamps it.
    const qint64 line = qint64(m_bytesPerLine) * 2;
    const qint64 page = line * visibleLines();
    const qint64 lineStart = (m_cursor / line) * line;
    const qint64 lineEnd = lineStart + line - 1;

    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        qint64 target;
    };
    // Each row pairs a plain move with its selecting form, and both share one target. Left and
    // right step by one digit, not by one byte. Targets may lie outside the data here.
    const Move moves[] = {
        { QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, m_cursor + 1 },
        { QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, m_cursor - 1 },
        { QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, m_cursor + line },
        { QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, m_cursor - line },
        { QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, lineStart },
        { QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, lineEnd },
        { QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, m_cursor + page },
        { QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, m_cursor - page },
        { QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 0 },
        { QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, lastNibble() },
    };
    for (const Move& m : moves) {
        if (event->matches(m.move) || event->matches(m.select)) {
            // A line down from the last line stays where it is rather than
            // jumping to the end of a shorter line.
            qint64 target = m.target;
            // With 20 bytes at 16 per line the last nibble is 39; down from nibble 10 would be 42,
            // so the cursor stays at 10. Page moves have no such exception and are clamped to the
            // first or last nibble.
            if ((m.target > lastNibble() && (m.move == QKeySequence::MoveToNextLine))
                || (m.target < 0 && m.move == QKeySequence::MoveToPreviousLine))
                target = m_cursor;
            moveCursor(target, event->matches(m.select));
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        setSelection(0, m_data.size());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // With no selection the byte under the cursor is copied. The bytes go out as
        // blank-separated lower-case pairs, whatever setHexCaps chose.
        QByteArray bytes = selectedData();
        if (bytes.isEmpty() && !m_data.isEmpty())
            bytes = m_data.mid(int(m_cursor / 2), 1);
        QApplication::clipboard()->setText(QString::fromLatin1(bytes.toHex(' ')));
        event->accept();
        return;
    }
    const QString text = event->text();
    // Shift is left out of the test so that capital A to F can be typed, while shortcuts with the
    // other modifiers never change a byte.
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (overwriteNibble(hexValue(text.at(0)))) {
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HexEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A click in the address area or a gap gives -1 and leaves cursor and selection alone, though
    // the widget still takes the focus.
    const qint64 nibble = nibbleAt(event->pos());
    if (nibble >= 0)
        moveCursor(nibble, event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void HexEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const qint64 nibble = nibbleAt(event->pos());
    // Acts only when the pointer reaches another byte; otherwise a slight movement during a plain
    // click would select the byte under it.
    if (nibble >= 0 && nibble / 2 != m_cursor / 2)
        moveCursor(nibble, true);
    event->accept();
}

// ---------------------------------------------------------------- painting

void HexEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
    painter.setFont(font());

    const int scrollX = horizontalScrollBar()->value();
    // The shaded strip ends one character before the hex area and moves with the horizontal
    // scroll; once scrolled out its width is held at 0.
    const int addressRight = hexLeft() - kGapChars * m_charWidth - scrollX;
    painter.fillRect(QRect(0, 0, std::max(0, addressRight), viewport()->height()), m_addressColour);

    const int first = firstVisibleLine();
    // One line more than fits whole, to fill the remainder at the bottom: a viewport of 100 pixels
    // with lines of 15 shows 6 whole lines and part of a seventh.
    const int last = std::min(lineCount(), first + visibleLines() + 1);
    const QColor text = colours.color(QPalette::Text);
    for (int line = first; line < last; ++line) {
        const int y = (line - first) * m_lineHeight;
        const qint64 start = qint64(line) * m_bytesPerLine;
        painter.setPen(text);
        painter.drawText(kGapChars * m_charWidth - scrollX, y + m_ascent, addressText(start));

        const int count = int(std::min<qint64>(m_bytesPerLine, m_data.size() - start));
        for (int i = 0; i < count; ++i) {
            const qint64 byte = start + i;
            const uchar value = uchar(m_data.at(int(byte)));
            const int hexX = hexLeft() + i * kCharsPerByte * m_charWidth - scrollX;
            const int charX = textLeft() + i * m_charWidth - scrollX;
            if (byte >= m_selectionStart && byte < m_selectionEnd) {
                // The blank after a selected byte is filled too when the next
                // byte on the line is selected, so a selection reads as one band.
                const bool joined = i + 1 < count && byte + 1 < m_selectionEnd;
                painter.fillRect(QRect(hexX, y, (joined ? 3 : 2) * m_charWidth, m_lineHeight), m_selectionColour);
                painter.fillRect(QRect(charX, y, m_charWidth, m_lineHeight), m_selectionColour);
            }
            painter.setPen(text);
            QString digits;
            digits += QLatin1Char(hexDigit(value >> 4, m_hexCaps));
            digits += QLatin1Char(hexDigit(value, m_hexCaps));
            painter.drawText(hexX, y + m_ascent, digits);
            painter.drawText(charX, y + m_ascent, QString(printable(char(value))));
        }
    }

    // Drawn last, over the digits. An editable cursor is a filled block that hides its digit, so
    // the digit is drawn again in the background colour; a read-only one is just a line under it.
    if (!m_data.isEmpty() && hasFocus()) {
        const QRect cell = nibbleRect(m_cursor);
        const uchar value = uchar(m_data.at(int(m_cursor / 2)));
        const int nibble = m_cursor % 2 == 0 ? value >> 4 : value & 0x0F;
        if (m_readOnly) {
            painter.setPen(text);
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        } else {
            painter.fillRect(cell, text);
            painter.setPen(colours.color(QPalette::Base));
            painter.drawText(cell.left(), cell.top() + m_ascent, QString(QLatin1Char(hexDigit(nibble, m_hexCaps))));
        }
    }
}

void HexEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// A new font changes the character cell on which all columns and line heights rest, so it is
// measured again.
void HexEdit::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure();
}

// The cursor is painted only while the widget has the focus, so gaining or losing it needs a
// repaint.
void HexEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void HexEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace Ostrel::UI

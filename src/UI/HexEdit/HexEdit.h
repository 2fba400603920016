#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QRect>

namespace Ostrel::UI {

// A hex editor for RDM parameter data: an address column, the bytes as
// two-digit hex numbers (16 to a line by default) and their printable
// characters. The data has a fixed length: digits typed overwrite the nibble
// under the cursor and the cursor moves on; nothing is inserted or removed.
// The cursor moves by nibble with the arrow keys (a line up or down, to the
// line's start or end, by page, to either end of the data) and is placed
// with the mouse; Shift with a cursor key or a drag selects whole bytes.
// A read-only editor moves and selects but changes nothing.
class HexEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HexEdit(QWidget* parent = nullptr);

    // Replaces the data; the cursor goes to the start, the selection is
    // cleared. No dataChanged: only edits of the user report.
    void setData(const QByteArray& data);
    QByteArray data() const { return m_data; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Bytes shown on one line (at least 1).
    void setBytesPerLine(int count);
    int bytesPerLine() const { return m_bytesPerLine; }

    // Upper- or lower-case hex digits in the view; typed digits are taken in
    // either case.
    void setHexCaps(bool caps);
    bool hexCaps() const { return m_hexCaps; }

    void setSelectionColor(const QColor& colour);
    QColor selectionColor() const { return m_selectionColour; }
    void setAddressAreaColor(const QColor& colour);
    QColor addressAreaColor() const { return m_addressColour; }

    // The cursor as a nibble index: byte i's high nibble is 2i, its low one
    // 2i + 1. Clamped to the data.
    qint64 cursorPosition() const { return m_cursor; }
    void setCursorPosition(qint64 nibble);

    // The selected bytes as [start, end); start == end when nothing is
    // selected.
    qint64 selectionStart() const;
    qint64 selectionEnd() const;
    QByteArray selectedData() const;
    void setSelection(qint64 start, qint64 end);

    // The text one line shows (address, hex digits, characters), as painted;
    // a line past the data is empty.
    QString lineText(int line) const;
    int lineCount() const;

    // Where a nibble is painted, in viewport coordinates, and which nibble a
    // viewport point falls on (-1 for none). Mouse placement uses these.
    QRect nibbleRect(qint64 nibble) const;
    qint64 nibbleAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After every edit of the user, once per changed nibble.
    void dataChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void measure();
    void updateScrollBars();
    void ensureCursorVisible();
    // Moves the cursor; with `select` the selection runs from the anchor to
    // the cursor's byte, otherwise the selection is dropped and the anchor
    // follows.
    void moveCursor(qint64 nibble, bool select);
    bool overwriteNibble(int value);
    qint64 lastNibble() const;
    int addressDigits() const;
    int hexLeft() const;   // x of the first hex digit, before scrolling
    int textLeft() const;  // x of the first character column
    int lineWidth() const; // whole line, before scrolling
    int firstVisibleLine() const;
    int visibleLines() const;
    QString addressText(qint64 address) const;

    QByteArray m_data;
    bool m_readOnly = false;
    int m_bytesPerLine = 16;
    bool m_hexCaps = false;
    QColor m_selectionColour { 100, 100, 100 };
    QColor m_addressColour { 40, 40, 40 };
    qint64 m_cursor = 0;
    qint64 m_anchor = -1; // byte the selection started from; -1 none
    qint64 m_selectionStart = 0;
    qint64 m_selectionEnd = 0;
    int m_charWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;
};

} // namespace Ostrel::UI

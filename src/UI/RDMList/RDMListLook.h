#pragma once
// The looks of the RDM device list and its configuration panel: colours,
// text styles and alignments, in the script-driven list's own terms. A
// style word holds bold in bit 0, italic in bit 1 and, from 256 up, the
// point size in the bits above; alignment 0x84 is centred both ways, 0x81
// left and vertically centred.

#include <QColor>

namespace Ostrel::UI::RDMListLook {

inline const QColor RDM_HEADER_COLOR(255, 230, 100); // the device list's label row
inline const QColor RDM_DEV_COLOR(220, 220, 220);    // texts of responder rows
inline const QColor kPanelHeaderColour(255, 241, 186);
inline const QColor kSelectedColour(255, 0, 255);
inline const QColor kWhite(255, 255, 255);
inline const QColor kRed(255, 0, 0);

constexpr int kTextStyle = 2560;     // 10 point
constexpr int kBoldTextStyle = 2561; // 10 point bold
constexpr int kTitleStyle = 3072;    // 12 point
constexpr int kSelectedStyle = 3074; // 12 point italic
constexpr int kItalicStyle = 2;      // italic at the current size
constexpr int kCentred = 0x84;
constexpr int kLeft = 0x81;
constexpr int kRowHeight = 24;

} // namespace Ostrel::UI::RDMListLook

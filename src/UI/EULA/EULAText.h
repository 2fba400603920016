/*
 * Holds the licence text as one compile-time HTML string, which EULADialog decodes with
 * QString::fromUtf8 and hands to its text browser. The wording and the dialog depend on each
 * other: the text promises that Accept agrees, that Decline closes the program, and that scrolling
 * to the end enables Accept, so a change to those buttons or to the scroll rule needs the matching
 * sentence changed here.
 */
#pragma once

// The agreement shown by the end-user agreement dialog, as rich text.
namespace Ostrel::UI {
// The compiler joins the adjacent literals with nothing between them, and the lines break at a
// fixed width, often inside a word: "Softwa" and "re" become "Software". A blank needed at a break
// must therefore stand inside one of the quotes, and a blank added at a break inside a word would
// show up in the agreement. Quotation marks in the text are escaped so they don't end the literal.
// Being inline, the array can be included from several sources and still be one object.
inline constexpr char kEulaHtml[] =
    "<html><body><h3>1. Licence</h3><p>This agreement is between you and the maker of Ostrel (the \"Softwa"
    "re\"). By pressing Accept you agree to its terms. If you do not agree, press Decline; the Software th"
    "en closes and does not start.</p><h3>2. Use</h3><p>You may install and use the Software on any compu"
    "ter you own or control, to discover, configure and monitor lighting-control equipment on networks yo"
    "u are permitted to operate. You may not sell, rent or sublicense the Software.</p><h3>3. Networks an"
    "d equipment</h3><p>The Software sends and receives Art-Net, sACN, RDM and node configuration traffic"
    " on the network interfaces you select. Changing a node's configuration, addressing or personality ta"
    "kes effect on the equipment at once. Only operate the Software on networks and equipment you are res"
    "ponsible for, and never during a performance unless you are prepared for the result of every change "
    "you make.</p><h3>4. Safety</h3><p>Lighting equipment can move, heat up and emit intense light. RDM c"
    "ommands such as identify, reset or lamp control can make fixtures act unexpectedly. Keep people clea"
    "r of equipment you are controlling and observe the safety instructions of its manufacturer.</p><h3>5"
    ". No warranty</h3><p>The Software is provided \"as is\", without warranty of any kind, express or impl"
    "ied, including but not limited to the warranties of merchantability, fitness for a particular purpos"
    "e and non-infringement. The whole risk as to the quality and performance of the Software is with you"
    ".</p><h3>6. Limitation of liability</h3><p>In no event shall the maker be liable for any claim, dama"
    "ges or other liability, whether in an action of contract, tort or otherwise, arising from, out of or"
    " in connection with the Software or its use, including loss of data, loss of show time, damage to eq"
    "uipment or injury, except where the law does not allow such a limitation.</p><h3>7. Data</h3><p>The "
    "Software does not send any information about you or your computer anywhere. The configuration files "
    "it saves and the log files it writes stay in the folders you choose or in its working folder.</p><h3"
    ">8. Updates</h3><p>Later versions of the Software may come with their own agreement. The change log "
    "shown after an update lists what has changed.</p><h3>9. Termination</h3><p>This agreement ends autom"
    "atically if you fail to comply with it. On termination you must stop using the Software and delete a"
    "ll copies of it.</p><h3>10. Entire agreement</h3><p>This agreement is the whole agreement between yo"
    "u and the maker about the Software and replaces any earlier understanding. If any part of it is held"
    " unenforceable, the rest remains in force.</p><p>Scroll to the end of this text to enable Accept.</p"
    "></body></html>";
} // namespace Ostrel::UI

// The discovery search without a line: fed what the line answered (a clean
// discovery reply, a collision, noise, silence, a DISC_MUTE response), what
// it asks next and what it finds; and who it reports gone from one whole
// pass to the next. The answers are built by the simulated responders'
// own encoders, not by the code under test.
#include "ArtNet/ArtNetPacket.h"
#include "Log/Log.h"
#include "SimulatedBus.h"
#include "USB/DiscoverySearch.h"

#include <QtTest>

using Ostrel::Test::SimulatedBus;
using Ostrel::USB::DiscoverySearch;
using Question = DiscoverySearch::Question;

namespace {

// The scripts below spell these UIDs and the ranges around them out as text, so a change here must
// be made there too. Their top bits differ, so the first halving, at 0x800000000000, separates
// them.
constexpr quint64 kA = 0x7A7000000001; // lower half of the UID space
constexpr quint64 kB = 0xC0FFEE000002; // upper half

// What the line carries back.
QByteArray silence()
{
    return QByteArray();
}
QByteArray clean(quint64 uid)
{
    return SimulatedBus::encodeDiscoveryReply(uid, 7);
}
QByteArray collision(quint64 first, quint64 second)
{
    // The OR reads as a UID of its own, but its checksum does not fit. kA and kB merge to
    // FAFFEE000003, whose sum would be 0x08E4, while their checksums 0x06E5 and 0x08A9 merge to
    // 0x0EED.
    return SimulatedBus::collide({ clean(first), clean(second) });
}
QByteArray muted(quint64 uid)
{
    return SimulatedBus::responseFrame(uid, Ostrel::ArtNet::RMD_CONTROLLET_UD, 0, 0x00, // ACK
        0x11, 0x0002, QByteArray(2, '\0')); // DISCOVERY_COMMAND_RESPONSE, DISC_MUTE, control field
}

QString uidText(quint64 uid)
{
    // Padded to 12 digits so that it matches the expected strings: 1 becomes 000000000001.
    return QStringLiteral("%1").arg(uid, 12, 16, QLatin1Char('0')).toUpper();
}

// A step as text, in its order: who was found, what is asked, the end.
QStringList said(const DiscoverySearch::Step& step)
{
    QStringList out;
    // A step that says nothing gives an empty list; the tests compare with that where the search
    // must ask nothing.
    if (step.muted)
        out << QStringLiteral("found ") + uidText(step.mutedUID);
    for (const Question& q : step.ask) {
        switch (q.kind) {
        case Question::UnMuteAll:
            out << QStringLiteral("un-mute all");
            break;
        case Question::Mute:
            out << QStringLiteral("mute ") + uidText(q.uid);
            break;
        case Question::UniqueBranch:
            // The prefix makes the flag part of the comparison. The scripts expect it on the
            // whole-space question after a responder was found, but not on the one that opens a
            // pass.
            out << (q.first ? QStringLiteral("first branch ") : QStringLiteral("branch ")) + uidText(q.range.lower)
                    + QStringLiteral("..") + uidText(q.range.upper);
            break;
        }
    }
    if (step.passEnded)
        out << (step.complete ? QStringLiteral("end") : QStringLiteral("end unfinished"));
    return out;
}

// The upper end stops one short of FFFFFFFFFFFF, the broadcast UID. Halving splits at the
// midpoint: (0 + FFFFFFFFFFFE) / 2 is 7FFFFFFFFFFF, so the upper half starts at 800000000000.
const QString kWhole = QStringLiteral("branch 000000000000..FFFFFFFFFFFE");
const QString kWholeFirst = QStringLiteral("first ") + kWhole;
const QString kUpperHalf = QStringLiteral("branch 800000000000..FFFFFFFFFFFE");
const QString kLowerHalf = QStringLiteral("branch 000000000000..7FFFFFFFFFFF");

// One turn of a script: `answer` is fed to the search, and `asked` is the whole step expected back
// as said() words it, with any "found" and "end" entries.
struct Exchange {
    QByteArray answer;
    QStringList asked;
};
using Script = QVector<Exchange>;
using UIDs = QVector<quint64>;

// Responders on a line, answering the search's questions as E1.20 has
// them: the unmuted ones inside a DISC_UNIQUE_BRANCH range answer at once,
// a DISC_MUTE is answered by its UID.
struct Line {
    UIDs onLine;
    QSet<quint64> mutedUIDs;

    QByteArray answer(const DiscoverySearch::Step& step)
    {
        // Questions are played in order and only what the last mute or branch question brought is
        // returned. The opening step thus clears the mutes twice and then yields the answer to its
        // branch question.
        QByteArray heard;
        for (const Question& q : step.ask) {
            if (q.kind == Question::UnMuteAll) {
                mutedUIDs.clear();
            } else if (q.kind == Question::Mute) {
                heard.clear();
                if (onLine.contains(q.uid)) {
                    mutedUIDs.insert(q.uid);
                    heard = muted(q.uid);
                }
            } else {
                QVector<QByteArray> answers;
                for (quint64 uid : qAsConst(onLine))
                    if (!mutedUIDs.contains(uid) && q.range.lower <= uid && uid <= q.range.upper)
                        answers.append(clean(uid));
                // No answer gives silence, one a clean reply, and several a garbled one, so the
                // search sees all three cases from this one call.
                heard = SimulatedBus::collide(answers);
            }
        }
        return heard;
    }
};

// One pass over `line`; `stopAfterFound` > 0 stops it once it found that many.
void runPass(DiscoverySearch& search, Line& line, int stopAfterFound = 0)
{
    DiscoverySearch::Step step = search.startPass();
    // The bound turns a search that never ends into a failed check below instead of a hang.
    for (int i = 0; i < 10000 && search.isDiscovering(); ++i) {
        // Checked before the pending step is answered, so a stopped pass leaves its last question
        // open. With both UIDs on the line and a limit of 1, kB is the one found, as the upper
        // half is searched first.
        if (stopAfterFound > 0 && search.foundUIDs().size() >= stopAfterFound) {
            search.abandonPass();
            return;
        }
        step = search.answer(line.answer(step));
    }
    // A failure here returns from this helper only; the test that called it runs on, though it is
    // marked failed.
    QVERIFY(!search.isDiscovering());
}

struct Pass {
    UIDs onLine;
    int stopAfterFound = 0; // 0: a whole pass
};

} // namespace

// Qt Test stores the columns by meta-type, so these types must be declared, and at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(UIDs)
Q_DECLARE_METATYPE(QVector<Pass>)

class tst_DiscoverySearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Ostrel::Log::init(false);
    }

    void answers_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<UIDs>("found");

        QTest::newRow("nobody: the first question goes unanswered")
            << Script { { silence(), { "end" } } } << UIDs {};
        QTest::newRow("one responder: muted, then the whole space again")
            << Script {
                   { clean(kA), { "mute 7A7000000001" } },
                   { muted(kA), { "found 7A7000000001", kWholeFirst } },
                   { silence(), { "end" } },
               }
            << UIDs { kA };
        // After kB is muted the whole space is asked again instead of the lower half, and kA then
        // answers alone. The found list keeps this order, kB before kA.
        QTest::newRow("two responders: halved, upper half first, the other heard on the re-check")
            << Script {
                   { collision(kA, kB), { kUpperHalf } },
                   { clean(kB), { "mute C0FFEE000002" } },
                   { muted(kB), { "found C0FFEE000002", kWholeFirst } },
                   { clean(kA), { "mute 7A7000000001" } },
                   { muted(kA), { "found 7A7000000001", kWholeFirst } },
                   { silence(), { "end" } },
               }
            << UIDs { kB, kA };
        // Five bytes that decode to no UID still mean that somebody may be there, so the range is
        // halved. With nobody found there is no re-check: the pass ends once both halves are
        // silent.
        QTest::newRow("silent halves are dropped one by one")
            << Script {
                   { QByteArray::fromHex("CC01123456"), { kUpperHalf } }, // noise: a collision
                   { silence(), { kLowerHalf } },
                   { silence(), { "end" } },
               }
            << UIDs {};
        // This script stops in mid-pass: it checks the next question and that an unconfirmed UID
        // is not listed as found.
        QTest::newRow("DISC_MUTE unanswered: the range is halved and searched on")
            << Script {
                   { clean(kA), { "mute 7A7000000001" } },
                   { silence(), { kUpperHalf } },
               }
            << UIDs {};
        QTest::newRow("DISC_MUTE answered by another UID counts as unanswered")
            << Script {
                   { clean(kA), { "mute 7A7000000001" } },
                   { muted(kB), { kUpperHalf } },
               }
            << UIDs {};
        QTest::newRow("DISC_MUTE answered by noise counts as unanswered")
            << Script {
                   { clean(kA), { "mute 7A7000000001" } },
                   { QByteArray::fromHex("CC01123456"), { kUpperHalf } },
               }
            << UIDs {};
        // kA lies below 800000000000, so it cannot be a true answer from the upper half. That half
        // is split again: its midpoint is BFFFFFFFFFFF, so the next question starts at
        // C00000000000.
        QTest::newRow("a clean UID outside the range asked is a collision")
            << Script {
                   { collision(kA, kB), { kUpperHalf } },
                   { clean(kA), { "branch C00000000000..FFFFFFFFFFFE" } },
               }
            << UIDs {};
        // The repeated answer first halves the whole space. Heard again in the lower half, kA is
        // cut out: the two ranges left end at kA - 1 and start at kA + 1. Asking without kA lets
        // others in that half be heard, and kA is still listed once.
        QTest::newRow("a found responder answering again is searched around, never muted again")
            << Script {
                   { clean(kA), { "mute 7A7000000001" } },
                   { muted(kA), { "found 7A7000000001", kWholeFirst } },
                   { clean(kA), { kUpperHalf } }, // the re-check: it ignored its mute
                   { silence(), { kLowerHalf } },
                   { clean(kA), { "branch 000000000000..7A7000000000" } },
                   { silence(), { "branch 7A7000000002..7FFFFFFFFFFF" } },
                   { silence(), { "end" } },
               }
            << UIDs { kA };
        QTest::newRow("an answer after the pass ended asks nothing")
            << Script {
                   { silence(), { "end" } },
                   { clean(kA), {} },
                   { muted(kA), {} },
               }
            << UIDs {};
    }
    void answers()
    {
        QFETCH(Script, script);
        QFETCH(UIDs, found);
        DiscoverySearch search;
        QCOMPARE(said(search.startPass()), (QStringList { "un-mute all", "un-mute all", kWhole }));
        // The refused call must also leave the running pass untouched, as the script goes on from
        // the first call's questions.
        QCOMPARE(said(search.startPass()), QStringList()); // not while one runs
        for (int i = 0; i < script.size(); ++i) {
            const QStringList asked = said(search.answer(script.at(i).answer));
            // The comparison below leaves the function at the first mismatch, so the number of the
            // exchange, counted from 1, is printed before it.
            if (asked != script.at(i).asked)
                qWarning("after answer %d", i + 1);
            QCOMPARE(asked, script.at(i).asked);
        }
        QCOMPARE(search.foundUIDs(), found);
    }

    // The search runs against responders answering as E1.20 has them.
    void gone_data()
    {
        QTest::addColumn<QVector<Pass>>("passes");
        QTest::addColumn<UIDs>("gone");

        QTest::newRow("the first pass: nobody before") << QVector<Pass> { { { kA } } } << UIDs {};
        QTest::newRow("all still there") << QVector<Pass> { { { kA, kB } }, { { kA, kB } } } << UIDs {};
        QTest::newRow("one left the line") << QVector<Pass> { { { kA, kB } }, { { kA } } } << UIDs { kB };
        QTest::newRow("the whole line gone") << QVector<Pass> { { { kA, kB } }, { {} } } << UIDs { kA, kB };
        QTest::newRow("a newcomer is nobody gone") << QVector<Pass> { { { kA } }, { { kA, kB } } } << UIDs {};
        // Each pass is compared with the state before it: kB is missing in the second pass, and
        // the third is measured against a state already without it.
        QTest::newRow("gone once: the pass after does not name it again")
            << QVector<Pass> { { { kA, kB } }, { { kA } }, { { kA } } } << UIDs {};
        // The second pass is stopped with only kB found, yet kA is not dropped from the known
        // ones. The empty third pass therefore reports both.
        QTest::newRow("a stopped pass only adds to what the last whole one found")
            << QVector<Pass> { { { kA, kB } }, { { kA, kB }, 1 }, { {} } } << UIDs { kA, kB };
        // The stopped pass adds kB to the kA known before, so the last pass, which hears only kA,
        // reports kB.
        QTest::newRow("what a stopped pass found counts")
            << QVector<Pass> { { { kA } }, { { kA, kB }, 2 }, { { kA } } } << UIDs { kB };
    }
    void gone()
    {
        QFETCH(QVector<Pass>, passes);
        QFETCH(UIDs, gone);
        // One search serves all passes, since it carries what earlier ones found. The line is made
        // anew for each pass, with nobody muted.
        DiscoverySearch search;
        for (const Pass& pass : passes) {
            Line line { pass.onLine, {} };
            runPass(search, line, pass.stopAfterFound);
            if (pass.stopAfterFound == 0) {
                QVERIFY(search.lastPassComplete());
                // Compared as sets, because the search finds UIDs in the order of its halving, not
                // in the order of the row.
                QCOMPARE(QSet<quint64>(search.foundUIDs().begin(), search.foundUIDs().end()),
                    QSet<quint64>(pass.onLine.begin(), pass.onLine.end()));
            }
        }
        // Read once after the last pass, so a row states what that pass reports, not what earlier
        // ones did.
        const UIDs reported = search.goneSincePreviousPass();
        // The sets alone would hide a repeat: kB reported twice still equals a set of one kB, but
        // the sizes 2 and 1 differ.
        QCOMPARE(reported.size(), gone.size()); // each once
        QCOMPARE(QSet<quint64>(reported.begin(), reported.end()), QSet<quint64>(gone.begin(), gone.end()));
    }
};

QTEST_GUILESS_MAIN(tst_DiscoverySearch)
#include "tst_DiscoverySearch.moc"

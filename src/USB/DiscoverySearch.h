#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

namespace Ostrel::USB {

// The bookkeeping of E1.20 RDM discovery on one line, without the line: the
// stack of UID ranges still to search, what the running pass asks and has
// found, and who the last whole pass found that this one did not. It is fed
// what the line answered to its last question (a discovery unique branch
// reply, a DISC_MUTE response, noise or silence) and says what to ask next;
// the worker puts the questions on its line and keeps the responder records.
class DiscoverySearch {
public:
    // One UID range of the search.
    struct RDMBranch {
        quint64 upper = 0;
        quint64 lower = 0;
    };

    // One frame for the line; discovery frames go to all devices, but a
    // DISC_MUTE, which goes to the UID it mutes.
    struct Question {
        enum Kind { UnMuteAll, UniqueBranch, Mute };
        Kind kind = UniqueBranch;
        RDMBranch range; // UniqueBranch
        quint64 uid = 0; // Mute
        bool first = false; // ahead of everything queued
    };

    // What one answer leads to, in this order: the responder that answered
    // its DISC_MUTE (it is found), the questions, the end of the pass.
    struct Step {
        bool muted = false;
        quint64 mutedUID = 0;
        QVector<Question> ask;
        bool passEnded = false;
        bool complete = false; // the pass searched the whole UID space
    };

    // Bounds that keep one pass finite whatever the line does.
    // A UID whose DISC_MUTE goes unanswered is given up after this many tries.
    static constexpr int kMaxMuteTries = 3;
    // A single-UID range that never answers cleanly is given up after this many.
    static constexpr int kMaxSingleUIDTries = 3;
    // Discovery frames in one pass; past it the pass ends unfinished.
    static constexpr int kMaxFramesPerPass = 65536;

    // `line` names the line in log lines.
    explicit DiscoverySearch(const QString& line = QString());

    // A new pass: two un-mutes to all, then the whole UID space. Nothing
    // while a pass runs.
    Step startPass();
    // The line's answer to the last discovery question (empty: silence).
    // Nothing when no pass runs: a late answer after a stop.
    Step answer(const QByteArray& reply);
    // The running pass is dropped unfinished (the line stopped).
    void abandonPass();

    // Found before this pass (by the last whole pass, and by any pass cut
    // short since) and not by this one, or by the last when none runs. By
    // UID: the worker reports only those it holds records of.
    QVector<quint64> goneSincePreviousPass() const;

    bool isDiscovering() const { return discovering; }
    const QVector<RDMBranch>& pendingBranches() const { return branches; }
    const QVector<quint64>& foundUIDs() const { return found; }
    int framesThisPass() const { return passFrames; }
    bool lastPassComplete() const { return passComplete; }

private:
    void processAnswer(const QByteArray& data);
    void muteReply(quint64 uid);
    void muteUnanswered();
    void ProccessSplit();
    void CheckSpecificBranch();
    void ProccessRDMPacket(const QByteArray& reply);
    void handleUIDNotToMute(quint64 uid);
    void dropTopRange(const char* why);
    void giveUpOn(quint64 uid);
    void continueOrFinish();
    void finishPass(bool complete);
    void askBranch(const RDMBranch& branch, bool first);
    bool topContains(quint64 uid) const;

    QString line;
    QVector<RDMBranch> branches;
    bool discovering = false;
    bool mutePending = false;
    bool wasFull = false;
    QVector<quint64> found;
    QVector<quint64> previousFound;

    quint64 mutedUID = 0;
    bool muteFromFullCheck = false;
    QHash<quint64, int> muteTries;
    QHash<quint64, int> singleUIDTries;
    QSet<quint64> passedOver; // found or given up in this pass: not muted again
    int passFrames = 0;
    bool passComplete = false;

    Step step; // what the call under way leads to
};

} // namespace Ostrel::USB

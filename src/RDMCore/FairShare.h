#pragma once
// Who gives way when a bounded table is full: the peer (an Art-Net node; a
// USB line is one peer) holding the most entries, within it the responder
// holding the most, and of that responder its oldest entry. So a node that
// lists thousands of UIDs, or one UID that piles up requests, loses its own
// entries first, and no new request of an honest responder is refused
// because others filled the table.

#include "RDMCore/Uid.h"

#include <QHash>
#include <QVector>
#include <QtGlobal>

#include <optional>

namespace Ostrel::RDMCore {

// `table` maps each responder to its entries, oldest first; an entry has
// `peer` (quint32) and `order` (quint64, smaller is older). The responder
// whose oldest entry goes, or none when the table is empty.
template <typename Entry>
std::optional<Uid> fairVictim(const QHash<Uid, QVector<Entry>>& table)
{
    QHash<quint32, int> perPeer;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        for (const Entry& entry : it.value())
            ++perPeer[entry.peer];
    }
    if (perPeer.isEmpty())
        return std::nullopt;
    quint32 peer = perPeer.constBegin().key();
    for (auto it = perPeer.constBegin(); it != perPeer.constEnd(); ++it) {
        if (it.value() > perPeer.value(peer))
            peer = it.key();
    }
    // A responder is counted with the peer of its oldest entry (one that
    // moved to another node keeps its share where it began).
    const auto pick = [&table](const std::optional<quint32>& onlyPeer) {
        std::optional<Uid> victim;
        int most = 0;
        quint64 oldest = 0;
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            const QVector<Entry>& entries = it.value();
            if (entries.isEmpty() || (onlyPeer && entries.first().peer != *onlyPeer))
                continue;
            // Equal shares: the one whose oldest entry is oldest goes first.
            const quint64 order = entries.first().order;
            if (!victim || entries.size() > most || (entries.size() == most && order < oldest)) {
                victim = it.key();
                most = entries.size();
                oldest = order;
            }
        }
        return victim;
    };
    const std::optional<Uid> victim = pick(peer);
    return victim ? victim : pick(std::nullopt);
}

} // namespace Ostrel::RDMCore

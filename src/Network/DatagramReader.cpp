#include "Network/DatagramReader.h"

#ifdef __linux__

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ostrel::Network {

namespace {
    // The largest UDP payload over IPv4: a datagram is read whole, whatever
    // its size, as QUdpSocket reads it.
    constexpr size_t kMaxPayload = 65507;
    // Slot stride: one cache line more than 64 KiB, so that the heads of the
    // slots (where an ArtDmx lies whole) fall into different cache sets. The
    // pages of a slot's tail are never touched by the kernel for the small
    // datagrams of the show protocols and stay uncommitted.
    constexpr size_t kSlotStride = 65536 + 64;
    // Room for the packet-info and TTL messages with room to spare; a
    // truncated control area (MSG_CTRUNC) keeps the messages that fitted.
    constexpr size_t kControlSize = 128;
} // namespace

struct DatagramReader::Slots {
    std::unique_ptr<char[]> payload { new char[kSlotStride * kBatch] };
    alignas(cmsghdr) char control[kBatch][kControlSize];
    sockaddr_in senders[kBatch];
    iovec vectors[kBatch];
    mmsghdr messages[kBatch];
};

DatagramReader::DatagramReader(int descriptor)
    : m_slots(std::make_unique<Slots>())
{
    m_fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // The receiving interface and the destination of every datagram; the
    // TTL as QUdpSocket reports it (hop limit).
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    ::setsockopt(m_fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof(on));
    for (int i = 0; i < kBatch; ++i) {
        m_slots->vectors[i].iov_base = m_slots->payload.get() + kSlotStride * size_t(i);
        m_slots->vectors[i].iov_len = kMaxPayload;
    }
}

DatagramReader::~DatagramReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int DatagramReader::read()
{
    if (m_fd < 0)
        return 0;
    Slots& s = *m_slots;
    // recvmmsg writes the lengths back into the headers it filled: those of
    // the last batch are set anew, the others are as they were set.
    for (int i = 0; i < m_dirty; ++i) {
        msghdr& header = s.messages[i].msg_hdr;
        header.msg_name = &s.senders[i];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &s.vectors[i];
        header.msg_iovlen = 1;
        header.msg_control = s.control[i];
        header.msg_controllen = kControlSize;
        header.msg_flags = 0;
        s.messages[i].msg_len = 0;
    }
    int count;
    do {
        count = ::recvmmsg(m_fd, s.messages, kBatch, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    // The kernel may also have written into the header after the last one
    // it filled (the one that failed or found nothing).
    m_dirty = count < kBatch ? (count > 0 ? count : 0) + 1 : kBatch;
    if (count <= 0)
        return 0; // EAGAIN: nothing pending; any other error: the notifier comes again

    for (int i = 0; i < count; ++i) {
        msghdr& header = s.messages[i].msg_hdr;
        Datagram& out = m_datagrams[i];
        out.data = static_cast<const char*>(s.vectors[i].iov_base);
        out.size = int(s.messages[i].msg_len);
        const sockaddr_in& from = s.senders[i];
        const bool fromIPv4 = header.msg_namelen >= sizeof(sockaddr_in) && from.sin_family == AF_INET;
        out.sender = fromIPv4 ? ntohl(from.sin_addr.s_addr) : 0;
        out.senderPort = fromIPv4 ? ntohs(from.sin_port) : 0;
        out.destination = 0;
        out.interfaceIndex = 0;
        out.hopLimit = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != IPPROTO_IP)
                continue;
            if (c->cmsg_type == IP_PKTINFO && c->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                out.interfaceIndex = info.ipi_ifindex;
                out.destination = ntohl(info.ipi_addr.s_addr);
            } else if (c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                int ttl;
                std::memcpy(&ttl, CMSG_DATA(c), sizeof(ttl));
                out.hopLimit = ttl;
            }
        }
    }
    return count;
}

} // namespace Ostrel::Network

#endif // __linux__

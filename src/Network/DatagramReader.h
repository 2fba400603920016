#pragma once

#include <QtGlobal>

#include <memory>

namespace Ostrel::Network {

// Reads a bound IPv4 UDP socket's datagrams in batches, straight from the
// descriptor: one recvmmsg call takes up to kBatch datagrams with the
// receiving interface and the header's destination address of each (the
// packet-info control message), where QUdpSocket peeks twice and reads once
// per datagram. The buffers are reused from batch to batch: a datagram's
// bytes are valid until the next read. Linux only.
class DatagramReader {
public:
    // Datagrams taken by one read.
    static constexpr int kBatch = 64;

    // One datagram of the last batch; addresses in host byte order.
    struct Datagram {
        const char* data = nullptr;
        int size = 0;
        quint32 sender = 0;
        quint16 senderPort = 0;
        quint32 destination = 0; // 0 when the kernel did not say
        int interfaceIndex = 0;  // 0 when the kernel did not say
        int hopLimit = -1;       // -1 when the kernel did not say
    };

    // Reads through its own duplicate of `descriptor`, so that a socket
    // notifier on it never shares a descriptor with QUdpSocket's own.
    explicit DatagramReader(int descriptor);
    ~DatagramReader();
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // The duplicate; -1 when it could not be made.
    int descriptor() const { return m_fd; }
    // Reads what is pending, at most kBatch datagrams, without blocking.
    // Returns how many the batch holds (0 when none was pending or the read
    // failed).
    int read();
    const Datagram& at(int i) const { return m_datagrams[i]; }

private:
    struct Slots;
    int m_fd = -1;
    // Headers the last read filled (all of them before the first read).
    int m_dirty = kBatch;
    std::unique_ptr<Slots> m_slots;
    Datagram m_datagrams[kBatch];
};

} // namespace Ostrel::Network

// The sending side of the receive benchmark (bench/receive_bench.py): ArtDmx
// frames of a number of universes, sent to one address, as a lighting desk
// sends them: each frame's universes back to back (sendmmsg), frames at a
// steady rate; or, with --even, every datagram on its own at even spacing.
// Bounded in time (at most 60 s) and count. The benchmark runs it in the
// sending namespace it made, aimed at the receiving one.
//
//   receive_sender TO_IP PORT UNIVERSES DATAGRAMS_PER_SECOND SECONDS [--even]
// Prints the number of datagrams sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ArtDmx of 512 levels: the 18-byte header and the levels.
constexpr int kHeader = 18;
constexpr int kLevels = 512;

std::vector<unsigned char> artDmx(int universe, int sequence)
{
    std::vector<unsigned char> p(kHeader + kLevels);
    std::memcpy(p.data(), "Art-Net", 8);
    p[8] = 0x00; // OpDmx 0x5000, little-endian
    p[9] = 0x50;
    p[10] = 0; // protocol version 14
    p[11] = 14;
    p[12] = static_cast<unsigned char>(sequence);
    p[13] = 0;                                          // physical
    p[14] = static_cast<unsigned char>(universe & 0xff); // SubUni
    p[15] = static_cast<unsigned char>(universe >> 8);   // Net
    p[16] = kLevels >> 8;
    p[17] = kLevels & 0xff;
    for (int i = 0; i < kLevels; ++i)
        p[size_t(kHeader + i)] = static_cast<unsigned char>(i + universe + sequence);
    return p;
}

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleepUntil(double when)
{
    timespec t;
    t.tv_sec = time_t(when);
    t.tv_nsec = long((when - double(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s TO_IP PORT UNIVERSES DATAGRAMS_PER_SECOND SECONDS [--even]\n", argv[0]);
        return 2;
    }
    const char* to = argv[1];
    const int port = std::atoi(argv[2]);
    const int universes = std::clamp(std::atoi(argv[3]), 1, 32768);
    const double rate = std::clamp(std::atof(argv[4]), 1.0, 2e6);
    const double seconds = std::clamp(std::atof(argv[5]), 0.1, 60.0);
    const bool even = argc > 6 && std::string(argv[6]) == "--even";
    const long long total = static_cast<long long>(rate * seconds);

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || inet_pton(AF_INET, to, &target.sin_addr) != 1) {
        std::perror("socket");
        return 1;
    }
    // Wide enough that the sender's own buffer never limits a frame.
    int sendBuffer = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &sendBuffer, sizeof(sendBuffer));

    std::vector<std::vector<unsigned char>> packets;
    for (int u = 0; u < universes; ++u)
        packets.push_back(artDmx(u, 1));
    std::vector<iovec> vectors(static_cast<size_t>(universes));
    std::vector<mmsghdr> messages(static_cast<size_t>(universes));
    for (int u = 0; u < universes; ++u) {
        vectors[size_t(u)] = { packets[size_t(u)].data(), packets[size_t(u)].size() };
        msghdr& h = messages[size_t(u)].msg_hdr;
        h = {};
        h.msg_name = &target;
        h.msg_namelen = sizeof(target);
        h.msg_iov = &vectors[size_t(u)];
        h.msg_iovlen = 1;
    }

    long long sent = 0;
    const double start = now();
    const double deadline = start + seconds + 1.0;
    if (even) {
        const double spacing = 1.0 / rate;
        for (long long i = 0; i < total && now() < deadline; ++i) {
            const double when = start + double(i) * spacing;
            // Short waits spin: a sleep cannot keep tens of microseconds.
            while (now() < when) {
            }
            const auto& p = packets[size_t(i % universes)];
            if (::sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)) > 0)
                ++sent;
        }
    } else {
        const double framePeriod = double(universes) / rate;
        const long long frames = std::max(1LL, total / universes);
        for (long long f = 0; f < frames && now() < deadline; ++f) {
            sleepUntil(start + double(f) * framePeriod);
            for (int u = 0; u < universes; ++u)
                packets[size_t(u)][12] = static_cast<unsigned char>(f % 255 + 1);
            int done = 0;
            while (done < universes) {
                const int n = ::sendmmsg(fd, messages.data() + done, unsigned(universes - done), 0);
                if (n <= 0)
                    break;
                done += n;
            }
            sent += done;
        }
    }
    std::printf("%lld\n", sent);
    return 0;
}

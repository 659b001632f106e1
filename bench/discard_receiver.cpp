// A receiver for the upload benchmark that stores nothing.
//
//   discard_receiver FILE
//
// Speaks the server side of the transfer protocol's upload conversation on
// 127.0.0.1 (a free port, printed as "listening on 127.0.0.1:PORT"), one
// connection at a time, and expects every attachment to be FILE. It checks the
// data phase strictly -- exactly 1024 zero bytes, the file's length in bytes
// whose hash equals the file's, then "FINA\r\n" -- and answers FINM with 451 when
// an attachment of the e-mail failed the check, so that the client reports an
// error. After each e-mail it prints one line:
//
//   email <bytes> ok|bad cpu <seconds>
//
// The reference server's speed depends on its disk and its end-of-file quiet
// period; this one does no more per byte than a reader that discards, so what
// it measures is the client's own speed. Plain POSIX, no event loop.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kReadSize = 256 * 1024;
constexpr int kZeroBlock = 1024;
constexpr char kFina[] = "FINA\r\n";
constexpr size_t kFinaLength = 6;
constexpr size_t kMaxLine = 64 * 1024;

// A fast hash over a byte stream, independent of how the stream is cut into
// pieces: four multiply-rotate lanes over 32-byte stripes, the tail folded in
// at the end. Not cryptographic; it catches lost, doubled, reordered or
// changed bytes, which is what the check is for.
class StreamHash
{
public:
    void add(const unsigned char *data, size_t length)
    {
        m_length += length;
        if (m_pending > 0) {
            const size_t take = std::min(length, sizeof m_stripe - m_pending);
            std::memcpy(m_stripe + m_pending, data, take);
            m_pending += take;
            data += take;
            length -= take;
            if (m_pending < sizeof m_stripe)
                return;
            stripe(m_stripe);
            m_pending = 0;
        }
        for (; length >= sizeof m_stripe; data += sizeof m_stripe, length -= sizeof m_stripe)
            stripe(data);
        std::memcpy(m_stripe, data, length);
        m_pending = length;
    }

    uint64_t digest() const
    {
        uint64_t h = rotl(m_lane[0], 1) + rotl(m_lane[1], 7) + rotl(m_lane[2], 12) + rotl(m_lane[3], 18);
        h ^= m_length * kPrime1;
        for (size_t i = 0; i < m_pending; ++i)
            h = rotl(h ^ (m_stripe[i] * kPrime3), 11) * kPrime1;
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        return h;
    }

    uint64_t length() const { return m_length; }

private:
    static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
    static constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
    static constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;

    static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

    void stripe(const unsigned char *p)
    {
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word;
            std::memcpy(&word, p + 8 * lane, 8);
            m_lane[lane] = rotl(m_lane[lane] + word * kPrime2, 31) * kPrime1;
        }
    }

    uint64_t m_lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    unsigned char m_stripe[32] = {};
    size_t m_pending = 0;
    uint64_t m_length = 0;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// One connection: a buffer of what was read and not yet consumed.
class Connection
{
public:
    Connection(int fd, uint64_t fileLength, uint64_t fileHash)
        : m_fd(fd)
        , m_fileLength(fileLength)
        , m_fileHash(fileHash)
        , m_buffer(static_cast<unsigned char *>(std::malloc(kReadSize)))
    {
    }
    ~Connection()
    {
        std::free(m_buffer);
        ::close(m_fd);
    }

    void serve()
    {
        reply("220 Porvalo discard receiver ready");
        std::string line;
        bool inBody = false;
        while (readLine(line)) {
            const std::string command = line.substr(0, 4);
            if (inBody) {
                if (line == "FINB") {
                    inBody = false;
                    reply("361 Body received");
                }
                continue;
            }
            if (command == "HELO") {
                reply("200 Hello");
            } else if (command == "LOGN") {
                reply("210 Welcome BENCH-ACCOUNT");
            } else if (command == "NEWM" || command == "RESM") {
                m_emailBytes = 0;
                m_emailIntact = true;
                m_cpuAtStart = cpuSeconds();
                reply("310 Email ready BENCH-EMAIL");
            } else if (command == "NEWA" || command == "RESA") {
                reply("410 Send attachment id: BENCH-ATTACHMENT-" + std::to_string(++m_attachments));
                if (!receiveFile())
                    return;
                reply("300 Attachment complete");
            } else if (command == "SUBJ") {
                reply("200 Subject set");
            } else if (command == "PASS" || command == "RECP") {
                reply("350 Accepted");
            } else if (command == "BODY") {
                inBody = true;
                reply("360 Send body");
            } else if (command == "FINM") {
                std::printf("email %llu %s cpu %.3f\n", static_cast<unsigned long long>(m_emailBytes),
                            m_emailIntact ? "ok" : "bad", cpuSeconds() - m_cpuAtStart);
                std::fflush(stdout);
                reply(m_emailIntact ? "250 1099511627776, 1" : "451 Content check failed");
            } else if (command == "QUIT") {
                reply("221 Bye");
                return;
            } else {
                reply("500 Unknown command");
            }
        }
    }

private:
    void reply(const std::string &text) { writeAll(m_fd, text + "\r\n"); }

    // Refills the buffer when it is empty; false at the end of the connection.
    bool fill()
    {
        if (m_begin < m_end)
            return true;
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer, kReadSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_begin = 0;
            m_end = size_t(n);
            return true;
        }
    }

    bool readLine(std::string &line)
    {
        line.clear();
        while (fill()) {
            const unsigned char *start = m_buffer + m_begin;
            const void *newline = std::memchr(start, '\n', m_end - m_begin);
            const size_t take = newline ? size_t(static_cast<const unsigned char *>(newline) - start) + 1 : m_end - m_begin;
            line.append(reinterpret_cast<const char *>(start), take);
            m_begin += take;
            if (line.size() > kMaxLine)
                return false;
            if (newline) {
                line.pop_back();
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
        }
        return false;
    }

    // The data phase: the zero block, the file, FINA. The client waits for
    // our reply after FINA, so nothing else can be in the stream before it.
    bool receiveFile()
    {
        bool intact = true;
        StreamHash hash;
        uint64_t zerosLeft = kZeroBlock;
        uint64_t fileLeft = m_fileLength;
        size_t finaSeen = 0;
        while (finaSeen < kFinaLength) {
            if (!fill()) {
                std::fprintf(stderr, "discard_receiver: connection ended in the data phase\n");
                return false;
            }
            const unsigned char *p = m_buffer + m_begin;
            size_t n = m_end - m_begin;
            m_begin = m_end;
            for (; zerosLeft > 0 && n > 0; --zerosLeft, --n, ++p)
                intact = intact && *p == 0;
            const size_t take = size_t(std::min<uint64_t>(fileLeft, n));
            hash.add(p, take);
            fileLeft -= take;
            p += take;
            n -= take;
            for (; n > 0 && finaSeen < kFinaLength; --n, ++p)
                intact = intact && *p == static_cast<unsigned char>(kFina[finaSeen++]);
            if (n > 0) {
                // More than FINA before our reply: the framing is wrong.
                intact = false;
                m_begin = m_end - n;
            }
        }
        intact = intact && hash.length() == m_fileLength && hash.digest() == m_fileHash;
        if (!intact)
            std::fprintf(stderr, "discard_receiver: attachment %d does not match the file\n", m_attachments);
        m_emailIntact = m_emailIntact && intact;
        m_emailBytes += m_fileLength;
        return true;
    }

    const int m_fd;
    const uint64_t m_fileLength;
    const uint64_t m_fileHash;
    unsigned char *m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    int m_attachments = 0;
    uint64_t m_emailBytes = 0;
    bool m_emailIntact = true;
    double m_cpuAtStart = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: discard_receiver FILE\n");
        return 2;
    }
    const int file = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        std::perror(argv[1]);
        return 1;
    }
    StreamHash expected;
    auto *block = static_cast<unsigned char *>(std::malloc(4 << 20));
    for (ssize_t n; (n = ::read(file, block, 4 << 20)) > 0;)
        expected.add(block, size_t(n));
    std::free(block);
    ::close(file);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("discard_receiver: listen");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            std::perror("discard_receiver: accept");
            return 1;
        }
        // Replies are awaited one by one; none may wait in Nagle's buffer.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection(fd, expected.length(), expected.digest()).serve();
    }
}

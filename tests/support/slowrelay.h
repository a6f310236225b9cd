// A local TCP port that relays every connection to a server, holding each connection
// after the first for a while before it is passed on: a session made through it gets
// its cancel requests to the server late, as on a loaded machine or a slow network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace testsupport {

// Listens on a loopback port and forwards bytes both ways between each accepted client and the
// server's port. The constructor opens the listener and starts one accepting thread, which gives
// each connection a pipe thread of its own. The threads watch m_stop, waking at least every 20 ms
// while they poll, and the destructor joins them before it closes the listener.
class SlowRelay {
public:
    SlowRelay(int serverPort, std::chrono::milliseconds holdLater)
        : m_serverPort(serverPort)
        , m_hold(holdLater)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the kernel pick a free port; getsockname() below reads back which one it
        // was.
        sockaddr_in a = loopback(0);
        socklen_t length = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
        if (m_port != 0)
            m_accepter = std::thread([this] { accept(); });
    }
    ~SlowRelay()
    {
        // The order matters: once the accepter is joined no pipe can be added, so the loop below
        // meets them all. A pipe still being held sleeps its time out first, so this can take as
        // long as m_hold.
        m_stop = true;
        if (m_accepter.joinable())
            m_accepter.join();
        // Pipe threads do not take this mutex, so joining them under it cannot deadlock.
        std::lock_guard lock(m_mutex);
        for (std::thread &t : m_pipes)
            t.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SlowRelay(const SlowRelay &) = delete;
    SlowRelay &operator=(const SlowRelay &) = delete;
    // 0 when no port could be opened.
    int port() const { return m_port; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    static bool writeAll(int fd, const char *data, size_t size)
    {
        // write() may take only part of the data, so the rest is sent in further rounds.
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    void accept()
    {
        bool first = true;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            // False for the first connection, the session itself, and true for those after it.
            const bool hold = !std::exchange(first, false);
            std::lock_guard lock(m_mutex);
            m_pipes.emplace_back([this, client, hold] { pipe(client, hold); });
        }
    }

    void pipe(int client, bool hold)
    {
        if (hold)
            std::this_thread::sleep_for(m_hold);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = loopback(m_serverPort);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
            char buffer[16384];
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            for (bool open = true; open && !m_stop;) {
                if (::poll(p, 2, 20) <= 0)
                    continue;
                for (int i = 0; i < 2 && open; ++i) {
                    if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                    // 1 - i is the other side: what the client (0) sent goes to the server (1) and
                    // the reverse. End of file or an error on either side ends both directions.
                    open = n > 0 && writeAll(p[1 - i].fd, buffer, size_t(n));
                }
            }
        }
        if (server >= 0)
            ::close(server);
        ::close(client);
    }

    int m_serverPort;
    std::chrono::milliseconds m_hold;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_accepter;
    std::mutex m_mutex;
    std::list<std::thread> m_pipes;
};

} // namespace testsupport

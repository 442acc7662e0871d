// A small client for the live panel's server tests: raw HTTP requests over
// a socket, and a WebSocket client (handshake, masked frames), so that the
// tests can send exactly the bytes a malformed request carries.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace drennomar::host::live::test {

class Socket {
  public:
    /// `receive_buffer`: bytes for SO_RCVBUF before connecting (0: the
    /// system's), to play a page that reads slowly.
    explicit Socket(int port, const char* address = "127.0.0.1", int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port   = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&)            = delete;
    Socket& operator=(const Socket&) = delete;

    bool Ok() const { return fd_ >= 0; }
    bool Write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    /// Reads what comes within `ms` (until the peer closes or falls quiet).
    /// Returns false when the connection was closed.
    bool Read(std::string* into, int ms, std::size_t enough = SIZE_MAX) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buf[65536];
        while (into->size() < enough) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return true;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return true;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            into->append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

  private:
    int fd_ = -1;
};

/// The status code of a raw request's answer, or 0 when the server closed
/// without one.
inline int RawStatus(int port, const std::string& request, std::string* answer = nullptr,
                     const char* address = "127.0.0.1") {
    Socket s(port, address);
    if (!s.Ok()) return -1;
    s.Write(request);
    std::string got;
    s.Read(&got, 3000);
    if (answer != nullptr) *answer = got;
    if (got.compare(0, 9, "HTTP/1.1 ") != 0 && got.compare(0, 9, "HTTP/1.0 ") != 0) return 0;
    return std::atoi(got.c_str() + 9);
}

inline std::string Get(int port, const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n" + extra + "\r\n";
}

/// The body of a GET's answer.
inline std::string Body(int port, const std::string& path) {
    std::string answer;
    RawStatus(port, Get(port, path), &answer);
    auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

class WsClient {
  public:
    explicit WsClient(int port, const std::string& origin = "", int receive_buffer = 0)
        : socket_(port, "127.0.0.1", receive_buffer),
          origin_(origin.empty() ? "http://127.0.0.1:" + std::to_string(port) : origin) {
        std::string req = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\nOrigin: " +
                          origin_ + "\r\n\r\n";
        if (!socket_.Ok() || !socket_.Write(req)) return;
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos) {
            if (!socket_.Read(&got, 2000, got.size() + 1) || got.empty()) break;
        }
        auto end = got.find("\r\n\r\n");
        status_  = got.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(got.c_str() + 9) : 0;
        if (end != std::string::npos) pending_ = got.substr(end + 4);
    }

    bool Open() const { return status_ == 101 && !closed_; }
    int Status() const { return status_; }

    /// A frame's header: opcode, FIN, the reserved bits (0..7), whether
    /// masked (a client's must be) and the length it claims.
    static std::string FrameHeader(int opcode, std::uint64_t n, bool fin = true, int rsv = 0,
                                   bool masked = true) {
        std::string f;
        f.push_back(static_cast<char>((fin ? 0x80 : 0) | (rsv << 4) | opcode));
        const char m = masked ? char(0x80) : char(0);
        if (n < 126) {
            f.push_back(static_cast<char>(m | static_cast<char>(n)));
        } else if (n < 65536) {
            f.push_back(static_cast<char>(m | 126));
            f.push_back(static_cast<char>(n >> 8));
            f.push_back(static_cast<char>(n & 0xFF));
        } else {
            f.push_back(static_cast<char>(m | 127));
            for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        }
        if (masked) f.append(kMask, 4);
        return f;
    }
    /// One frame: opcode, FIN as given, masked as a client's must be
    /// (unless told otherwise).
    bool SendFrame(int opcode, const std::string& payload, bool fin = true, int rsv = 0,
                   bool masked = true) {
        std::string f = FrameHeader(opcode, payload.size(), fin, rsv, masked);
        for (std::size_t i = 0; i < payload.size(); ++i)
            f.push_back(masked ? static_cast<char>(payload[i] ^ kMask[i % 4]) : payload[i]);
        return socket_.Write(f);
    }
    /// Reads and throws away whatever has come, without waiting: a page
    /// that keeps up but looks at nothing.
    void Drain() {
        if (!socket_.Read(&pending_, 1)) closed_ = true;
        Frame f;
        while (Parse(&f)) {
        }
    }
    /// Bytes as they are, for frames sent a piece at a time.
    bool SendRaw(const std::string& bytes) { return socket_.Write(bytes); }
    bool Send(const std::string& text) { return SendFrame(1, text); }

    struct Frame {
        int opcode = -1;  // -1: none came
        std::string payload;
    };
    /// The next frame within `ms`.
    Frame Next(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Frame f;
            if (Parse(&f)) return f;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0 || closed_) return {};
            std::size_t before = pending_.size();
            if (!socket_.Read(&pending_, static_cast<int>(left), before + 1)) closed_ = true;
        }
    }
    /// Frames until a text one whose payload contains `what`, within `ms`.
    std::string NextText(const std::string& what, int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            Frame f = Next(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                until - std::chrono::steady_clock::now())
                                                .count()));
            if (f.opcode == 1 && f.payload.find(what) != std::string::npos) return f.payload;
            if (f.opcode == -1 || f.opcode == 8) return "";
        }
        return "";
    }
    /// Whether the server closes the connection (a close frame, or the
    /// socket shut) within `ms`.
    bool ClosedWithin(int ms, int* code = nullptr) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            Frame f = Next(50);
            if (f.opcode == 8) {
                if (code != nullptr && f.payload.size() >= 2) {
                    *code = (static_cast<unsigned char>(f.payload[0]) << 8) |
                            static_cast<unsigned char>(f.payload[1]);
                }
                return true;
            }
            if (closed_) return true;
        }
        return false;
    }

  private:
    static constexpr char kMask[4] = {0x12, 0x34, 0x56, 0x78};

    bool Parse(Frame* f) {
        if (pending_.size() < 2) return false;
        auto b         = [&](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
        std::size_t n  = b(1) & 0x7F;
        std::size_t at = 2;
        if (n == 126) {
            if (pending_.size() < 4) return false;
            n  = (b(2) << 8) | b(3);
            at = 4;
        } else if (n == 127) {
            if (pending_.size() < 10) return false;
            n = 0;
            for (int i = 0; i < 8; ++i) n = (n << 8) | b(2 + static_cast<std::size_t>(i));
            at = 10;
        }
        if (pending_.size() < at + n) return false;
        f->opcode  = b(0) & 0x0F;
        f->payload = pending_.substr(at, n);
        pending_.erase(0, at + n);
        return true;
    }

    Socket socket_;
    std::string origin_;
    int status_  = 0;
    bool closed_ = false;
    std::string pending_;
};

/// drennomar-panel --serve 0, as a user runs it.
class ServedProgram {
  public:
    explicit ServedProgram(const char* program) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(program, program, "--serve", "0", nullptr);
            _exit(127);
        }
        close(out[1]);
        char c = 0;
        while (first_.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') first_.push_back(c);
        close(out[0]);
        port_ = std::atoi(first_.c_str() + first_.rfind(':') + 1);
    }
    ~ServedProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    /// The first line the program printed ("serving the panel at ...").
    const std::string& First() const { return first_; }
    std::string Pid() const { return std::to_string(pid_); }
    /// SIGTERM; the exit status, or -1 when it has not ended within `ms`.
    int Terminate(int ms, double* took_ms) {
        kill(pid_, SIGTERM);
        using Clock = std::chrono::steady_clock;
        auto since  = [start = Clock::now()] {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        int status = 0;
        while (since() < ms) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_  = true;
                *took_ms = since();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int port_  = 0;
    std::string first_;
    bool exited_ = false;
};

}  // namespace drennomar::host::live::test

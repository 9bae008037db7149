// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small HTTP server on 127.0.0.1 for the update-check tests, with the replies a hostile or
// broken server gives. It serves one connection at a time on its own thread, ends every loop
// within a bounded time, and stops when destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace corvane::test
{
class LoopbackHttpServer
{
public:
    enum class Behaviour
    {
        reply,       // status line, Content-Length, the body, close
        endlessBody, // status 200 and a body that never ends
        neverAnswer, // accepts the connection and says nothing
        drip,        // the whole reply, one byte a second
    };

    LoopbackHttpServer(Behaviour behaviourToUse, int statusToSend = 200, std::string bodyToSend = {})
        : behaviour(behaviourToUse), status(statusToSend), body(std::move(bodyToSend))
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(listener, 4) == 0)
        {
            socklen_t length = sizeof(address);
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
        }
        worker = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        stopping = true;
        worker.join();
        ::close(listener);
    }

    // The site address to give the update check (it appends the versions path).
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }
    int connectionCount() const { return connections.load(); }
    // Whether the client closed the connection before the server finished (or gave up).
    bool clientHungUp() const { return hungUp.load(); }

    bool waitForConnection(std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (connections.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return connections.load() > 0;
    }

private:
    // No loop of the server runs longer than this, whatever the client does.
    static constexpr std::chrono::seconds connectionLifetime { 30 };

    void serve()
    {
        while (!stopping)
        {
            pollfd waiting { listener, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) <= 0)
                continue;

            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            ++connections;
            handle(connection);
            ::close(connection);
        }
    }

    void handle(int connection)
    {
        const auto end = std::chrono::steady_clock::now() + connectionLifetime;
        if (!readRequest(connection, end))
            return;

        switch (behaviour)
        {
            case Behaviour::reply:
                sendAll(connection, header(true) + body, end);
                break;
            case Behaviour::endlessBody:
            {
                if (!sendAll(connection, header(false), end))
                    return;
                const std::string chunk(4096, 'x');
                while (sendAll(connection, chunk, end))
                {
                }
                break;
            }
            case Behaviour::neverAnswer:
                waitForHangUp(connection, end);
                break;
            case Behaviour::drip:
            {
                const auto reply = header(true) + body;
                for (char byte : reply)
                {
                    if (!sendAll(connection, std::string(1, byte), end) || waitForHangUp(connection, std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(1))))
                        break;
                }
                break;
            }
        }
    }

    std::string header(bool withLength) const
    {
        std::string text = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
        text += "Content-Type: text/plain\r\nConnection: close\r\n";
        if (withLength)
            text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return text + "\r\n";
    }

    bool readRequest(int connection, std::chrono::steady_clock::time_point end)
    {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            if (stopping || std::chrono::steady_clock::now() >= end)
                return false;
            pollfd readable { connection, POLLIN, 0 };
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const auto received = ::recv(connection, buffer, sizeof(buffer), 0);
            if (received <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(received));
        }
        return true;
    }

    // Sends everything, or gives up when the client hangs up, the server stops or time runs out.
    bool sendAll(int connection, const std::string& data, std::chrono::steady_clock::time_point end)
    {
        size_t offset = 0;
        while (offset < data.size())
        {
            if (stopping || std::chrono::steady_clock::now() >= end)
                return false;
            pollfd writable { connection, POLLOUT, 0 };
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            const auto sent = ::send(connection, data.data() + offset, data.size() - offset, MSG_NOSIGNAL);
            if (sent <= 0)
            {
                hungUp = true;
                return false;
            }
            offset += static_cast<size_t>(sent);
        }
        return true;
    }

    // Waits until `until`; true when the client hung up (or the server stops) first.
    bool waitForHangUp(int connection, std::chrono::steady_clock::time_point until)
    {
        char buffer[256];
        while (!stopping && std::chrono::steady_clock::now() < until)
        {
            pollfd readable { connection, POLLIN, 0 };
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            if (::recv(connection, buffer, sizeof(buffer), 0) <= 0)
            {
                hungUp = true;
                return true;
            }
        }
        return stopping.load();
    }

    const Behaviour behaviour;
    const int status;
    const std::string body;

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> connections { 0 };
    std::atomic<bool> hungUp { false };
    std::thread worker; // last: starts once the socket is listening
};
} // namespace corvane::test

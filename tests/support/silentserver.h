#pragma once

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <chrono>

// A loopback port that accepts connections and never sends a byte, as a hung server does. It drops
// each connection after the hold time, so a client that waits without limit ends the test with a
// failure instead of hanging it: dropped() then counts the connections it had to end itself.
class SilentServer : public QThread {
public:
    explicit SilentServer(std::chrono::seconds hold);
    ~SilentServer() override;

    int port() const;
    int accepted() const;
    int dropped() const;

protected:
    void run() override;

private:
    std::chrono::seconds m_hold;
    int m_port = 0;
    QSemaphore m_listening;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_dropped{0};
};

#pragma once

#include <functional>
#include <memory>
#include <vector>

// One event of an automation object (a COM connection point): sinks connect a
// handler and keep the returned connection; the handler is called while the
// connection lives and the object raises the event. Either side may go
// first: a connection outliving its object does nothing, an object outliving
// its connection no longer calls the handler.
template <typename... Args>
class ComEvent
{
    struct Slot
    {
        std::function<void(Args...)> handler;
        bool connected = true;
    };
    using Slots = std::vector<std::shared_ptr<Slot>>;

public:
    class Connection
    {
    public:
        Connection() = default;
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;
        Connection(Connection &&other) noexcept { *this = std::move(other); }
        Connection &operator=(Connection &&other) noexcept
        {
            if (this != &other) {
                disconnect();
                m_slots = std::move(other.m_slots);
                m_slot = std::move(other.m_slot);
            }
            return *this;
        }
        ~Connection() { disconnect(); }

        bool connected() const { return m_slot && m_slot->connected && !m_slots.expired(); }
        void disconnect()
        {
            if (!m_slot)
                return;
            m_slot->connected = false;
            if (auto list = m_slots.lock()) {
                for (auto it = list->begin(); it != list->end(); ++it) {
                    if (*it == m_slot) {
                        list->erase(it);
                        break;
                    }
                }
            }
            m_slot.reset();
            m_slots.reset();
        }

    private:
        friend class ComEvent;
        std::weak_ptr<Slots> m_slots;
        std::shared_ptr<Slot> m_slot;
    };

    ComEvent() = default;
    ComEvent(const ComEvent &) = delete;
    ComEvent &operator=(const ComEvent &) = delete;

    [[nodiscard]] Connection connect(std::function<void(Args...)> handler)
    {
        Connection connection;
        connection.m_slot = std::make_shared<Slot>(Slot{std::move(handler), true});
        connection.m_slots = m_slots;
        m_slots->push_back(connection.m_slot);
        return connection;
    }

    int sinkCount() const { return static_cast<int>(m_slots->size()); }

    // Calls every handler connected when the event began; a handler that is
    // disconnected meanwhile (by another one) is skipped. Returns false when a
    // handler threw: the raiser goes on, as a COM server ignores its sinks'
    // failures.
    bool raise(Args... args)
    {
        const Slots snapshot = *m_slots;
        bool allRan = true;
        for (const auto &slot : snapshot) {
            if (!slot->connected)
                continue;
            try {
                slot->handler(args...);
            } catch (...) {
                allRan = false;
            }
        }
        return allRan;
    }

private:
    std::shared_ptr<Slots> m_slots = std::make_shared<Slots>();
};

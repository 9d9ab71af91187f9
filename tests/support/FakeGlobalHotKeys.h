#pragma once

#include "capture/GlobalHotKeyServing.h"

#include <algorithm>
#include <vector>

namespace scryline::test {

// Hot keys without a display: records registrations and offers presses to the
// installed handlers the way the hub does (most recently installed first, until one
// takes the press).
class FakeGlobalHotKeys final : public GlobalHotKeyServing {
public:
    struct Registered {
        quint64 token;
        quint32 keysym;
        quint16 modifiers;
        HotKeyIdentity identity;
    };

    // What the next installations and registrations report.
    qint32 installStatus = HotKeyStatus::ok;
    qint32 registerStatus = HotKeyStatus::ok;
    // A success that hands back no token.
    bool registerWithoutToken = false;

    int registerCalls = 0;
    int removeHandlerCalls = 0;

    Result installHandler(Handler handler) override
    {
        if (installStatus != HotKeyStatus::ok)
            return {installStatus, 0};
        m_handlers.emplace_back(m_nextToken, std::move(handler));
        return {HotKeyStatus::ok, m_nextToken++};
    }

    void removeHandler(quint64 token) override
    {
        ++removeHandlerCalls;
        std::erase_if(m_handlers, [token](const auto &entry) { return entry.first == token; });
    }

    Result registerHotKey(quint32 keysym, quint16 modifiers, HotKeyIdentity identity) override
    {
        ++registerCalls;
        if (registerStatus != HotKeyStatus::ok || registerWithoutToken)
            return {registerStatus, 0};
        m_registered.push_back({m_nextToken, keysym, modifiers, identity});
        return {HotKeyStatus::ok, m_nextToken++};
    }

    void unregisterHotKey(quint64 token) override
    {
        std::erase_if(m_registered, [token](const Registered &entry) { return entry.token == token; });
    }

    const std::vector<Registered> &registered() const { return m_registered; }
    size_t handlerCount() const { return m_handlers.size(); }

    // Returns whether a handler took the press.
    bool press(HotKeyIdentity identity)
    {
        const auto handlers = m_handlers;
        return std::any_of(handlers.rbegin(), handlers.rend(), [&](const auto &entry) { return entry.second(identity); });
    }

private:
    quint64 m_nextToken = 1;
    std::vector<std::pair<quint64, Handler>> m_handlers;
    std::vector<Registered> m_registered;
};

} // namespace scryline::test

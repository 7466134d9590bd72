#pragma once

// How the service makes its own threads (reply builders, the poller,
// workers). The system may refuse one (a limit of processes, a container's
// limit of tasks): std::thread then throws std::system_error, which each
// maker catches, so a refused thread never ends the service. A test's maker
// refuses as the system does (ServerOptions::makeThread).

#include <functional>
#include <thread>
#include <utility>

namespace standin {

// Starts `body` on a thread of its own; throws std::system_error when none
// may be made.
using ThreadMaker = std::function<std::thread(std::function<void()> body)>;

// `maker`'s thread, or a plain std::thread when none is given.
inline std::thread makeThread(const ThreadMaker &maker, std::function<void()> body)
{
    return maker ? maker(std::move(body)) : std::thread(std::move(body));
}

} // namespace standin

#pragma once

// Holds a window busy as a request of net/service.h does (indicator turning,
// the window and, with a user logged in, the main window disabled) for work
// that goes on after a reply, such as a file written on a thread. Holds and
// requests on one window count together: it comes back when the last of them
// lets go. The hold lets go when released or destroyed.

#include <memory>

class QProcessIndicator;
class QWidget;

namespace Service {

class BusyHold
{
public:
    BusyHold() = default;
    ~BusyHold();
    BusyHold(const BusyHold &) = delete;
    BusyHold &operator=(const BusyHold &) = delete;

    void start(QWidget *window, QProcessIndicator *indicator);
    void release();
    bool isActive() const { return m_busy != nullptr; }

private:
    std::shared_ptr<void> m_busy;
};

} // namespace Service

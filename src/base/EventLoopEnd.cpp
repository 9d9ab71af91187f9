#include "base/EventLoopEnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace scryline {

namespace {

// The token of one thread's event loop. On the application object's thread it is
// renewed for each application object, and cancelled as that object goes.
class ThreadLoop {
public:
    ~ThreadLoop() { m_end.cancel(); }

    CancelToken end()
    {
        auto *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread() && m_app != app) {
            m_app = app;
            if (m_end.isCancelled())
                m_end = CancelToken();
            qAddPostRoutine([] { current().m_end.cancel(); });
        }
        return m_end;
    }

    static ThreadLoop &current()
    {
        thread_local ThreadLoop loop;
        return loop;
    }

private:
    CancelToken m_end;
    QPointer<QCoreApplication> m_app;
};

} // namespace

CancelToken eventLoopEnd()
{
    return ThreadLoop::current().end();
}

} // namespace scryline

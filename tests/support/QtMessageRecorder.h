#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace scryline::test {

// Records every message that reaches Qt's message handler while it lives: Qt's own
// warnings, a stray qDebug and the program's log lines alike, so a test can show
// that nothing at all was written. Messages still go on to the handler that was
// installed before. One at a time per process.
class QtMessageRecorder {
public:
    QtMessageRecorder()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&QtMessageRecorder::handle);
    }
    ~QtMessageRecorder()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&mutex());
        current() = nullptr;
    }
    QtMessageRecorder(const QtMessageRecorder &) = delete;
    QtMessageRecorder &operator=(const QtMessageRecorder &) = delete;

    QStringList messages() const
    {
        QMutexLocker lock(&mutex());
        return m_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (QtMessageRecorder *recorder = current()) {
                recorder->m_messages.append(message);
                previous = recorder->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }
    static QtMessageRecorder *&current()
    {
        static QtMessageRecorder *recorder = nullptr;
        return recorder;
    }
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace scryline::test

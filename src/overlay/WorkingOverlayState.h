#pragma once

#include "base/Published.h"

#include <QObject>

namespace scryline {

// What the working overlay shows: the normal text, or the slow-response text once
// the service takes long. A fresh state belongs to every working overlay; the
// coordinator owns it and the view observes it. Main thread only.
class WorkingOverlayState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSlow READ isSlow NOTIFY isSlowChanged)

public:
    explicit WorkingOverlayState(QObject *parent = nullptr) : QObject(parent) {}

    bool isSlow() const { return m_isSlow; }
    // Notifies only on a change.
    void setSlow(bool slow)
    {
        if (assignIfChanged(m_isSlow, slow))
            emit isSlowChanged(slow);
    }

signals:
    void isSlowChanged(bool isSlow);

private:
    bool m_isSlow = false;
};

} // namespace scryline

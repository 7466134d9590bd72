#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace Service {

// A write the user may send again after a time-out (a form confirmed once
// more): while the body is unchanged it goes out under the first attempt's
// "X-Request-Id" (put it in Call::headers), so the service books it once.
// Forget it after a definite answer from the service.
class ResendId
{
public:
    QString idFor(const QJsonObject &body)
    {
        if (m_id.isEmpty() || body != m_body) {
            m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_body = body;
        }
        return m_id;
    }
    // Also drops the body: it may hold what the user typed (password hashes).
    void forget()
    {
        m_id.clear();
        m_body = QJsonObject();
    }

private:
    QJsonObject m_body;
    QString m_id;
};

} // namespace Service

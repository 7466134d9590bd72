#pragma once

// What tests may do to the HTTP client beyond its public face.

#include "net/httpclient.h"

#include <QByteArray>

class HttpClientTestAccess
{
public:
    // Attempt `attempt` (from 1) of the request with this id, which the
    // test's server holds, ends now as its time-out would end it, if it is
    // the one running and the request has a time-out. A test whose server
    // holds that attempt times it out so, never by a short timer a busy
    // machine fires before the attempt reached the server (or after a late
    // reply came). Nothing else about the attempt is assumed: it ends as a
    // real time-out does.
    static void timeOutAttempt(const QByteArray &requestId, int attempt)
    {
        AeaQt::HttpClient::instance()->timeOutAttempt(requestId, attempt);
    }
};

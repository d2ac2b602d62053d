#pragma once

// Where a request may go. Addresses are read by Qt Network, which only the network module loads.

#include <QString>
#include <QUrl>

// Plain http is accepted only towards these hosts: 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

// Bodies carry e-mail addresses and passwords: in the clear (http) only towards loopback hosts,
// otherwise https. Redirects are held to it whatever the request allowed.
bool isSafeAddress(const QUrl& url);

// Throws NetworkError for an address without a host, and for one that is not safe, unless the
// request allows plain http to any host (downloads that carry no secrets).
void refuseUnsafeAddress(const QUrl& url, bool allowPlainHttp);
